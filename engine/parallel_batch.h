// Several runs converting different files of one batch at the same time: each job is a run of
// its own (rings, stage threads, state), so nothing of one task's pipeline is shared with
// another's. Used by the batch driver and by the progress window when it converts several
// files at once.
#pragma once

#include "engine/batch_runner.h"
#include "engine/conversion_run.h"
#include "engine/destination_names.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The most jobs a batch runs: each holds two 4 MB rings per lane (two lanes at the most).
inline constexpr unsigned MaxParallelJobs = 64;

// The jobs a "files at once" setting asks for: the count itself, or for 0 (automatic) one per
// CPU this process may run on, at most MaxParallelJobs.
unsigned JobsForSetting(int filesAtOnce);

class CParallelBatch;

// Starts the batch on the run's batch thread, as StartRun starts a run's own runner: after the
// start delay (cut short when the run is stopped) the batch converts every task, reporting to
// its output; the run's batchStartTick is set when the batch begins, and the run is stopped
// once the batch ended without every task converted. The run holds no tasks of its own here:
// it stands for the batch towards whoever shows it (its running and paused flags, its batch
// thread). False when the run has no bit rate or the thread cannot start.
bool StartParallelRun(CConversionRun& run, CParallelBatch& batch, unsigned startDelayMs);

class CParallelBatch
{
public:
    // jobs is capped at the number of tasks (and raised to 1).
    CParallelBatch(IConversionOutput& output, std::vector<CConversionTask> tasks, unsigned jobs,
                   const RunSettings& settings);
    ~CParallelBatch();
    CParallelBatch(const CParallelBatch&) = delete;
    CParallelBatch& operator=(const CParallelBatch&) = delete;

    // Converts every task, in order of their indexes as jobs become free; returns once every job
    // has ended. A failing task ends only itself: its lines say so and the others go on. Each
    // task's log lines reach the output together, when it ends. True when every task was
    // converted and nothing was cancelled (the output was then told RunFinished).
    bool Run();

    // Ends every job: each closes and tags the file it began, and no further task starts. Any
    // thread, but not a signal handler: it takes the hand-out lock to wake jobs that wait while
    // the batch is paused.
    void Cancel();
    // The same from a signal handler: only stores to atomics. A job waiting while the batch is
    // paused is not woken, so a batch that may be paused is cancelled with Cancel.
    void CancelFromSignal();

    // Pauses or resumes every job: a paused job's stages wait, and no job takes a new task
    // until the batch is resumed. Any thread.
    void Pause(bool paused);

    // For tests: the hook every job's stages call (see CConversionRun::m_stageStepHook), from
    // several threads at once. Set before Run.
    void SetStageStepHook(const std::function<void(StageStep)>& hook);

    unsigned Jobs() const { return static_cast<unsigned>(m_jobs.size()); }
    int Converted() const { return m_nConverted.load(); }
    int Failed() const { return m_nFailed.load(); }
    bool Cancelled() const { return m_bCancelled.load(); }

    // Each job converts on two lanes, each a run of its own: while one lane's encoder drains
    // the end of a file, the other reads and processes the next one (a job never reads two
    // files at once). Without more tasks than jobs a job has one lane.
    size_t Lanes() const { return m_lanes.size(); }
    // What a lane is doing, for a window that shows the batch (read from any thread): the run's
    // counters and start tick, and the index of the task it converts (-1 between tasks).
    const ConversionRunState& LaneState(size_t lane) const;
    int LaneTask(size_t lane) const;

private:
    class Job;
    class Lane;
    void RunLane(Lane& lane);
    // The next task to convert with its destination name reserved, or false when none is left.
    bool TakeTask(size_t& index, CConversionTask& task);

    IConversionOutput& m_output;
    std::vector<CConversionTask> m_tasks;
    std::vector<std::unique_ptr<Job>> m_jobs;
    std::vector<std::unique_ptr<Lane>> m_lanes; // all made before Run, so Cancel may walk them
    CDestinationNames m_names;
    std::mutex m_groupMutex; // one task's lines at a time reach the output
    std::mutex m_takeMutex;
    // Wakes a job waiting in TakeTask when the batch is resumed or cancelled.
    std::condition_variable m_takeResumed;
    size_t m_nNext = 0; // under m_takeMutex
    std::atomic<bool> m_bCancelled{false};
    bool m_bPaused = false; // under m_takeMutex
    std::atomic<int> m_nConverted{0};
    std::atomic<int> m_nFailed{0};
};
