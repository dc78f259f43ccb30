// The batch runner: walks a run's tasks on its own thread, prepares each destination, starts
// each task's stages (the reading step on the batch thread, the processing and encoder stages
// on threads of their own), waits for them and logs results and totals. The stages never call
// back into it.
#pragma once

#include "engine/conversion_run.h"
#include "platform/worker_thread.h"

#include <functional>
#include <string>

// The pause that lets the progress window appear before the first log line.
inline constexpr unsigned DefaultBatchStartDelayMs = 500;

// The batch thread's body. The caller has set running to true. Returns 0.
int RunBatch(CConversionRun* run, unsigned startDelayMs = DefaultBatchStartDelayMs);

// One task of a run, as the runner logs it: the separator, the destination folder and a free
// name, the pipeline, the status line, then TaskFinished. A failure stops the run.
TaskOutcome ConvertTask(CConversionRun& run, CConversionTask task, int index, int count);

// The separator and the totals line of a run of several tasks: wall time since startTick and the
// speed over the seconds of audio converted.
void LogTotals(IConversionOutput& output, uint32_t startTick, float convertedSeconds);

// Sets running and starts the run's batch thread with body (created suspended, handle stored,
// then resumed). False when the run has no bit rate or the thread cannot start.
bool StartBatchThread(CConversionRun& run, std::function<int()> body);

// Starts the run's batch thread on RunBatch, as the progress window does when it opens. False
// as for StartBatchThread.
bool StartRun(CConversionRun& run, unsigned startDelayMs = DefaultBatchStartDelayMs);

// The batch thread's start delay, cut short when the run is stopped meanwhile; then the run's
// batch start tick is set.
void WaitStartDelay(ConversionRunState& state, unsigned startDelayMs);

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
// progress counters) for the run's stageWaitMs, not counting time in which the run is paused or
// the encoder waits for the disk, they are "ended by force": the stopped stage is logged (the
// one that has gone longest without progress, which the other waits for), and since nothing is
// ever killed (that could leave the heap, an open file or the encoder library unusable), the
// run's running flag is cleared instead, which every stage loop polls within about a
// millisecond, and the thread is waited for until it has ended. Returns the stage stopped so, or
// None when the thread ended by itself or the run was stopped by something else (a failure, the
// user cancelling), which the thread then follows by itself.
PipelineStage WaitOrStopStage(CConversionRun& run, platform::CWorkerThread& thread);

// The log line for a stage that the bound stopped.
std::string StageStoppedLine(PipelineStage stage, unsigned timeoutMs);
