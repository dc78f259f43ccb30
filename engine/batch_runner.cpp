#include "engine/batch_runner.h"

#include "engine/audio_processor.h"
#include "engine/mp3_encoder.h"
#include "engine/wav_reader.h"
#include "platform/tick.h"
#include "settings/app_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

using platform::GetTickCount32;
using platform::TickDiff;

using platform::CreateFolderTree;
using platform::FolderOf;
using platform::PathExists;

namespace
{
const std::string SeparatorLine(99, '-');

// True when text is well-formed UTF-8: no stray continuation byte, no truncated or overlong
// sequence, no surrogate, nothing above U+10FFFF.
bool IsValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size())
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32_t code;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0)
        {
            length = 2;
            code = lead & 0x1Fu;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            length = 3;
            code = lead & 0x0Fu;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            length = 4;
            code = lead & 0x07u;
        }
        else
        {
            return false;
        }
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Removes the file a task created at its destination after a stage was stopped by the bound,
// so that no partial file stays under the final name looking finished. Nothing else is ever
// removed: only the very file the encoder created, while it is still the one at that name.
void RemoveIncompleteFile(CConvProgBase& prog, const CConversionTask& task)
{
    if (!IsFileAt(task.destination, task.createdFile))
        return;
    if (unlink(task.destination.c_str()) == 0)
        prog.Log(LogInfo,
                 FormatText("The incomplete file %s was removed.", task.destination.c_str()));
    else
        prog.Log(LogError, FormatText("The incomplete file %s could not be removed: %s",
                                      task.destination.c_str(), std::strerror(errno)));
}
} // namespace

std::string NumberedFileName(const std::string& stem, int n, const std::string& extension,
                             size_t maxBytes)
{
    const std::string suffix = FormatText(" (%d)", n) + extension;
    size_t keep = suffix.size() >= maxBytes ? 0 : std::min(stem.size(), maxBytes - suffix.size());
    // Never inside a character: back to the start of the one the cut would split.
    if (keep < stem.size() && IsValidUtf8(stem))
        while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80)
            --keep;
    return stem.substr(0, keep) + suffix;
}

std::string MakeUniqueName(const std::string& path,
                           const std::function<bool(const std::string&)>& taken)
{
    const std::string stem = platform::StemOf(path);
    const std::string ext = platform::ExtensionOf(path);
    // Only the file name's own stem is ever shortened, never a folder of the path.
    const size_t slash = stem.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : stem.substr(0, slash + 1);
    const std::string fileStem = slash == std::string::npos ? stem : stem.substr(slash + 1);
    for (int n = 2;; ++n)
    {
        std::string candidate = folder + NumberedFileName(fileStem, n, ext);
        if (taken ? !taken(candidate) : !PathExists(candidate))
            return candidate;
    }
}

bool CDestinationNames::Taken(const std::string& name) const
{
    return m_given.count(name) != 0 || PathExists(name);
}

std::string CDestinationNames::Give(const std::string& wanted, bool wantedMayDo)
{
    std::lock_guard lock(m_mutex);
    std::string name = wantedMayDo && !Taken(wanted)
                           ? wanted
                           : MakeUniqueName(wanted, [this](const std::string& candidate)
                                            { return Taken(candidate); });
    m_given.insert(name);
    return name;
}

std::string CDestinationNames::Reserve(const std::string& wanted)
{
    return Give(wanted, true);
}

std::string CDestinationNames::ReserveVariant(const std::string& wanted)
{
    return Give(wanted, false);
}

