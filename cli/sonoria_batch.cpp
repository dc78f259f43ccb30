// sonoria-batch: converts audio files to MP3 with the same engine, settings and log as the
// program's progress window, without a window. Used by benchmarks, tests and scripts.
#include "app/audio_file.h"
#include "app/folder_walk.h"
#include "app/task_builder.h"
#include "cli/console_output.h"
#include "engine/audio_processor.h"
#include "engine/batch_runner.h"
#include "engine/destination_names.h"
#include "engine/parallel_batch.h"
#include "platform/file_system.h"
#include "platform/heap_policy.h"
#include "platform/ini_file.h"
#include "settings/app_settings.h"
#include "settings/settings_store.h"
#include "sonoria_version.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
constexpr int ExitFinished = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

constexpr int MaxJobs = static_cast<int>(MaxParallelJobs);

std::atomic<CParallelBatch*> g_pBatch{nullptr};

void OnInterrupt(int)
{
    // Lock-free atomic stores only: safe in a signal handler. The stages see them within a
    // millisecond and close and tag the files they began.
    if (CParallelBatch* batch = g_pBatch.load())
        batch->Cancel();
}

void PrintUsage(std::FILE* stream)
{
    std::fprintf(
        stream,
        "usage: sonoria-batch --out DIR [--kbps N] [--rate HZ|auto] "
        "[--channels mono|stereo|auto] [--jobs N] [--stop-on-failure] [--config FILE] "
        "[--skip-existing] [--no-tags] [--verbose] FILE|FOLDER...\n"
        "       sonoria-batch --help | --version\n"
        "Converts audio files to MP3 files in DIR with the user's settings, each option "
        "overriding one.\nA FOLDER adds every audio file below it, in name order; its sub-folders "
        "are kept below DIR.\nAudio files: %s (in any case).\n"
        "  --kbps N         bit rate: 8 16 24 32 40 48 56 64 80 96 112 128 160 192 "
        "224 256 320\n"
        "  --rate HZ|auto   sampling rate: 8000 11025 12000 16000 22050 24000 32000 "
        "44100, or auto\n"
        "  --channels mono|stereo|auto\n"
        "  --jobs N         files converted at the same time (default: Files at Once in the "
        "Options,\n"
        "                   automatic: the CPUs this process may use; 1 converts one file\n"
        "                   after the other). A file that fails is named in the log and the\n"
        "                   others are still converted, whatever N is; the exit status is then 1\n"
        "  --stop-on-failure  begin no file after one has failed (files already being\n"
        "                   converted finish), as the program's progress window does\n"
        "The same settings as table indexes (as the Options dialog stores them):\n"
        "  --freq INDEX     0 automatic, 1..8: 8000 11025 12000 16000 22050 24000 "
        "32000 44100 Hz\n"
        "  --channel INDEX  0 automatic, 1 mono, 2 stereo\n"
        "  --bits INDEX     0..16: 8 16 24 32 40 48 56 64 80 96 112 128 160 192 224 "
        "256 320 kbps\n"
        "  --config FILE    read settings from FILE instead of the user's Config.ini\n"
        "  --skip-existing  skip a file whose MP3 (under its own name or a numbered one) is "
        "already in DIR\n                   and not older than it\n"
        "  --no-tags        leave the source files' tags (title, artist, cover...) out of the "
        "MP3 files\n"
        "  --verbose        print every message of the audio processing on standard "
        "error\n"
        "  -h, --help       print this text and exit\n"
        "  --version        print the version and exit\n",
        ExtensionPatterns().c_str());
}

int Usage(const char* message)
{
    if (message)
        std::fprintf(stderr, "sonoria-batch: %s\n", message);
    PrintUsage(stderr);
    return ExitUsage;
}

bool ParseIndex(const char* text, int highest, int16_t& value)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > highest)
        return false;
    value = static_cast<int16_t>(v);
    return true;
}

// The position of the value typed for a flag in its table ("auto" is entry 0 where the table
// has one); -1 when the value is not there.
int16_t IndexOfBitRate(const std::string& text)
{
    for (size_t i = 0; i < BitRateTable.size(); ++i)
        if (text == std::to_string(BitRateTable[i]))
            return static_cast<int16_t>(i);
    return -1;
}

int16_t IndexOfRate(const std::string& text)
{
    if (text == "auto")
        return 0;
    for (size_t i = 1; i < FrequencyTable.size(); ++i)
        if (text == std::to_string(FrequencyTable[i]))
            return static_cast<int16_t>(i);
    return -1;
}

