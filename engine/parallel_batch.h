// Several runs converting different files of one batch at the same time: each job is a run of
// its own (rings, stage threads, state), so nothing of one task's pipeline is shared with
// another's. Used by the batch driver; the progress window converts one file at a time.
#pragma once

#include "engine/batch_runner.h"
#include "engine/conversion_run.h"
#include "engine/destination_names.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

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

    // Ends every job: each closes and tags the file it began, and no further task starts. Only
    // stores to atomics, so a signal handler may call it (from any thread, at any time).
    void Cancel();

    // For tests: the hook every job's stages call (see CConversionRun::m_stageStepHook), from
    // several threads at once. Set before Run.
    void SetStageStepHook(const std::function<void(StageStep)>& hook);

    unsigned Jobs() const { return static_cast<unsigned>(m_jobs.size()); }
    int Converted() const { return m_nConverted.load(); }
    int Failed() const { return m_nFailed.load(); }
    bool Cancelled() const { return m_bCancelled.load(); }

    // The job count a batch should use by default: the CPUs this process may run on.
    static unsigned DefaultJobs();

private:
    class Job;
    void RunJob(Job& job);
    // The next task to convert with its destination name reserved, or false when none is left.
    bool TakeTask(size_t& index, CConversionTask& task);

    IConversionOutput& m_output;
    std::vector<CConversionTask> m_tasks;
    std::vector<std::unique_ptr<Job>> m_jobs; // all made before Run, so Cancel may walk them
    CDestinationNames m_names;
    std::mutex m_groupMutex; // one task's lines at a time reach the output
    std::mutex m_takeMutex;
    size_t m_nNext = 0; // under m_takeMutex
    std::atomic<bool> m_bCancelled{false};
    std::atomic<int> m_nConverted{0};
    std::atomic<int> m_nFailed{0};
};
