#include "lame_enc/spare_encoder.h"

#include <cstring>

namespace lame_enc
{

namespace
{
// Records are compared whole: callers clear them before filling them in, as the engine does, so
// their padding is the same too. A record that differs only in padding just misses the spare.
bool SameRecord(const BE_CONFIG& a, const BE_CONFIG& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

CSpareEncoder::CSpareEncoder(SetUpEncoderFn setUp, CloseEncoderFn close)
    : m_setUp(setUp), m_close(close), m_pState(std::make_unique<State>())
{
}

CSpareEncoder::~CSpareEncoder()
{
    State& state = *m_pState;
    bool join = false;
    {
        std::lock_guard lock(state.mutex);
        state.stopping = true;
        join = state.threadRunning;
        state.changed.notify_all();
    }
    if (join)
        pthread_join(state.thread, nullptr);
    if (state.ready)
        m_close(state.ready);
}

lame_global_struct* CSpareEncoder::Take(const BE_CONFIG& config, BE_ERR* error)
{
    State& state = *m_pState;
    {
        std::unique_lock lock(state.mutex);
        for (;;)
        {
            if (state.ready && SameRecord(state.readyFor, config))
            {
                lame_global_struct* encoder = state.ready;
                state.ready = nullptr;
                *error = BE_ERR_SUCCESSFUL;
                return encoder;
            }
            if (!(state.busy && SameRecord(state.busyFor, config)))
                break;
            state.changed.wait(lock);
        }
        // About to set up this very record here: the thread need not.
        if (state.hasRequest && SameRecord(state.request, config))
            state.hasRequest = false;
    }
    return m_setUp(config, error);
}

void CSpareEncoder::Prepare(const BE_CONFIG& config)
{
    State& state = *m_pState;
    std::lock_guard lock(state.mutex);
    if (state.stopping || (state.ready && SameRecord(state.readyFor, config)) ||
        (state.busy && SameRecord(state.busyFor, config)))
        return;
    state.request = config;
    state.hasRequest = true;
    if (!state.threadRunning)
    {
        // Without a thread there is just no spare: every open sets up its own.
        if (pthread_create(&state.thread, nullptr, &CSpareEncoder::ThreadMain, this) != 0)
        {
            state.hasRequest = false;
            return;
        }
        state.threadRunning = true;
    }
    state.changed.notify_all();
}

void* CSpareEncoder::ThreadMain(void* self)
{
    static_cast<CSpareEncoder*>(self)->Loop();
    return nullptr;
}

void CSpareEncoder::Loop()
{
    State& state = *m_pState;
    std::unique_lock lock(state.mutex);
    for (;;)
    {
        state.changed.wait(lock, [&] { return state.stopping || state.hasRequest; });
        if (state.stopping)
            return;
        const BE_CONFIG config = state.request;
        state.hasRequest = false;
        state.busy = true;
        state.busyFor = config;
        lock.unlock();
        BE_ERR error = BE_ERR_SUCCESSFUL;
        lame_global_struct* encoder = m_setUp(config, &error);
        lock.lock();
        state.busy = false;
        // The newest settings win: a spare for others is unlikely to be asked for again.
        if (state.ready)
            m_close(state.ready);
        state.ready = encoder;
        state.readyFor = config;
        state.changed.notify_all();
    }
}

void CSpareEncoder::BeforeFork()
{
    m_pState->mutex.lock();
}

void CSpareEncoder::AfterForkInParent()
{
    m_pState->mutex.unlock();
}

void CSpareEncoder::AfterForkInChild()
{
    // Only the forking thread lives on in the child; the old state keeps the locked mutex and
    // a condition variable other threads waited on, so it is left behind and a fresh one taken.
    State* old = m_pState.release();
    m_pLeftBehind = old;
    m_pState = std::make_unique<State>();
    if (!old->busy)
    {
        m_pState->ready = old->ready;
        m_pState->readyFor = old->readyFor;
    }
}

} // namespace lame_enc
