// The batch runner: walks a run's tasks on its own thread, prepares each destination, runs
// each task's pipeline and logs results and totals.
#pragma once

#include "engine/conversion_task.h"
#include "platform/file_system.h"

#include <functional>
#include <mutex>
#include <set>
#include <string>

// The pause that lets the progress window appear before the first log line.
inline constexpr unsigned DefaultBatchStartDelayMs = 500;

// The batch thread's body. The caller has set running to true. Returns 0.
int RunBatch(CConvProgBase* prog, unsigned startDelayMs = DefaultBatchStartDelayMs);

// How a task of a run ended.
enum class TaskOutcome
{
    Converted,
    Failed,   // logged with "Converting status: ERROR."
    NoFolder, // the destination folder could not be created; the run ends at once
};

// One task of a run, as the runner logs it: the separator, the destination folder and a free
// name, the pipeline, the status line. A failure stops prog's run.
TaskOutcome ConvertTask(CConvProgBase& prog, CConversionTask task, int index, int count);

// The separator and the totals line of a run of several tasks: wall time since startTick and the
// speed over the seconds of audio converted.
void LogTotals(IConversionOutput& output, uint32_t startTick, float convertedSeconds);

// Starts the pipeline of one task and performs its reading step on the calling thread.
bool RunTask(CConvProgBase& prog, CConversionTask& task);

// Makes prog the active run, sets running and starts the batch thread (created suspended,
// handle stored, then resumed), as the progress window does when it opens.
bool StartRun(CConvProgBase& prog, unsigned startDelayMs = DefaultBatchStartDelayMs);

// The longest file name a folder takes, in bytes.
inline constexpr size_t MaxFileNameBytes = 255;

// The file name "<stem> (<n>)<extension>", its stem shortened when the whole would pass maxBytes:
// cut at a character's start when stem is valid UTF-8 (so the name stays valid UTF-8), at the
// byte otherwise. The stem is never lengthened; when even an empty stem does not fit, the
// name is returned with an empty stem (and is too long).
std::string NumberedFileName(const std::string& stem, int n, const std::string& extension,
                             size_t maxBytes = MaxFileNameBytes);

// The first NumberedFileName variant (n = 2, 3, ...) of path's file name, in path's folder,
// that is not taken; by default a name is taken when something exists there.
std::string MakeUniqueName(const std::string& path,
                           const std::function<bool(const std::string&)>& taken = {});

// The names given to the tasks of runs that convert side by side: a name given to one task is
// never given to another, even before its file exists. Names stay given for the object's life
// (a task that fails may leave its name unused; no file is ever at risk that way).
class CDestinationNames
{
public:
    // wanted when nothing exists there and it was not given yet, else its first free variant.
    std::string Reserve(const std::string& wanted);
    // The first free variant of wanted (after wanted was found taken when it was created).
    std::string ReserveVariant(const std::string& wanted);

private:
    bool Taken(const std::string& name) const; // under m_mutex
    // wanted itself when wantedMayDo and it is free, else its first free variant; given out.
    std::string Give(const std::string& wanted, bool wantedMayDo);
    std::mutex m_mutex;
    std::set<std::string> m_given;
};

// A stage of a task's pipeline, as the runner's bound names it.
enum class PipelineStage
{
    None,
    Processing,
    Encoding,
};

// Waits for a stage thread of prog's run (its processing or encoder thread) until it has ended.
// While it runs, the stages of the pipeline (the processing thread while it runs, the encoder
// thread once it exists) are watched: when none of them has made progress (see the run's
// progress counters) for prog.m_nStageWaitMs, not counting time in which the run is paused or
// the encoder waits for the disk, they are "ended by force": the stopped stage is logged (the
// one that has gone longest without progress, which the other waits for), and since nothing is
// ever killed (that could leave the heap, an open file or the encoder library unusable), the
// run's running flag is cleared instead, which every stage loop polls within about a
// millisecond, and the thread is waited for until it has ended. Returns the stage stopped so, or
// None when the thread ended by itself or the run was stopped by something else (a failure, the
// user cancelling), which the thread then follows by itself.
PipelineStage WaitOrStopStage(CConvProgBase& prog, platform::CWorkerThread& thread);

// The log line for a stage that the bound stopped.
std::string StageStoppedLine(PipelineStage stage, unsigned timeoutMs);
