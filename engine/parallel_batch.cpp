#include "engine/parallel_batch.h"

#include "engine/audio_processor.h"
#include "platform/log_line.h"
#include "platform/tick.h"

#include <algorithm>
#include <sched.h>
#include <thread>

// A job: the lock its lanes take turns on to read and process their files.
class CParallelBatch::Job
{
public:
    std::mutex m_reading;
};

// What a lane's run reports, passed on as the reports of the task the lane converts: in list
// order through the batch's ordered output. Progress counts only for the task shown.
class CParallelBatch::LaneOutput : public IConversionOutput
{
public:
    LaneOutput(CParallelBatch& batch, const Lane& lane) : m_batch(batch), m_lane(lane) {}

    void TaskBegins(int index, int count) override { m_batch.m_ordered.TaskBegins(index, count); }
    void TaskStarted(int index, int count, const std::string& source,
                     const std::string& destination) override
    {
        m_batch.m_ordered.TaskStarted(index, count, source, destination);
    }
    void DestinationChanged(const std::string& source, const std::string& destination) override
    {
        m_batch.m_ordered.DestinationChanged(Task(), source, destination);
    }
    void TaskFinished(int index, int count, const TaskResult& result) override
    {
        m_batch.m_ordered.TaskFinished(index, count, result);
    }
    void Log(int level, const std::string& text) override
    {
        m_batch.m_ordered.Log(Task(), level, text);
    }
    void Progress(float currentPercent, float, bool wait) override
    {
        m_batch.LaneProgress(m_lane, currentPercent, wait);
    }
    void RunFinished() override {}
    int MessageBox(const std::string& text, unsigned flags) override
    {
        return m_batch.m_output.MessageBox(text, flags);
    }

private:
    int Task() const;

    CParallelBatch& m_batch;
    const Lane& m_lane;
};

// A lane: a run of its own (rings, stage threads, state) on a thread of its own, reporting the
// task it converts.
class CParallelBatch::Lane
{
public:
    Lane(CParallelBatch& batch, Job& job, const RunSettings& settings)
        : m_job(job), m_output(batch, *this), m_run(m_output, settings)
    {
    }
    CConversionRun& Run() { return m_run; }
    const CConversionRun& Run() const { return m_run; }
    Job& m_job;
    // The task being converted, -1 between tasks, and the last one begun; written by the lane's
    // thread under the hand-out lock.
    std::atomic<int> m_nTask{-1};
    std::atomic<int> m_nLastTask{-1};
    platform::CWorkerThread m_thread;

private:
    LaneOutput m_output;
    CConversionRun m_run;
};

int CParallelBatch::LaneOutput::Task() const
{
    return m_lane.m_nTask.load();
}

CParallelBatch::CParallelBatch(IConversionOutput& output, const RunSettings& settings)
    : m_output(output), m_ordered(output), m_settings(settings)
{
}

CParallelBatch::CParallelBatch(IConversionOutput& output, std::vector<CConversionTask> tasks,
                               unsigned jobs, const RunSettings& settings)
    : CParallelBatch(output, settings)
{
    for (CConversionTask& task : tasks)
        AddTask(std::move(task));
    SetJobs(jobs);
}

CParallelBatch::~CParallelBatch()
{
    Cancel();
    m_batchThread.Join();
}

void CParallelBatch::AddTask(CConversionTask task)
{
    m_nOverallTotal += task.destSamples;
    m_tasks.push_back(std::move(task));
}

void CParallelBatch::SetJobs(unsigned jobs)
{
    m_nJobs = jobs;
}

void CParallelBatch::MakeLanes()
{
    std::call_once(m_lanesMade,
                   [this]
                   {
                       const size_t count =
                           std::clamp<size_t>(m_nJobs, 1, std::max<size_t>(m_tasks.size(), 1));
                       // A second lane only helps a job that converts more than one file, and
                       // one job converts one file after the other.
                       const size_t lanes = count > 1 && m_tasks.size() > count ? 2 : 1;
                       for (size_t i = 0; i < count; ++i)
                       {
                           m_jobs.push_back(std::make_unique<Job>());
                           for (size_t lane = 0; lane < lanes; ++lane)
                           {
                               m_lanes.push_back(
                                   std::make_unique<Lane>(*this, *m_jobs.back(), m_settings));
                               CConversionRun& run = m_lanes.back()->Run();
                               run.m_pNames = &m_names;
                               run.m_stageStepHook = m_stageStepHook;
                               run.m_run.paused.store(m_bPaused.load());
                           }
                       }
                       m_bLanesMade.store(true, std::memory_order_release);
                   });
}

