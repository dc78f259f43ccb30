#include "engine/mp3_encoder.h"

#include "engine/destination_names.h"
#include "engine/tag_copy.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/tick.h"
#include "platform/worker_thread.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace
{
std::string ExecutableFolder()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    buf[n] = '\0';
    return platform::FolderOf(buf);
}

float Percent(uint64_t done, uint64_t total)
{
    // Nothing to do counts as all done, rather than a quotient that is not a number.
    if (total == 0)
        return 100.0f;
    return static_cast<float>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
}

void ReportProgress(CConversionRun& run, const CConversionTask& task, bool wait)
{
    // The run's percentage is the run's to work out: the lane knows only its own tasks.
    const ConversionRunState& state = run.m_run;
    PostProgress(run, Percent(state.currentDone.load(), task.destSamples), 0.0f, wait);
}

// Adds to a counter that only this thread writes.
template <typename T> void Add(std::atomic<T>& counter, T amount)
{
    counter.store(counter.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

// Logs a stage failure and ends the run.
void Fail(CConversionRun& run, const std::string& line)
{
    run.Log(LogError, line);
    run.m_run.Stop();
}

// One step of the encoder's progress: the runner's bound counts from the last one.
void Moved(CConversionRun& run, StageStep step)
{
    Add(run.m_run.encoderProgress, uint64_t{1});
    if (run.m_stageStepHook)
        run.m_stageStepHook(step);
}

// Marks a call that waits for the disk (see ConversionRunState::encoderWriting), with a step of
// progress at its start and at its end.
class DiskCall
{
public:
    explicit DiskCall(CConversionRun& run) : m_owner(run)
    {
        m_owner.m_run.encoderWriting.store(true, std::memory_order_relaxed);
        Moved(m_owner, StageStep::EncoderWriting);
    }
    ~DiskCall()
    {
        Add(m_owner.m_run.encoderProgress, uint64_t{1});
        m_owner.m_run.encoderWriting.store(false, std::memory_order_relaxed);
    }
    DiskCall(const DiskCall&) = delete;
    DiskCall& operator=(const DiskCall&) = delete;

private:
    CConversionRun& m_owner;
};

// A library without beWriteInfoTag tags, in beWriteVBRHeader, the stream closed last in the
// whole process: with jobs side by side, another job's close between this one's close and its
// tag would give this file that job's Info frame. For such a library a job holds this lock from
// its first close of the stream until the tag is written, so that closing and tagging are one
// step. Taken by encoder threads only, holding no other lock of ours; while it is held, only the
// library's own locks and the run's log are taken.
std::mutex g_closeAndTagMutex;

// Closes a task's stream and writes its Info frame, as one step for a library without
// beWriteInfoTag (see g_closeAndTagMutex).
class CStreamEnd
{
public:
    CStreamEnd(CConversionRun& run, const EncoderEntryPoints& lib, HBE_STREAM stream)
        : m_run(run), m_lib(lib), m_stream(stream)
    {
    }
    CStreamEnd(const CStreamEnd&) = delete;
    CStreamEnd& operator=(const CStreamEnd&) = delete;

    void Close()
    {
        if (!m_lib.beWriteInfoTag && !m_closing.owns_lock())
        {
            // Another job may hold the lock across a slow close of its file: waiting for it
            // is waiting for the disk, not a stage standing still.
            const DiskCall call(m_run);
            m_closing = std::unique_lock(g_closeAndTagMutex);
        }
        m_lib.beCloseStream(m_stream);
    }

    void WriteInfoTag(const std::string& path)
    {
        {
            const DiskCall call(m_run);
            if (m_lib.beWriteInfoTag)
                m_lib.beWriteInfoTag(m_stream, path.c_str());
            else
                m_lib.beWriteVBRHeader(path.c_str());
        }
        Done();
    }

    // Lets other jobs close their streams (also when this one gets no tag).
    void Done()
    {
        if (m_closing.owns_lock())
            m_closing.unlock();
    }

private:
    CConversionRun& m_run;
    const EncoderEntryPoints& m_lib;
    const HBE_STREAM m_stream;
    std::unique_lock<std::mutex> m_closing;
};

// Shows a message box through the run's output and waits for its answer, which the runner's
// bound does not count as standing still (see ConversionRunState::waitingForUser).
int AskUser(CConversionRun& run, const std::string& text, unsigned flags)
{
    ConversionRunState& state = run.m_run;
    state.waitingForUser.store(true, std::memory_order_relaxed);
    const int answer = run.Output().MessageBox(text, flags);
    // The bound counts afresh from the answer.
    Add(state.encoderProgress, uint64_t{1});
    state.waitingForUser.store(false, std::memory_order_relaxed);
    return answer;
}

// After a failed chunk or flush the stream is closed and the run ends; nothing of the call's
// output is written. Returns the number of bytes to write.
uint32_t BytesOrFail(BE_ERR error, uint32_t bytes, const char* call, CStreamEnd& end,
                     CConversionRun& run)
{
    if (error == BE_ERR_SUCCESSFUL)
        return bytes;
    end.Close();
    Fail(run, FormatText("%s failed (%lu)", call, static_cast<unsigned long>(error)));
    return 0;
}

void WriteOrFail(std::FILE* file, const std::vector<uint8_t>& output, uint32_t bytes,
                 CConversionRun& run)
{
    if (bytes == 0)
        return;
    bool written;
    {
        const DiskCall call(run);
        written = std::fwrite(output.data(), 1, bytes, file) == bytes;
    }
    if (!written)
        Fail(run, "Output file write error");
}

// Created exclusively: a file that appeared since the runner chose the name (another run
// into the same folder) is never overwritten; the next free name is taken instead, logged and
// shown. Every other failure ends the task. The created file's identity is kept in the task.
std::FILE* CreateDestination(CConversionRun& run, CConversionTask& task)
{
    std::string& destination = task.destination;
    const std::string chosen = destination;
    // Each refusal means a name was taken meanwhile; the bound only stops a folder that
    // claims every name.
    for (int attempt = 0; attempt < 10000; ++attempt)
    {
        std::FILE* file;
        {
            const DiskCall call(run);
            file = std::fopen(destination.c_str(), "w+bx");
        }
        if (file)
        {
            task.createdFile = IdentityOfOpenFile(fileno(file));
            if (destination != chosen)
            {
                run.Log(LogInfo, FormatText("Destination: %s.", destination.c_str()));
                run.Output().DestinationChanged(task.source, destination);
            }
            return file;
        }
        if (errno != EEXIST)
            return nullptr;
        destination = run.m_pNames ? run.m_pNames->ReserveVariant(chosen) : MakeUniqueName(chosen);
    }
    return nullptr;
}

// The source's tags as the ID3v2.3 tag that goes first into the MP3; no bytes when the run
// copies no tags, the source has none or they cannot be read, which only the log is told of
// (through the task, by the runner, once the task converted).
std::vector<uint8_t> SourceTagBytes(const CConversionRun& run, CConversionTask& task)
{
    if (!run.m_settings.copyTags)
        return {};
    const TagReadResult read = ReadSourceTags(task.source);
    if (!read.Ok())
    {
        task.tagsNotCopied = read.error;
        return {};
    }
    TagRenderResult rendered = RenderId3v23(read.tags);
    if (!rendered.Ok())
        task.tagsNotCopied = rendered.error;
    return std::move(rendered.bytes);
}

void Encode(CConversionRun& run, CConversionTask& task, SampleRing& ring)
{
    ConversionRunState& state = run.m_run;
    const std::string& named = run.m_settings.encoderLibrary;
    void* library = LoadEncoderLibrary(named.empty() ? DefaultEncoderLibraryName : named);
    if (!library)
    {
        run.Log(LogError, "Error loading liblame_enc.so");
        AskUser(run, "Error Loading liblame_enc.so", platform::MbOk | platform::MbIconError);
        state.Stop();
        return;
    }
    EncoderEntryPoints lib;
    if (!LookUpEntryPoints(library, lib))
    {
        run.Log(LogError, "Unable to get LAME interfaces");
        AskUser(run, "Unable to Get LAME Interfaces", platform::MbOk | platform::MbIconError);
        state.Stop();
        return;
    }

    BE_CONFIG config = MakeEncoderConfig(task, run.m_settings.bitRateKbps);
    // Read while the reader opens the source, before the file exists: the tag is written as the
    // file's first bytes, and the Info frame the library writes at the end goes over the first
    // frame after it.
    const std::vector<uint8_t> id3Tag = SourceTagBytes(run, task);

    std::FILE* file = CreateDestination(run, task);
    if (!file)
    {
        run.Log(LogError, FormatText("Error creating file %s", task.destination.c_str()));
        state.Stop();
        return;
    }

    uint32_t samplesPerChunk = 0;
    uint32_t outputBufferSize = 0;
    HBE_STREAM stream = 0;
    static const wchar_t empty[] = L"";
    const BE_ERR initError =
        lib.beInitStream(&config, &samplesPerChunk, &outputBufferSize, &stream, 0, 0, empty, empty,
                         empty, empty, empty, empty, empty, 0, 0, 30, 5, 16000, 2400);
    CStreamEnd end(run, lib, stream);
    if (initError != BE_ERR_SUCCESSFUL)
    {
        run.Log(LogError, FormatText("Error opening encoding stream (%lu)",
                                     static_cast<unsigned long>(initError)));
        state.Stop();
        end.Close();
        std::fclose(file);
        return;
    }

    WriteOrFail(file, id3Tag, static_cast<uint32_t>(id3Tag.size()), run);

    const bool mono = task.destChannels == 1;
    std::vector<int32_t> input(samplesPerChunk);
    std::vector<float> left(mono ? samplesPerChunk : samplesPerChunk / 2);
    std::vector<float> right(mono ? 0 : samplesPerChunk / 2);
    std::vector<uint8_t> output(outputBufferSize);
    uint32_t want = samplesPerChunk;
    uint32_t lastReport = platform::GetTickCount32();
    const float channelRate =
        static_cast<float>(task.destChannels) * static_cast<float>(task.destRate);

    while (state.IsRunning())
    {
        if (state.paused.load(std::memory_order_acquire))
        {
            platform::SleepMs(100);
            continue;
        }
        const uint32_t now = platform::GetTickCount32();
        if (platform::TickDiff(now, lastReport) > 100)
        {
            lastReport = now;
            ReportProgress(run, task, false);
        }

        // The ticket, then the producers' flags, are read before the ring is measured, so
        // samples written before a flag turned false are always encoded and no wake-up is lost.
        const uint32_t ticket = state.samplesReady.Ticket();
        const bool readerBusy = CConversionTask::Get(task.readerBusy);
        const bool processorBusy = CConversionTask::Get(task.processorBusy);
        const uint32_t available = ring.Available();
        uint32_t n;
        if (available >= want)
        {
            n = want;
        }
        else if (readerBusy || processorBusy)
        {
            state.samplesReady.WaitFor(ticket, 1);
            continue;
        }
        else
        {
            n = available;
            want = 0;
        }
        ring.Read(input.data(), n);

        uint32_t frames;
        if (mono)
        {
            frames = n;
            for (uint32_t i = 0; i < n; ++i)
                left[i] = SampleToFloat(input[i]);
        }
        else
        {
            frames = n / 2; // an odd last sample is not encoded
            for (uint32_t i = 0; i < frames; ++i)
            {
                left[i] = SampleToFloat(input[2 * i]);
                right[i] = SampleToFloat(input[2 * i + 1]);
            }
        }
        uint32_t bytes = 0;
        const BE_ERR error = lib.beEncodeChunkFloatS16NI(
            stream, frames, left.data(), mono ? nullptr : right.data(), output.data(), &bytes);
        WriteOrFail(file, output, BytesOrFail(error, bytes, "beEncodeChunk()", end, run), run);
        Add(state.currentDone, static_cast<uint64_t>(n));
        Add(state.overallDone, static_cast<uint64_t>(n));
        const float seconds = static_cast<float>(n) / channelRate;
        Add(state.overallSeconds, seconds);
        Add(state.currentSeconds, seconds);
        Moved(run, StageStep::Encoding);
        if (want == 0)
            break;
    }

    // These steps also run after a failure or cancellation: a begun file is always flushed,
    // closed and, while it is still where it was created, given its Info frame (behind the ID3
    // tag written first, if any).
    uint32_t bytes = 0;
    const BE_ERR flushError = lib.beDeinitStream(stream, output.data(), &bytes);
    WriteOrFail(file, output, BytesOrFail(flushError, bytes, "beExitStream", end, run), run);
    end.Close();
    // Buffered bytes reach the disk only here; a failure here is a write error too.
    bool closed;
    {
        const DiskCall call(run);
        closed = std::fclose(file) == 0;
    }
    if (!closed)
        Fail(run, "Output file write error");
    // The file must still be where the log says it is: one removed while it was open (its
    // folder deleted, say) took every byte with it, and one that took its place is not ours
    // to write into.
    const bool inPlace = task.createdFile.known ? IsFileAt(task.destination, task.createdFile)
                                                : platform::PathExists(task.destination);
    if (!inPlace)
    {
        end.Done();
        Fail(run, FormatText("Output file %s was removed or replaced while it was written.",
                             task.destination.c_str()));
    }
    else
    {
        end.WriteInfoTag(task.destination);
    }
    ReportProgress(run, task, true);
}
} // namespace

// The install layout's library folder relative to the executables' folder; the build sets it
// (cmake/Install.cmake).
#ifndef SONORIA_PRIVATE_LIBRARY_FOLDER
#define SONORIA_PRIVATE_LIBRARY_FOLDER ""
#endif

std::vector<std::string> EncoderLibraryCandidates(const std::string& executableFolder,
                                                  const std::string& privateFolder,
                                                  const std::string& name)
{
    std::vector<std::string> paths;
    if (name.find('/') == std::string::npos && !executableFolder.empty())
    {
        if (!privateFolder.empty())
            paths.push_back(executableFolder + "/" + privateFolder + "/" + name);
        paths.push_back(executableFolder + "/" + name);
    }
    paths.push_back(name);
    return paths;
}

void* LoadEncoderLibrary(const std::string& name)
{
    // A loaded library stays loaded, so the search (with a failed open of each earlier
    // candidate) is made once per name, not once per file.
    static std::mutex mutex;
    static std::map<std::string, void*> loaded;
    {
        std::lock_guard lock(mutex);
        if (const auto found = loaded.find(name); found != loaded.end())
            return found->second;
    }
    for (const std::string& path :
         EncoderLibraryCandidates(ExecutableFolder(), SONORIA_PRIVATE_LIBRARY_FOLDER, name))
        if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
        {
            std::lock_guard lock(mutex);
            loaded[name] = library;
            return library;
        }
    return nullptr;
}

bool LookUpEntryPoints(void* library, EncoderEntryPoints& entries)
{
    entries.beInitStream = reinterpret_cast<BeInitStreamFn>(dlsym(library, "beInitStream"));
    entries.beEncodeChunkFloatS16NI =
        reinterpret_cast<BeEncodeChunkFloatS16NIFn>(dlsym(library, "beEncodeChunkFloatS16NI"));
    entries.beDeinitStream = reinterpret_cast<BeDeinitStreamFn>(dlsym(library, "beDeinitStream"));
    entries.beCloseStream = reinterpret_cast<BeCloseStreamFn>(dlsym(library, "beCloseStream"));
    entries.beWriteVBRHeader =
        reinterpret_cast<BeWriteVBRHeaderFn>(dlsym(library, "beWriteVBRHeader"));
    entries.beWriteInfoTag = reinterpret_cast<BeWriteInfoTagFn>(dlsym(library, "beWriteInfoTag"));
    return entries.beInitStream && entries.beEncodeChunkFloatS16NI && entries.beDeinitStream &&
           entries.beCloseStream && entries.beWriteVBRHeader;
}

BE_CONFIG MakeEncoderConfig(const CConversionTask& task, int bitRateKbps)
{
    BE_CONFIG config;
    std::memset(&config, 0, sizeof config);
    config.dwConfig = BE_CONFIG_LAME;
    config.LHV1.dwStructVersion = 1;
    config.LHV1.dwStructSize = sizeof(BE_CONFIG);
    config.LHV1.dwSampleRate = task.destRate;
    config.LHV1.dwReSampleRate = 0;
    config.LHV1.nMode = task.destChannels == 1 ? BE_MP3_MODE_MONO : BE_MP3_MODE_STEREO;
    config.LHV1.dwBitrate = static_cast<uint32_t>(bitRateKbps);
    config.LHV1.dwMaxBitrate = 0;
    config.LHV1.nPreset = LQP_NOPRESET;
    config.LHV1.dwMpegVersion = MPEG1;
    config.LHV1.bWriteVBRHeader = 1;
    config.LHV1.bEnableVBR = 0;
    config.LHV1.bNoRes = 1;
    config.LHV1.bStrictIso = 0;
    config.LHV1.nQuality = 0xF609; // quality 9, its complement in the high byte
    return config;
}

int EncodeTask(CConversionRun& run, CConversionTask& task, SampleRing& input)
{
    ConversionRunState& state = run.m_run;
    if (task.destType == FileTypeMp3)
    {
        try
        {
            Encode(run, task, input);
        }
        catch (...)
        {
            state.Stop();
            run.Log(LogError,
                    FormatText("An error occurred while encoding %s", task.destination.c_str()));
        }
    }
    return 0;
}

void PostProgress(CConversionRun& run, float currentPercent, float overallPercent, bool wait)
{
    run.Output().Progress(currentPercent, overallPercent, wait);
}
