#include "engine/parallel_batch.h"

#include "engine/audio_processor.h"
#include "engine/ring_buffer.h"
#include "platform/log_line.h"
#include "platform/tick.h"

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

    void StartColumnTimer(unsigned) override {}
    void TaskBegins(int, int) override {}
    void TaskStarted(int index, int count, const std::string& source,
                     const std::string& destination) override
    {
        m_output.TaskStarted(index, count, source, destination);
    }
    void DestinationChanged(const std::string& source, const std::string& destination) override
    {
        m_output.DestinationChanged(source, destination);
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

class CParallelBatch::Job : public CConvProgBase
{
public:
    Job(IConversionOutput& output, std::mutex& groupMutex)
        : CConvProgBase(m_log), m_log(output, groupMutex), m_decoded(SampleRingCapacity),
          m_processed(SampleRingCapacity)
    {
        m_pDecodedRing = &m_decoded;
        m_pProcessedRing = &m_processed;
    }
    CTaskLog& TaskLog() { return m_log; }

private:
    CTaskLog m_log;
    SampleRing m_decoded;
    SampleRing m_processed;
};

CParallelBatch::CParallelBatch(IConversionOutput& output, std::vector<CConversionTask> tasks,
                               unsigned jobs, int bitRateKbps)
    : m_output(output), m_tasks(std::move(tasks)), m_nBitRateKbps(bitRateKbps)
{
    const size_t count = std::clamp<size_t>(jobs, 1, std::max<size_t>(m_tasks.size(), 1));
    for (size_t i = 0; i < count; ++i)
    {
        m_jobs.push_back(std::make_unique<Job>(m_output, m_groupMutex));
        m_jobs.back()->m_nBitRateKbps = bitRateKbps;
        m_jobs.back()->m_pNames = &m_names;
    }
}

CParallelBatch::~CParallelBatch() = default;

unsigned CParallelBatch::DefaultJobs()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
    return std::max(std::thread::hardware_concurrency(), 1u);
}

void CParallelBatch::SetStageStepHook(const std::function<void(StageStep)>& hook)
{
    for (const auto& job : m_jobs)
        job->m_stageStepHook = hook;
}

void CParallelBatch::Cancel()
{
    // The flag first: a job that starts its next task after this sees it (see RunJob).
    m_bCancelled.store(true);
    for (const auto& job : m_jobs)
        job->m_run.running.store(false);
}

bool CParallelBatch::TakeTask(size_t& index, CConversionTask& task)
{
    // Handing out and naming happen together, so names follow task order as one run gives them.
    std::lock_guard lock(m_takeMutex);
    if (m_nNext >= m_tasks.size() || m_bCancelled.load())
        return false;
    index = m_nNext++;
    task = m_tasks[index];
    task.destination = m_names.Reserve(task.destination);
    return true;
}

void CParallelBatch::RunJob(Job& job)
{
    const int count = static_cast<int>(m_tasks.size());
    size_t index = 0;
    CConversionTask task;
    while (TakeTask(index, task))
    {
        // Each task starts a fresh run: a failure ends only its own. Set before the flag is read,
        // so a Cancel either is seen here or clears this store.
        job.m_run.running.store(true);
        if (m_bCancelled.load())
        {
            job.m_run.Stop();
            break;
        }
        const TaskOutcome outcome = ConvertTask(job, task, static_cast<int>(index), count);
        job.TaskLog().Flush();
        if (outcome == TaskOutcome::Converted)
            ++m_nConverted;
        else
            ++m_nFailed;
    }
    job.m_run.Stop();
}

bool CParallelBatch::Run()
{
    InitAudioProcessing();
    m_output.StartColumnTimer(1000);
    const uint32_t startTick = platform::GetTickCount32();

    // The calling thread is one of the jobs; a job whose thread cannot start is left out (its
    // tasks go to the others).
    std::vector<std::thread> threads;
    for (size_t i = 1; i < m_jobs.size(); ++i)
    {
        try
        {
            threads.emplace_back([this, i] { RunJob(*m_jobs[i]); });
        }
        catch (const std::system_error&)
        {
            break;
        }
    }
    RunJob(*m_jobs[0]);
    for (std::thread& thread : threads)
        thread.join();

    if (m_bCancelled.load())
        return false;
    if (m_tasks.size() > 1)
    {
        float seconds = 0;
        for (const auto& job : m_jobs)
            seconds += job->m_run.overallSeconds.load();
        std::lock_guard lock(m_groupMutex);
        LogTotals(m_output, startTick, seconds);
    }
    if (m_nConverted.load() != static_cast<int>(m_tasks.size()))
        return false;
    m_output.RunFinished();
    return true;
}