unsigned CParallelBatch::Jobs()
{
    MakeLanes();
    return static_cast<unsigned>(m_jobs.size());
}

size_t CParallelBatch::Lanes()
{
    MakeLanes();
    return m_lanes.size();
}

ConversionRunState& CParallelBatch::LaneState(size_t lane)
{
    MakeLanes();
    return m_lanes[lane]->Run().m_run;
}

int CParallelBatch::LaneTask(size_t lane)
{
    MakeLanes();
    return m_lanes[lane]->m_nTask.load();
}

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

void CParallelBatch::Pause(bool paused)
{
    // The encoders wait; a task may still begin and read until its rings are full, as one job
    // begins its task when the user paused before it.
    m_bPaused.store(paused);
    if (!m_bLanesMade.load(std::memory_order_acquire))
        return; // lanes made later take the flag
    for (const auto& lane : m_lanes)
        lane->Run().m_run.paused.store(paused);
}

void CParallelBatch::SetStageStepHook(const std::function<void(StageStep)>& hook)
{
    m_stageStepHook = hook;
    for (const auto& lane : m_lanes)
        lane->Run().m_stageStepHook = hook;
}

void CParallelBatch::Cancel()
{
    // The flag first: a lane that starts its next task after this sees it (see RunLane).
    m_bCancelled.store(true);
    m_bRunning.store(false, std::memory_order_release);
    // Lanes made after this see the flag before their first task.
    if (!m_bLanesMade.load(std::memory_order_acquire))
        return;
    for (const auto& lane : m_lanes)
        lane->Run().m_run.running.store(false);
}

bool CParallelBatch::TakeTask(size_t& index, CConversionTask& task)
{
    if (m_nNext >= m_tasks.size() || m_bCancelled.load())
        return false;
    if (m_policy == FailurePolicy::StopAtFirstFailure)
    {
        // A task that has failed, or is failing (a stage stopped its lane's run, which the lane
        // waits out before it says so): nothing more begins.
        if (m_bFailing.load())
            return false;
        for (const auto& lane : m_lanes)
            if (lane->m_nTask.load() >= 0 && !lane->Run().m_run.IsRunning())
                return false;
    }
    // Handing out and naming happen together, so names follow task order as one job gives them.
    index = m_nNext++;
    task = m_tasks[index];
    task.destination = m_names.Reserve(task.destination);
    m_nLastTaken.store(static_cast<int>(index));
    return true;
}

int CParallelBatch::RunLane(Lane& lane)
{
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
        std::unique_lock take(m_takeMutex);
        if (!TakeTask(index, task))
            break;
        // Each task starts a fresh run: a failure ends only its own. Set before the flag is read,
        // so a Cancel either is seen here or clears this store.
        run.m_run.running.store(true);
        if (m_bCancelled.load())
        {
            run.m_run.Stop();
            m_ordered.TaskSkipped(static_cast<int>(index));
            break;
        }
        lane.m_nTask.store(static_cast<int>(index));
        lane.m_nLastTask.store(static_cast<int>(index));
        // The next task is handed out once this one has begun (its destination prepared, its
        // source checked): a task that fails at its start stops the run before another begins,
        // whatever the number of jobs.
        run.m_taskBegun = [&take]
        {
            if (take.owns_lock())
                take.unlock();
        };
        const TaskOutcome outcome = ConvertTask(run, task, static_cast<int>(index), count);
        run.m_taskBegun = nullptr;
        if (outcome == TaskOutcome::Converted)
        {
            ++m_nConverted;
        }
        else
        {
            ++m_nFailed;
            m_bFailing.store(true);
        }
        lane.m_nTask.store(-1);
        letTheOtherLaneRead();
    }
    letTheOtherLaneRead();
    run.m_processingEnded = nullptr;
    run.m_run.Stop();
    return 0;
}

const CParallelBatch::Lane* CParallelBatch::LaneOfTask(int index) const
{
    // The lane that began it last: a task ended shows its own figures, as long as its lane has
    // begun nothing since (true of the last task, the only ended one ever shown).
    if (index < 0)
        return nullptr;
    for (const auto& lane : m_lanes)
        if (lane->m_nLastTask.load() == index)
            return lane.get();
    return nullptr;
}