int16_t IndexOfChannels(const std::string& text)
{
    if (text == "auto")
        return 0;
    if (text == "mono")
        return 1;
    if (text == "stereo")
        return 2;
    return -1;
}

std::string LegalBitRates()
{
    std::string list;
    for (int kbps : BitRateTable)
        list += (list.empty() ? "" : " ") + std::to_string(kbps);
    return list;
}

std::string LegalRates()
{
    std::string list;
    for (size_t i = 1; i < FrequencyTable.size(); ++i)
        list += std::to_string(FrequencyTable[i]) + " ";
    return list + "auto";
}

const char* ProbeFailureText(ProbeResult result)
{
    switch (result)
    {
    case ProbeResult::Unreadable:
        return "cannot be read";
    case ProbeResult::InUse:
        return "is still being written";
    case ProbeResult::NotAudio:
        return "is not a supported audio file";
    case ProbeResult::Empty:
        return "holds no audio";
    default:
        return "cannot be converted";
    }
}
// A file whose content is not the format its extension names.
std::string MismatchText(const std::string& name)
{
    const AudioFormat* format = FormatOfType(LookUpFileType(DefaultFileTypeTable(), name));
    return std::string("does not hold ") + (format ? format->typeText : "audio") + " audio";
}

// The MP3 of a source that is there already and not older than the source: under the name the
// source would get, or under one of its numbered variants (a source changed after its first
// conversion got "x (2).mp3", and must not get one more on every later run). "" when none is.
std::string UpToDateDestination(const std::string& source, const std::string& destination)
{
    struct stat src;
    if (stat(source.c_str(), &src) != 0)
        return {};
    const auto upToDate = [&](const std::string& path, bool& exists)
    {
        struct stat dst;
        exists = stat(path.c_str(), &dst) == 0;
        if (!exists || !S_ISREG(dst.st_mode))
            return false;
        if (dst.st_mtim.tv_sec != src.st_mtim.tv_sec)
            return dst.st_mtim.tv_sec > src.st_mtim.tv_sec;
        return dst.st_mtim.tv_nsec >= src.st_mtim.tv_nsec;
    };
    bool exists = false;
    if (upToDate(destination, exists))
        return destination;
    if (!exists)
        return {};
    // The variants this program gives are numbered from 2 without gaps: the first one that is
    // not an older file is either up to date or free.
    bool found = false;
    const std::string variant = MakeUniqueName(destination,
                                               [&](const std::string& path)
                                               {
                                                   bool there = false;
                                                   found = upToDate(path, there);
                                                   return there && !found;
                                               });
    return found ? variant : std::string();
}

// A folder's path with every link resolved ("" when it cannot be resolved), ending with "/".
std::string CanonicalFolder(const std::string& folder)
{
    const std::string path = platform::CanonicalPath(folder);
    if (path.empty())
        return {};
    return path.back() == '/' ? path : path + "/";
}

// Why a file cannot be read, as the system says it (a name too long, no permission, gone).
std::string UnreadableText(const std::string& path)
{
    std::string reason;
    if (platform::IsReadableRegularFile(path, &reason) || reason.empty())
        return ProbeFailureText(ProbeResult::Unreadable);
    return std::string(ProbeFailureText(ProbeResult::Unreadable)) + " (" + reason + ")";
}
} // namespace

