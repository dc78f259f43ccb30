// A conversion run: a batch of tasks converted by N jobs side by side (one job converts one file
// after the other; that is N = 1, not another way of running). Each job is a run of its own
// (rings, stage threads, state), so nothing of one task's pipeline is shared with another's.
// Whoever shows the run (the progress window, the batch driver, a test) is its output and
// observes it through this class alone: its reports arrive in list order (see COrderedOutput),
// its counters are read with Counters().
#pragma once

#include "engine/batch_runner.h"
#include "engine/conversion_run.h"
#include "engine/destination_names.h"
#include "engine/ordered_output.h"
#include "platform/worker_thread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The most jobs a batch runs: each holds two 4 MB rings per lane (two lanes at the most).
inline constexpr unsigned MaxParallelJobs = 64;

// The jobs a "files at once" setting asks for: the count itself, or for 0 (automatic) one per
// CPU this process may run on, at most MaxParallelJobs.
unsigned JobsForSetting(int filesAtOnce);

// What a failed task does to the run.
enum class FailurePolicy
{
    // No task begins once a task has failed; tasks already running finish whole; no totals and
    // no finish are reported. The window's way, whatever the number of jobs.
    StopAtFirstFailure,
    // Every other task is still converted and the totals logged; the run does not finish
    // (RunFinished) and Run returns false. The command line's way: one bad file must not stop
    // a nightly run.
    GoOn,
};

// The run's counters as a window shows them, read from any thread. The current task is the
// one whose reports reach the output as they happen (the first unfinished one).
struct RunCounters
{
    uint64_t overallDone = 0;  // output samples encoded in the run
    uint64_t overallTotal = 0; // the tasks' expected output samples
    float overallSeconds = 0;  // seconds of audio encoded in the run
    int task = -1;             // the current task's index; -1 before the first one
    uint64_t currentDone = 0;  // of the current task
    float currentSeconds = 0;
    uint32_t taskStartTick = 0;  // when the current task's pipeline started
    uint32_t batchStartTick = 0; // when the run began its first task
    bool timesSet = false;       // both ticks hold the run's own times
};

class CParallelBatch
{
public:
    // An empty run: tasks, jobs, policy and hooks are set before it starts.
    CParallelBatch(IConversionOutput& output, const RunSettings& settings);
    // A run of these tasks on jobs jobs (capped at the number of tasks, raised to 1).
    CParallelBatch(IConversionOutput& output, std::vector<CConversionTask> tasks, unsigned jobs,
                   const RunSettings& settings);
    // Stops the run and waits until it has ended.
    ~CParallelBatch();
    CParallelBatch(const CParallelBatch&) = delete;
    CParallelBatch& operator=(const CParallelBatch&) = delete;

    // Before the run starts.
    void AddTask(CConversionTask task);
    void SetJobs(unsigned jobs);
    void SetFailurePolicy(FailurePolicy policy) { m_policy = policy; }
    RunSettings& Settings() { return m_settings; }
    // For tests: the hook every lane's stages call (see CConversionRun::m_stageStepHook), from
    // several threads at once.
    void SetStageStepHook(const std::function<void(StageStep)>& hook);

    const std::vector<CConversionTask>& Tasks() const { return m_tasks; }
    const RunSettings& Settings() const { return m_settings; }

    // Starts the run on a batch thread of its own: after the start delay (cut short when the
    // run is stopped meanwhile) it converts every task, as Run does. False when the run has no
    // bit rate or the thread cannot start.
    bool Start(unsigned startDelayMs);
    // Converts every task on the calling thread, in order of their indexes as jobs become free;
    // returns once every job has ended. Each task's reports reach the output in list order.
    // True when every task was converted and nothing was cancelled (the output was then told
    // RunFinished).
    bool Run();
    // True from Start (or Run) until the run has ended.
    bool IsRunning() const { return m_bRunning.load(std::memory_order_acquire); }
    // Waits at most timeoutMs for a run that Start began to end; true once it has ended (or when
    // none was started).
    bool Wait(unsigned timeoutMs);

    // Ends every job: each closes and tags the file it began, and no further task starts. Any
    // thread, a signal handler too: it only stores to atomics.
    void Cancel();

    // Pauses or resumes every job's encoder (a paused task keeps reading until its rings are
    // full). Any thread.
    void Pause(bool paused);
    bool Paused() const { return m_bPaused.load(); }

    RunCounters Counters() const;
    // For tests of a window: the counters it reads, in place of the run's own. Set before the
    // window reads them.
    void SetCountersForTest(std::function<RunCounters()> counters)
    {
        m_countersForTest = std::move(counters);
    }

    unsigned Jobs();
    int Converted() const { return m_nConverted.load(); }
    int Failed() const { return m_nFailed.load(); }
    bool Cancelled() const { return m_bCancelled.load(); }
    // True once every task was converted, from just before the output is told RunFinished.
    bool Finished() const { return m_bFinished.load(); }

    // With more than one job and more tasks than jobs, each job converts on two lanes, each a
    // run of its own: while one lane's encoder drains the end of a file, the other reads and
    // processes the next one (a job never reads two files at once). One job converts on one
    // lane, one file after the other.
    size_t Lanes();
    // A lane's own state and the task it converts (-1 between tasks), for tests.
    ConversionRunState& LaneState(size_t lane);
    int LaneTask(size_t lane);

private:
    class Job;
    class Lane;
    class LaneOutput;
    // Makes the jobs and their lanes once the tasks and jobs are known (first use).
    void MakeLanes();
    int RunLane(Lane& lane);
    // The next task to convert with its destination name reserved, or false when none is left
    // (the run is cancelled, or a task failed and the policy stops the run). Under the hand-out
    // lock, which the caller keeps until the task has begun.
    bool TakeTask(size_t& index, CConversionTask& task);
    // A lane's progress report; shown when its task is the current one.
    void LaneProgress(const Lane& lane, float currentPercent, bool wait);
    // The lane converting task index, or null.
    const Lane* LaneOfTask(int index) const;

    IConversionOutput& m_output;
    COrderedOutput m_ordered;
    RunSettings m_settings;
    std::vector<CConversionTask> m_tasks;
    uint64_t m_nOverallTotal = 0;
    unsigned m_nJobs = 1;
    FailurePolicy m_policy = FailurePolicy::StopAtFirstFailure;
    std::function<void(StageStep)> m_stageStepHook;
    std::function<RunCounters()> m_countersForTest;
    std::vector<std::unique_ptr<Job>> m_jobs;
    std::vector<std::unique_ptr<Lane>> m_lanes; // all made before Run, so Cancel may walk them
    std::once_flag m_lanesMade;
    std::atomic<bool> m_bLanesMade{false}; // m_lanes is complete; Cancel may walk it
    CDestinationNames m_names;
    platform::CWorkerThread m_batchThread;
    std::mutex m_takeMutex; // the hand-out of tasks and names, and each task's beginning
    size_t m_nNext = 0;     // under m_takeMutex
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bCancelled{false};
    std::atomic<bool> m_bFinished{false};
    std::atomic<bool> m_bFailing{false}; // a task failed: under the stopping policy, no more begin
    std::atomic<bool> m_bPaused{false};
    std::atomic<uint32_t> m_nBatchStartTick{0};
    std::atomic<bool> m_bBatchStarted{false};
    std::atomic<int> m_nLastTaken{-1};
    std::atomic<int> m_nConverted{0};
    std::atomic<int> m_nFailed{0};
};