PipelineStage WaitOrStopStage(CConvProgBase& prog, platform::CWorkerThread& thread)
{
    ConversionRunState& run = prog.m_run;
    const unsigned timeoutMs = prog.m_nStageWaitMs;
    if (!thread.IsCreated())
        return PipelineStage::None;
    // Idle time is counted per stage from its last progress. Only time in which the run is not
    // paused and the encoder is not waiting for the disk counts: a task paused near its end
    // would otherwise be cut short while the user is away, and a slow disk is no stopped stage.
    constexpr unsigned slice = 50;
    uint64_t processorSeen = run.processorProgress.load(std::memory_order_relaxed);
    uint64_t encoderSeen = run.encoderProgress.load(std::memory_order_relaxed);
    uint64_t processorIdle = 0; // ms
    uint64_t encoderIdle = 0;
    while (!thread.Wait(slice))
    {
        // Stopped by something else (a failure, the user cancelling): the thread follows by
        // itself within moments, and it is nothing the bound did.
        if (!run.IsRunning())
        {
            thread.Join();
            return PipelineStage::None;
        }
        const uint64_t processorNow = run.processorProgress.load(std::memory_order_relaxed);
        const uint64_t encoderNow = run.encoderProgress.load(std::memory_order_relaxed);
        if (processorNow != processorSeen)
        {
            processorSeen = processorNow;
            processorIdle = 0;
        }
        if (encoderNow != encoderSeen)
        {
            encoderSeen = encoderNow;
            encoderIdle = 0;
        }
        if (run.paused.load(std::memory_order_acquire) ||
            run.encoderWriting.load(std::memory_order_relaxed))
            continue;
        processorIdle += slice;
        encoderIdle += slice;
        // The stages that still run; a stage that is moving keeps the whole pipeline waited for
        // (the other may only be waiting for it).
        const bool processorRuns = !run.processorThread.Wait(0);
        const bool encoderRuns = !run.encoderThread.Wait(0);
        if (!processorRuns && !encoderRuns)
            continue;
        if ((processorRuns && processorIdle < timeoutMs) ||
            (encoderRuns && encoderIdle < timeoutMs))
            continue;
        // The stage that stopped first is the one the other waits for.
        PipelineStage stopped = PipelineStage::Processing;
        if (!processorRuns || (encoderRuns && encoderIdle > processorIdle))
            stopped = PipelineStage::Encoding;
        prog.Log(LogError, StageStoppedLine(stopped, timeoutMs));
        run.Stop();
        thread.Join();
        return stopped;
    }
    return PipelineStage::None;
}

std::string StageStoppedLine(PipelineStage stage, unsigned timeoutMs)
{
    const double seconds = timeoutMs / 1000.0;
    return FormatText("The %s stage made no progress for %g %s and was stopped.",
                      stage == PipelineStage::Processing ? "processing" : "encoding", seconds,
                      seconds == 1.0 ? "second" : "seconds");
}

bool RunTask(CConvProgBase& prog, CConversionTask& task)
{
    ConversionRunState& run = prog.m_run;
    CConversionTask::Set(task.readerBusy, true);
    run.processorThread.Release();

    bool result = false;
    // Open check: the source must be a readable regular file now, before any stage starts
    // (the reader opens it the same way again, so a file that changes kind meanwhile is
    // refused there).
    std::string error;
    if (!platform::IsReadableRegularFile(task.source, &error))
    {
        prog.Log(LogError, FormatText("File Error: %s", error.c_str()));
        run.Stop();
        CConversionTask::Set(task.readerBusy, false);
        run.samplesReady.Notify();
        return false;
    }

    try
    {
        if (task.needsProcessing)
        {
            task.encoderInput = prog.m_pProcessedRing;
            if (!run.processorThread.Create([&prog, &task] { return ProcessTask(prog, task); }))
                throw std::runtime_error("thread");
            run.processorThread.Resume();
        }
        else
        {
            task.encoderInput = prog.m_pDecodedRing;
            if (!run.encoderThread.Create([&prog, &task] { return EncodeTask(prog, task); }))
                throw std::runtime_error("thread");
            run.encoderThread.Resume();
        }
        result = task.sourceType == FileTypeWav && ReadWav(prog, task);
    }
    catch (...)
    {
        run.Stop();
        prog.Log(LogError, FormatText("An error occurred while decoding %s", task.source.c_str()));
        result = false;
    }
    CConversionTask::Set(task.readerBusy, false);
    run.samplesReady.Notify();
    return result;
}

