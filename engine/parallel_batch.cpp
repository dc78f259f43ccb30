#include "engine/parallel_batch.h"

#include "engine/audio_processor.h"
#include "platform/log_line.h"
#include "platform/tick.h"
#include "platform/vector_state.h"

#include <algorithm>
#include <sched.h>
#include <system_error>
#include <thread>

namespace
{
// One job's output: a task's lines are kept until the task ends, then handed on together.
// Progress means nothing across jobs and is dropped; a message box goes straight on.
class CTaskLog : public IConversionOutput
{
public:
    CTaskLog(IConversionOutput& output, std::mutex& groupMutex)
        : m_output(output), m_groupMutex(groupMutex)
    {
    }

    void TaskBegins(int index, int count) override { m_output.TaskBegins(index, count); }
    void TaskStarted(int index, int count, const std::string& source,
                     const std::string& destination) override
    {
        m_output.TaskStarted(index, count, source, destination);
    }
    void DestinationChanged(const std::string& source, const std::string& destination) override
    {
        m_output.DestinationChanged(source, destination);
    }
    // The task's lines reach the output together, then its end.
    void TaskFinished(int index, int count, const TaskResult& result) override
    {
        Flush();
        m_output.TaskFinished(index, count, result);
    }
    void Log(int level, const std::string& text) override
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back({level, text, platform::LogTimeText()});
    }
    void Progress(float, float, bool) override {}
    void RunFinished() override {}
    int MessageBox(const std::string& text, unsigned flags) override
    {
        return m_output.MessageBox(text, flags);
    }

    void Flush()
    {
        std::vector<LogEntry> lines;
        {
            std::lock_guard lock(m_mutex);
            lines.swap(m_lines);
        }
        // One group at a time, whatever the output does with it.
        std::lock_guard lock(m_groupMutex);
        if (!lines.empty())
            m_output.LogGroup(lines);
    }

private:
    IConversionOutput& m_output;
    std::mutex& m_groupMutex;
    std::mutex m_mutex; // the stage threads log too
    std::vector<LogEntry> m_lines;
};
} // namespace

// A job: the lock its lanes take turns on to read and process their files.
class CParallelBatch::Job
{
public:
    std::mutex m_reading;
};

// A lane: its task log, and a run of its own (rings, stage threads, state) that reports to it.
class CParallelBatch::Lane
{
public:
    Lane(Job& job, IConversionOutput& output, std::mutex& groupMutex, RunSettings settings)
        : m_job(job), m_log(output, groupMutex), m_run(m_log, std::move(settings))
    {
    }
    CConversionRun& Run() { return m_run; }
    const CConversionRun& Run() const { return m_run; }
    Job& m_job;
    // The task being converted, -1 between tasks; written by the lane's thread only.
    std::atomic<int> m_nTask{-1};

private:
    CTaskLog m_log;
    CConversionRun m_run;
};

CParallelBatch::CParallelBatch(IConversionOutput& output, std::vector<CConversionTask> tasks,
                               unsigned jobs, const RunSettings& settings)
    : m_output(output), m_tasks(std::move(tasks))
{
    const size_t count = std::clamp<size_t>(jobs, 1, std::max<size_t>(m_tasks.size(), 1));
    // A second lane only helps a job that converts more than one file.
    const size_t lanes = m_tasks.size() > count ? 2 : 1;
    for (size_t i = 0; i < count; ++i)
    {
        m_jobs.push_back(std::make_unique<Job>());
        for (size_t lane = 0; lane < lanes; ++lane)
        {
            m_lanes.push_back(
                std::make_unique<Lane>(*m_jobs.back(), m_output, m_groupMutex, settings));
            m_lanes.back()->Run().m_pNames = &m_names;
        }
    }
}

CParallelBatch::~CParallelBatch() = default;

namespace
{
// The CPUs this process may run on.
unsigned UsableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
    return std::max(std::thread::hardware_concurrency(), 1u);
}
} // namespace

unsigned JobsForSetting(int filesAtOnce)
{
    if (filesAtOnce > 0)
        return std::min(static_cast<unsigned>(filesAtOnce), MaxParallelJobs);
    return std::min(UsableCpus(), MaxParallelJobs);
}

const ConversionRunState& CParallelBatch::LaneState(size_t lane) const
{
    return m_lanes[lane]->Run().m_run;
}

int CParallelBatch::LaneTask(size_t lane) const
{
    return m_lanes[lane]->m_nTask.load();
}

void CParallelBatch::Pause(bool paused)
{
    // Under the hand-out lock: once this returns, no job takes a task before the resume.
    {
        std::lock_guard lock(m_takeMutex);
        m_bPaused = paused;
        for (const auto& lane : m_lanes)
            lane->Run().m_run.paused.store(paused);
    }
    m_takeResumed.notify_all();
}