int main(int argc, char** argv)
{
    // A file-size limit must show as the run's write error, not kill the process.
    platform::IgnoreFileSizeSignal();
    // Nor may a reader that stops reading the log (`| head`): the output only stops printing.
    std::signal(SIGPIPE, SIG_IGN);
    platform::KeepFreedMemoryForReuse();

    std::string outDir, configFile;
    bool haveConfig = false, verbose = false, skipExisting = false, noTags = false;
    bool stopOnFailure = false;
    int16_t freq = -1, channel = -1, bits = -1;
    int16_t jobs = 0;
    std::vector<std::string> files;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // Asked for, help and the version go to standard output and end in success.
        if (arg == "--help" || arg == "-h")
        {
            PrintUsage(stdout);
            return ExitFinished;
        }
        if (arg == "--version")
        {
            std::printf("sonoria-batch %s\n", SONORIA_VERSION);
            return ExitFinished;
        }
        if (arg == "--verbose")
        {
            verbose = true;
        }
        else if (arg == "--skip-existing")
        {
            skipExisting = true;
        }
        else if (arg == "--stop-on-failure")
        {
            stopOnFailure = true;
        }
        else if (arg == "--no-tags")
        {
            noTags = true;
        }
        else if (arg == "--out" || arg == "--config" || arg == "--freq" || arg == "--channel" ||
                 arg == "--bits" || arg == "--kbps" || arg == "--rate" || arg == "--channels" ||
                 arg == "--jobs")
        {
            if (!hasValue)
                return Usage(("missing value after " + arg).c_str());
            const char* value = argv[++i];
            if (arg == "--out")
                outDir = value;
            else if (arg == "--config")
                configFile = value, haveConfig = true;
            else if (arg == "--freq" && !ParseIndex(value, 8, freq))
                return Usage("--freq takes an index from 0 to 8");
            else if (arg == "--channel" && !ParseIndex(value, 2, channel))
                return Usage("--channel takes an index from 0 to 2");
            else if (arg == "--bits" && !ParseIndex(value, 16, bits))
                return Usage("--bits takes an index from 0 to 16");
            else if (arg == "--kbps" && (bits = IndexOfBitRate(value)) < 0)
                return Usage(("--kbps takes one of: " + LegalBitRates()).c_str());
            else if (arg == "--rate" && (freq = IndexOfRate(value)) < 0)
                return Usage(("--rate takes one of: " + LegalRates()).c_str());
            else if (arg == "--channels" && (channel = IndexOfChannels(value)) < 0)
                return Usage("--channels takes one of: mono stereo auto");
            else if (arg == "--jobs" && (!ParseIndex(value, MaxJobs, jobs) || jobs == 0))
                return Usage(
                    ("--jobs takes a number from 1 to " + std::to_string(MaxJobs)).c_str());
        }
        else if (arg == "--")
        {
            files.insert(files.end(), argv + i + 1, argv + argc);
            break;
        }
        else if (arg.size() > 1 && arg[0] == '-')
        {
            return Usage(("unknown option " + arg).c_str());
        }
        else
        {
            files.push_back(arg);
        }
    }
    if (outDir.empty())
        return Usage("--out DIR is required");
    if (files.empty())
        return Usage("no input files");
    // A file named on purpose that cannot serve is a mistake in the command; the user's own
    // Config.ini in that state only gives the defaults and a warning. A missing file is fine
    // (every setting takes its default).
    std::string configError;
    if (haveConfig && platform::PathExists(configFile) &&
        !platform::CanReadProfileFile(configFile, &configError))
        return Usage(
            ("--config needs a regular file of at most 1 MB: " + configFile + " " + configError)
                .c_str());

    // The user's settings as the program reads them; never written from here.
    AppSettingsRecord settings; // the file (or its absence) supplies every field, DesDir too
    if (!LoadSettingsFrom(haveConfig ? configFile : SettingsFilePath(), settings))
        return ExitFailed;
    if (freq >= 0)
        settings.Freq = freq;
    if (channel >= 0)
        settings.LameChannel = channel;
    if (bits >= 0)
        settings.LameBits = bits;
    if (noTags)
        settings.CopyTags = false;
    std::error_code ec;
    settings.DesDir = std::filesystem::absolute(outDir, ec).lexically_normal().string();
    if (settings.DesDir.empty() || settings.DesDir.back() != '/')
        settings.DesDir += '/';

    CConsoleOutput output;
    // Every skipped file is named in the printed log (and on standard error), and the run
    // then does not count as done.
    int skipped = 0;
    auto skip = [&](std::string line)
    {
        ++skipped;
        std::fprintf(stderr, "%s\n", line.c_str());
        output.Log(LogError, line);
    };
    // Each source with the folder below the output folder that its MP3 goes to: a file named
    // on the command line goes straight into it, a file found in a named folder keeps its
    // sub-folder there.
    struct Source
    {
        std::string path;      // absolute
        std::string subFolder; // "" or ending with "/"
    };
    std::vector<Source> sources;
    // MP3 files that a folder walk finds below the output folder are earlier runs' results:
    // taken as sources, each nightly run would convert the last one's MP3s again, a folder
    // deeper. An MP3 named on its own is still taken.
    const std::string outputFolder = CanonicalFolder(settings.DesDir);
    int outputMp3s = 0;
    for (const auto& file : files)
    {
        const std::string path = std::filesystem::absolute(file, ec).lexically_normal().string();
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        {
            sources.push_back({path, ""});
            continue;
        }
        const std::string prefix = path.back() == '/' ? path : path + "/";
        const size_t before = sources.size();
        const int leftOutBefore = outputMp3s;
        bool unreadable = false;
        // A folder's files come one after the other: its links are resolved once.
        std::string lastFolder;
        bool lastInOutput = false;
        const auto inOutputFolder = [&](const std::string& folder)
        {
            if (folder != lastFolder)
            {
                lastFolder = folder;
                lastInOutput = CanonicalFolder(folder).starts_with(outputFolder);
            }
            return lastInOutput;
        };
        WalkAudioFiles(
            prefix,
            [&](const FoundFile& found)
            {
                if (!outputFolder.empty() &&
                    LookUpFileType(DefaultFileTypeTable(), found.name) == AudioTypeMp3 &&
                    inOutputFolder(platform::FolderOf(found.path)))
                {
                    ++outputMp3s;
                    return true;
                }
                const std::string relative = found.path.substr(prefix.size());
                sources.push_back(
                    {found.path, relative.substr(0, relative.size() - found.name.size())});
                return true;
            },
            {},
            [&](const std::string& folder)
            {
                unreadable = true;
                skip("Error : could not open folder : " + folder);
            });
        if (sources.size() == before && !unreadable && outputMp3s == leftOutBefore)
            skip(path + " holds no audio file; skipped");
    }
    if (outputMp3s > 0)
        output.Log(LogInfo, "Left out " + std::to_string(outputMp3s) +
                                " MP3 file(s) below the output folder " + settings.DesDir +
                                ": they are results, not sources.");

    CParallelBatch run(output, RunSettingsOf(settings));
    // A nightly run must not stop for good at one bad file: the others are still converted,
    // unless the user asks to stop as the window does.
    run.SetFailurePolicy(stopOnFailure ? FailurePolicy::StopAtFirstFailure : FailurePolicy::GoOn);
    int upToDate = 0; // sources skipped by --skip-existing: done already, no failure
    for (const auto& source : sources)
    {
        const std::filesystem::path path(source.path);
        SourceRow row;
        row.name = path.filename().string();
        row.folder = path.parent_path().string();
        if (row.folder.empty() || row.folder.back() != '/')
            row.folder += '/';
        const std::string full = row.folder + row.name;
        const ProbeResult result =
            ProbeAudioFile(full, row.name, DefaultFileTypeTable(), row.entry);
        if (result == ProbeResult::Refused)
            skip("Error : could not open file : " + full);
        else if (result == ProbeResult::Unreadable)
            skip(full + " " + UnreadableText(full) + "; skipped");
        else if (result == ProbeResult::Mismatch)
            skip(full + " " + MismatchText(row.name) + "; skipped");
        else if (result != ProbeResult::Ok)
            skip(full + " " + ProbeFailureText(result) + "; skipped");
        if (row.entry.invalid)
            continue;
        AppSettingsRecord target = settings;
        target.DesDir += source.subFolder;
        CConversionTask task = BuildConversionTask(row.folder, row.name, row.entry, target);
        // An MP3 older than its source is not replaced either: the new one gets a variant of
        // the name, as always.
        if (const std::string done =
                skipExisting ? UpToDateDestination(full, task.destination) : std::string();
            !done.empty())
        {
            ++upToDate;
            output.Log(LogInfo, "Skipped " + full + ": " + done + " is up to date.");
            continue;
        }
        run.AddTask(std::move(task));
    }
    if (run.Tasks().empty())
    {
        if (upToDate > 0)
            return skipped == 0 ? ExitFinished : ExitFailed;
        std::fprintf(stderr, "sonoria-batch: no file could be converted\n");
        return ExitFailed;
    }
    // The destination folder is created here already; a failure shows in the run's log.
    const std::string outFolder = settings.DesDir.substr(0, settings.DesDir.size() - 1);
    if (!outFolder.empty() && !platform::PathExists(outFolder))
        platform::CreateFolderTree(outFolder);

    output.SetVerbose(verbose);
    SetAudioMessageSink([&output](const AudioMessage& message)
                        { output.ShowAudioMessage(message); });
    InitAudioProcessing();
    // The handler reaches whichever run is set below; before and after, it finds none. A
    // closed terminal (SIGHUP) ends the run as an interrupt does, so no file stays cut short.
    // A signal the caller ignores stays ignored: a run under nohup, or started in the
    // background by a script, must not end with the terminal.
    struct sigaction action
    {
    };
    action.sa_handler = OnInterrupt;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        struct sigaction old
        {
        };
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }

    // The flag wins over the stored setting (automatic: one job per CPU).
    run.SetJobs(jobs > 0 ? static_cast<unsigned>(jobs)
                         : JobsForSetting(settings.FilesAtOnceSetting()));
    // The handler reaches the run from here on; before and after, it finds none.
    g_pBatch = &run;
    const bool converted = run.Run();
    g_pBatch = nullptr;
    SetAudioMessageSink({});
    return converted && skipped == 0 ? ExitFinished : ExitFailed;
}