RunCounters CParallelBatch::Counters() const
{
    if (m_countersForTest)
        return m_countersForTest();
    RunCounters counters;
    counters.overallTotal = m_nOverallTotal;
    counters.batchStartTick = m_nBatchStartTick.load();
    for (const auto& lane : m_lanes)
    {
        counters.overallDone += lane->Run().m_run.overallDone.load();
        counters.overallSeconds += lane->Run().m_run.overallSeconds.load();
    }
    // The task shown: the first unfinished one, or once all have ended, the last one.
    counters.task = std::min(m_ordered.FirstUnfinished(), m_nLastTaken.load());
    const Lane* lane = LaneOfTask(counters.task);
    if (lane)
    {
        const ConversionRunState& state = lane->Run().m_run;
        counters.currentDone = state.currentDone.load();
        counters.currentSeconds = state.currentSeconds.load();
        counters.taskStartTick = state.taskStartTick.load();
        counters.timesSet =
            m_bBatchStarted.load() && state.timesSet.load(std::memory_order_acquire);
    }
    return counters;
}

void CParallelBatch::LaneProgress(const Lane& lane, float currentPercent, bool wait)
{
    // Only the task whose lines show as they happen shows its progress: the others' would
    // make the panels jump between files.
    if (lane.m_nTask.load() != m_ordered.FirstUnfinished())
        return;
    uint64_t done = 0;
    for (const auto& each : m_lanes)
        done += each->Run().m_run.overallDone.load();
    // Nothing to do counts as all done, as the encoder reports a task.
    const float overall = m_nOverallTotal == 0
                              ? 100.0f
                              : static_cast<float>(static_cast<double>(done) * 100.0 /
                                                   static_cast<double>(m_nOverallTotal));
    m_output.Progress(currentPercent, overall, wait);
}

bool CParallelBatch::Start(unsigned startDelayMs)
{
    InitAudioProcessing();
    // Without a bit rate the encoder would refuse every task; nothing is started.
    if (m_settings.bitRateKbps <= 0)
        return false;
    MakeLanes();
    m_bRunning.store(true);
    if (!m_batchThread.Create(
            [this, startDelayMs]
            {
                // The delay lets a window appear before the first line; it ends early when the
                // run is stopped meanwhile (the window closed at once).
                constexpr unsigned slice = 10;
                for (unsigned waited = 0; waited < startDelayMs && !m_bCancelled.load();
                     waited += slice)
                    platform::SleepMs(std::min(slice, startDelayMs - waited));
                Run();
                return 0;
            }))
    {
        m_bRunning.store(false);
        return false;
    }
    m_batchThread.Resume();
    return true;
}

bool CParallelBatch::Wait(unsigned timeoutMs)
{
    return m_batchThread.Wait(timeoutMs);
}

bool CParallelBatch::Run()
{
    InitAudioProcessing();
    MakeLanes();
    m_bRunning.store(true);
    // A cancel that came first wins (it stores false after its flag).
    if (m_bCancelled.load())
        m_bRunning.store(false);
    const uint32_t startTick = platform::GetTickCount32();
    m_nBatchStartTick.store(startTick);
    m_bBatchStarted.store(true);

    // Every lane on a worker thread of the platform's, which sets each thread up alike. A lane
    // whose thread cannot start is left out (its tasks go to the others); when none can, the
    // calling thread converts on the first.
    size_t started = 0;
    for (const auto& lane : m_lanes)
        if (lane->m_thread.Create([this, &lane] { return RunLane(*lane); }))
        {
            lane->m_thread.Resume();
            ++started;
        }
    if (started == 0)
        RunLane(*m_lanes[0]);
    for (const auto& lane : m_lanes)
        lane->m_thread.Join();
    // Every task handed out has reported its end; this only matters if one could not.
    m_ordered.Flush();

    const bool stopped = m_bCancelled.load() ||
                         (m_policy == FailurePolicy::StopAtFirstFailure && m_nFailed.load() > 0);
    bool finished = false;
    if (!stopped)
    {
        if (m_tasks.size() > 1)
        {
            float seconds = 0;
            for (const auto& lane : m_lanes)
                seconds += lane->Run().m_run.overallSeconds.load();
            LogTotals(m_output, startTick, seconds);
        }
        finished = m_nConverted.load() == static_cast<int>(m_tasks.size());
        if (finished)
        {
            m_bFinished.store(true);
            m_output.RunFinished();
        }
    }
    m_bRunning.store(false, std::memory_order_release);
    return finished;
}
