// The task runner: prepares a task's destination, starts its stages (the reading step on the
// calling thread, the processing and encoder stages on threads of their own), bounds and waits
// for them and logs the task's result; the run (CParallelBatch) calls it for each task and logs
// the totals. The stages never call back into it.
#pragma once

#include "engine/conversion_run.h"
#include "platform/worker_thread.h"

#include <functional>
#include <string>

// The pause that lets the progress window appear before the first log line.
inline constexpr unsigned DefaultBatchStartDelayMs = 500;

// One task of a run, as the runner logs it: the separator, the destination folder and a free
// name, the source's open check (then the run's m_taskBegun hook), the pipeline, the status line,
// then TaskFinished. A failure stops the task's run.
TaskOutcome ConvertTask(CConversionRun& run, CConversionTask task, int index, int count);

// The separator and the totals line of a run of several tasks: wall time since startTick and the
// speed over the seconds of audio converted.
void LogTotals(IConversionOutput& output, uint32_t startTick, float convertedSeconds);

// A stage of a task's pipeline, as the runner's bound names it.
enum class PipelineStage
{
    None,
    Processing,
    Encoding,
};

// Waits for a stage thread of the run (its processing or encoder thread) until it has ended.
// While it runs, the stages of the pipeline (the processing thread while it runs, the encoder
// thread once it exists) are watched: when none of them has made progress (see the run's
// progress counters) for the run's stageWaitMs, not counting time in which the run is paused, the
// encoder waits for the disk or a stage waits for the user to answer its message box, they are
// "ended by force": the stopped stage is logged (the one that has gone longest without progress,
// which the other waits for), and since nothing is ever killed (that could leave the heap, an open
// file or the encoder library unusable), the run's running flag is cleared instead, which every
// stage loop polls within about a millisecond, and the thread is waited for until it has ended.
// Returns the stage stopped so, or None when the thread ended by itself or the run was stopped by
// something else (a failure, the user cancelling), which the thread then follows by itself.
PipelineStage WaitOrStopStage(CConversionRun& run, platform::CWorkerThread& thread);

// The log line for a stage that the bound stopped.
std::string StageStoppedLine(PipelineStage stage, unsigned timeoutMs);
