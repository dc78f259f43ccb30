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

// The first "%s (%d)%s" variant (stem, n = 2, 3, ..., extension) of path that is not taken;
// by default a name is taken when something exists there.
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

// Waits for a stage thread at most timeoutMs of unpaused time. A thread that is still running then
// is "ended by force": nothing is ever killed (that could leave the heap, an open file or the
// encoder library unusable); instead the run's running flag is cleared, which every stage loop
// polls within about a millisecond, and the thread is waited for again until it has ended.
void WaitOrStopStage(platform::CWorkerThread& thread, ConversionRunState& run, unsigned timeoutMs);