TaskOutcome ConvertTask(CConvProgBase& prog, CConversionTask task, int index, int count)
{
    ConversionRunState& run = prog.m_run;
    IConversionOutput& output = prog.Output();

    prog.Log(LogInfo, SeparatorLine);
    const uint32_t taskStart = GetTickCount32();
    output.TaskBegins(index, count);

    const std::string folder = FolderOf(task.destination);
    if (!folder.empty() && !PathExists(folder) && !CreateFolderTree(folder))
    {
        prog.Log(LogError, FormatText("Fail to create folder %s !", folder.c_str()));
        run.Stop();
        return TaskOutcome::NoFolder;
    }
    // Side by side, the name was reserved when the task was handed out.
    if (!prog.m_pNames && PathExists(task.destination))
        task.destination = MakeUniqueName(task.destination);

    output.TaskStarted(index, count, task.source, task.destination);
    prog.Log(LogInfo, "Start a new converting task.");
    prog.Log(LogInfo, FormatText("Source:  %s.", task.source.c_str()));
    prog.Log(LogInfo, FormatText("Destination: %s.", task.destination.c_str()));

    run.currentDone = 0;
    run.currentSeconds = 0;
    run.taskStartTick = GetTickCount32();
    run.timesSet.store(true, std::memory_order_release);
    prog.m_pDecodedRing->Reset();
    prog.m_pProcessedRing->Reset();

    if (!RunTask(prog, task))
        run.Stop();
    PipelineStage stopped = PipelineStage::None;
    if (task.needsProcessing)
        stopped = WaitOrStopStage(prog, run.processorThread);
    const PipelineStage encoderStopped = WaitOrStopStage(prog, run.encoderThread);
    if (stopped == PipelineStage::None)
        stopped = encoderStopped;
    // Both stage threads have ended: nothing refers to the task copy any more.
    run.processorThread.Release();
    run.encoderThread.Release();
    if (stopped != PipelineStage::None)
        RemoveIncompleteFile(prog, task);

    if (!run.IsRunning())
    {
        prog.Log(LogError, "Converting status: ERROR.");
        return TaskOutcome::Failed;
    }
    const float elapsed = static_cast<float>(TickDiff(GetTickCount32(), taskStart) / 1000.0);
    // Printed from 32-bit floats, as the figures are kept.
    prog.Log(LogInfo,
             FormatText("Time elapsed %.2f secs, speed %.2fx.", static_cast<double>(elapsed),
                        static_cast<double>(run.currentSeconds.load() / elapsed)));
    prog.Log(LogInfo, "Converting status: OK.");
    return TaskOutcome::Converted;
}

void LogTotals(IConversionOutput& output, uint32_t startTick, float convertedSeconds)
{
    output.Log(LogInfo, SeparatorLine);
    const float total = static_cast<float>(TickDiff(GetTickCount32(), startTick) / 1000.0);
    output.Log(LogInfo, FormatText("Total time elapsed %.2f secs, overall speed %.2fx.",
                                   static_cast<double>(total),
                                   static_cast<double>(convertedSeconds / total)));
}

int RunBatch(CConvProgBase* pProg, unsigned startDelayMs)
{
    CConvProgBase& prog = *pProg;
    ConversionRunState& run = prog.m_run;
    IConversionOutput& output = prog.Output();

    // The delay ends early when the run is stopped meanwhile (the window closed at once).
    constexpr unsigned delaySlice = 10;
    for (unsigned waited = 0; waited < startDelayMs && run.IsRunning(); waited += delaySlice)
        platform::SleepMs(std::min(delaySlice, startDelayMs - waited));
    output.StartColumnTimer(1000);
    run.batchStartTick = GetTickCount32();
    run.taskIndex = 0;

    const int taskCount = static_cast<int>(run.tasks.size());
    while (run.taskIndex < taskCount && run.IsRunning())
    {
        const int index = run.taskIndex;
        if (ConvertTask(prog, run.tasks[static_cast<size_t>(index)], index, taskCount) ==
            TaskOutcome::NoFolder)
            break;
        ++run.taskIndex;
    }

    if (run.IsRunning())
    {
        if (taskCount > 1)
            LogTotals(output, run.batchStartTick, run.overallSeconds.load());
        output.RunFinished();
    }
    return 0;
}

bool StartRun(CConvProgBase& prog, unsigned startDelayMs)
{
    InitAudioProcessing();
    if (!prog.m_pDecodedRing)
        prog.m_pDecodedRing = DecodedRing;
    if (!prog.m_pProcessedRing)
        prog.m_pProcessedRing = ProcessedRing;
    if (!prog.m_nBitRateKbps)
        prog.m_nBitRateKbps = AppSettings.BitRateKbps();
    if (!prog.m_pDecodedRing || !prog.m_pProcessedRing)
        return false;
    ActiveConvProg = &prog;
    prog.m_run.paused = false;
    prog.m_run.running = true;
    if (!prog.m_run.batchThread.Create([&prog, startDelayMs]
                                       { return RunBatch(&prog, startDelayMs); }))
    {
        prog.m_run.running = false;
        return false;
    }
    prog.m_run.batchThread.Resume();
    return true;
}
