#include "platform/worker_thread.h"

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

    // Runs job on an idle thread, else on a new one; false when the system refuses a thread.
    bool Run(std::function<void()> job)
    {
        std::shared_ptr<Worker> worker;
        {
            std::lock_guard lock(m_mutex);
            if (!m_idle.empty())
            {
                worker = std::move(m_idle.back());
                m_idle.pop_back();
            }
        }
        if (!worker)
        {
            worker = std::make_shared<Worker>();
            try
            {
                std::thread([this, worker] { Loop(worker); }).detach();
            }
            catch (const std::system_error&)
            {
                return false;
            }
        }
        std::lock_guard lock(worker->mutex);
        worker->job = std::move(job);
        worker->changed.notify_one();
        return true;
    }

private:
    struct Worker
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::function<void()> job; // under mutex
    };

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
                worker->changed.wait_for(lock, IdleLife, [&] { return bool(worker->job); });
                job = std::move(worker->job);
                worker->job = nullptr;
            }
            if (!job)
            {
                // Idle too long: leave, unless Run took this thread meanwhile.
                std::lock_guard lock(m_mutex);
                const auto self = std::find(m_idle.begin(), m_idle.end(), worker);
                if (self != m_idle.end())
                {
                    m_idle.erase(self);
                    return;
                }
                continue;
            }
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
    bool cancelled = false; // released before it was ever resumed: the body never runs
    int exitCode = -1;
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
    // The job shares the state, so the state lasts until the thread has let go of it.
    const bool started = ThreadPool::Get().Run(
        [state, body = std::move(body)]() mutable
        {
            {
                std::unique_lock lock(state->mutex);
                state->changed.wait(lock, [&] { return state->resumed; });
            }
            int code = -1;
            try
            {
                if (!state->cancelled)
                    code = body();
            }
            catch (...)
            {
                // Thread bodies report their own errors; nothing may escape a thread.
            }
            body = nullptr; // what the body captured goes before anyone is told it ended
            std::lock_guard lock(state->mutex);
            state->exitCode = code;
            state->finished = true;
            state->changed.notify_all();
        });
    if (!started)
        return false;
    std::lock_guard lock(m_mutex);
    m_pState = std::move(state);
    return true;
}

void CWorkerThread::Resume()
{
    auto state = CurrentState();
    if (!state)
        return;
    std::lock_guard lock(state->mutex);
    state->resumed = true;
    state->changed.notify_all();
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
    {
        std::lock_guard lock(state->mutex);
        // A thread that was never resumed ends without running its body.
        if (!state->resumed)
        {
            state->cancelled = true;
            state->resumed = true;
            state->changed.notify_all();
        }
    }
    {
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return state->finished; });
    }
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
