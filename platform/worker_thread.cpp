#include "platform/worker_thread.h"

#include "platform/vector_state.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <vector>

namespace platform
{

namespace
{
// Idle threads kept for the next worker. A batch starts two workers for every file; creating and
// ending a thread each time (its stack, the system's bookkeeping, the memory pools a new thread
// sets up) cost about a tenth of a millisecond per file. A thread left idle ends after a while,
// and at most a few wait at once.
class ThreadPool
{
public:
    static ThreadPool& Get()
    {
        static std::once_flag once;
        std::call_once(once,
                       []
                       {
                           // Never destroyed: idle threads may still wait on it at exit.
                           s_pPool.store(new ThreadPool);
                           pthread_atfork(nullptr, nullptr, AfterForkInChild);
                       });
        return *s_pPool.load();
    }

    struct Worker;

    // An idle thread, else a new one, kept for one job; null when the system refuses a thread.
    std::shared_ptr<Worker> Reserve()
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_idle.empty())
            {
                std::shared_ptr<Worker> worker = std::move(m_idle.back());
                m_idle.pop_back();
                return worker;
            }
        }
        auto worker = std::make_shared<Worker>();
        try
        {
            std::thread([this, worker] { Loop(worker); }).detach();
        }
        catch (const std::system_error&)
        {
            return nullptr;
        }
        return worker;
    }

    // Runs job on a reserved thread.
    static void Start(Worker& worker, std::function<void()> job)
    {
        std::lock_guard lock(worker.mutex);
        worker.job = std::move(job);
        worker.changed.notify_one();
    }

    // A reserved thread that is not needed after all.
    void Return(const std::shared_ptr<Worker>& worker)
    {
        std::lock_guard lock(m_mutex);
        if (m_idle.size() < MaxIdle)
            m_idle.push_back(worker);
        else
        {
            std::lock_guard workerLock(worker->mutex);
            worker->leave = true;
            worker->changed.notify_one();
        }
    }

    struct Worker
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::function<void()> job; // under mutex
        bool leave = false;        // under mutex
    };

private:
    static constexpr size_t MaxIdle = 16;
    static constexpr auto IdleLife = std::chrono::seconds(5);

    // After fork() only the calling thread exists in the child: the parent's idle threads are
    // not there, so the child starts a pool of its own (the parent's may hold a locked mutex).
    static void AfterForkInChild() { s_pPool.store(new ThreadPool); }
    static inline std::atomic<ThreadPool*> s_pPool{nullptr};

    void Loop(const std::shared_ptr<Worker>& worker)
    {
        for (;;)
        {
            std::function<void()> job;
            {
                std::unique_lock lock(worker->mutex);
                worker->changed.wait_for(lock, IdleLife,
                                         [&] { return bool(worker->job) || worker->leave; });
                if (worker->leave)
                    return;
                job = std::move(worker->job);
                worker->job = nullptr;
            }
            if (!job)
            {
                // Idle too long: leave, unless it was reserved meanwhile.
                std::lock_guard lock(m_mutex);
                const auto self = std::find(m_idle.begin(), m_idle.end(), worker);
                if (self != m_idle.end())
                {
                    m_idle.erase(self);
                    return;
                }
                continue;
            }
            // Whoever created this thread, or the last job, may have left the vector unit in a
            // state that slows every job down.
            ClearUpperVectorState();
            job();
            job = nullptr; // what the job holds goes before the thread waits again
            std::lock_guard lock(m_mutex);
            if (m_idle.size() >= MaxIdle)
                return;
            m_idle.push_back(worker);
        }
    }

    std::mutex m_mutex;
    std::vector<std::shared_ptr<Worker>> m_idle; // under m_mutex
};
} // namespace

struct CWorkerThread::State
{
    std::mutex mutex;
    std::condition_variable changed;
    bool resumed = false;
    bool finished = false;
    int exitCode = -1;
    // The thread kept for the body, and the body, until Resume() hands it over (or Join() gives
    // the thread back unused).
    std::shared_ptr<ThreadPool::Worker> worker;
    std::function<int()> body;
};

CWorkerThread::~CWorkerThread()
{
    Release();
}

std::shared_ptr<CWorkerThread::State> CWorkerThread::CurrentState() const
{
    std::lock_guard lock(m_mutex);
    return m_pState;
}

bool CWorkerThread::Create(std::function<int()> body)
{
    Release();
    auto state = std::make_shared<State>();
    // The thread is taken now, so that Create() is where a refusal shows; it is woken only by
    // Resume().
    state->worker = ThreadPool::Get().Reserve();
    if (!state->worker)
        return false;
    state->body = std::move(body);
    std::lock_guard lock(m_mutex);
    m_pState = std::move(state);
    return true;
}

void CWorkerThread::Resume()
{
    auto state = CurrentState();
    if (!state)
        return;
    std::shared_ptr<ThreadPool::Worker> worker;
    std::function<int()> body;
    {
        std::lock_guard lock(state->mutex);
        if (state->resumed)
            return;
        state->resumed = true;
        worker = std::move(state->worker);
        body = std::move(state->body);
    }
    // The job shares the state, so the state lasts until the thread has let go of it.
    ThreadPool::Start(*worker,
                      [state, body = std::move(body)]() mutable
                      {
                          int code = -1;
                          try
                          {
                              code = body();
                          }
                          catch (...)
                          {
                              // Thread bodies report their own errors; nothing may escape a
                              // thread.
                          }
                          body = nullptr; // what the body captured goes before the end is told
                          std::lock_guard lock(state->mutex);
                          state->exitCode = code;
                          state->finished = true;
                          state->changed.notify_all();
                      });
}

bool CWorkerThread::IsCreated() const
{
    return CurrentState() != nullptr;
}

bool CWorkerThread::Wait(unsigned timeoutMs)
{
    auto state = CurrentState();
    if (!state)
        return true;
    std::unique_lock lock(state->mutex);
    return state->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return state->finished; });
}

void CWorkerThread::Join()
{
    auto state = CurrentState();
    if (!state)
        return;
    std::shared_ptr<ThreadPool::Worker> unused;
    {
        std::unique_lock lock(state->mutex);
        // A thread that was never resumed ends without running its body.
        if (!state->resumed)
        {
            state->resumed = true;
            state->finished = true;
            unused = std::move(state->worker);
            state->body = nullptr;
            state->changed.notify_all();
        }
        state->changed.wait(lock, [&] { return state->finished; });
    }
    if (unused)
        ThreadPool::Get().Return(unused);
}

void CWorkerThread::Release()
{
    Join();
    std::lock_guard lock(m_mutex);
    m_pState.reset();
}

int CWorkerThread::ExitCode() const
{
    auto state = CurrentState();
    if (!state)
        return -1;
    std::lock_guard lock(state->mutex);
    return state->exitCode;
}

void SleepMs(unsigned ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace platform