void CParallelBatch::SetStageStepHook(const std::function<void(StageStep)>& hook)
{
    for (const auto& lane : m_lanes)
        lane->Run().m_stageStepHook = hook;
}

void CParallelBatch::CancelFromSignal()
{
    // The flag first: a lane that starts its next task after this sees it (see RunLane).
    m_bCancelled.store(true);
    for (const auto& lane : m_lanes)
        lane->Run().m_run.running.store(false);
}

void CParallelBatch::Cancel()
{
    CancelFromSignal();
    // Through the lock, so that a job about to wait in TakeTask sees the flag or this wake-up.
    {
        std::lock_guard lock(m_takeMutex);
    }
    m_takeResumed.notify_all();
}

bool CParallelBatch::TakeTask(size_t& index, CConversionTask& task)
{
    // A paused batch begins no file: the job waits here until it is resumed or cancelled.
    std::unique_lock lock(m_takeMutex);
    m_takeResumed.wait(lock, [this]() { return !m_bPaused || m_bCancelled.load(); });
    // Handing out and naming happen together, so names follow task order as one run gives them.
    if (m_nNext >= m_tasks.size() || m_bCancelled.load())
        return false;
    index = m_nNext++;
    task = m_tasks[index];
    task.destination = m_names.Reserve(task.destination);
    return true;
}

void CParallelBatch::RunLane(Lane& lane)
{
    // A lane's thread inherits its creator's vector unit state (see ClearUpperVectorState).
    platform::ClearUpperVectorState();
    CConversionRun& run = lane.Run();
    const int count = static_cast<int>(m_tasks.size());
    size_t index = 0;
    CConversionTask task;
    std::unique_lock reading(lane.m_job.m_reading, std::defer_lock);
    // The job's other lane may begin its next file once this one only encodes, and at the
    // latest when this one's task has ended.
    const auto letTheOtherLaneRead = [&reading]
    {
        if (reading.owns_lock())
            reading.unlock();
    };
    run.m_processingEnded = letTheOtherLaneRead;
    for (;;)
    {
        reading.lock();
        if (!TakeTask(index, task))
            break;
        // Each task starts a fresh run: a failure ends only its own. Set before the flag is read,
        // so a Cancel either is seen here or clears this store.
        run.m_run.running.store(true);
        if (m_bCancelled.load())
        {
            run.m_run.Stop();
            break;
        }
        // The lane's lines reach the output when the task reports its end.
        lane.m_nTask.store(static_cast<int>(index));
        const TaskOutcome outcome = ConvertTask(run, task, static_cast<int>(index), count);
        lane.m_nTask.store(-1);
        letTheOtherLaneRead();
        if (outcome == TaskOutcome::Converted)
            ++m_nConverted;
        else
            ++m_nFailed;
    }
    letTheOtherLaneRead();
    run.m_processingEnded = nullptr;
    run.m_run.Stop();
}

bool CParallelBatch::Run()
{
    InitAudioProcessing();
    const uint32_t startTick = platform::GetTickCount32();

    // The calling thread is one of the lanes; a lane whose thread cannot start is left out (its
    // tasks go to the others).
    std::vector<std::thread> threads;
    for (size_t i = 1; i < m_lanes.size(); ++i)
    {
        try
        {
            threads.emplace_back([this, i] { RunLane(*m_lanes[i]); });
        }
        catch (const std::system_error&)
        {
            break;
        }
    }
    RunLane(*m_lanes[0]);
    for (std::thread& thread : threads)
        thread.join();

    if (m_bCancelled.load())
        return false;
    if (m_tasks.size() > 1)
    {
        float seconds = 0;
        for (const auto& lane : m_lanes)
            seconds += lane->Run().m_run.overallSeconds.load();
        std::lock_guard lock(m_groupMutex);
        LogTotals(m_output, startTick, seconds);
    }
    if (m_nConverted.load() != static_cast<int>(m_tasks.size()))
        return false;
    m_output.RunFinished();
    return true;
}

bool StartParallelRun(CConversionRun& run, CParallelBatch& batch, unsigned startDelayMs)
{
    ConversionRunState& state = run.m_run;
    return StartBatchThread(run,
                            [&state, &batch, startDelayMs]
                            {
                                WaitStartDelay(state, startDelayMs);
                                // A run stopped during the delay begins nothing.
                                if (!state.IsRunning())
                                    batch.Cancel();
                                if (!batch.Run())
                                    state.Stop();
                                return 0;
                            });
}
