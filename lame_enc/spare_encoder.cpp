#include "lame_enc/spare_encoder.h"

#include <algorithm>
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
    for (lame_global_struct* encoder : state.ready)
        m_close(encoder);
}

lame_global_struct* CSpareEncoder::Take(const BE_CONFIG& config, BE_ERR* error)
{
    State& state = *m_pState;
    {
        std::unique_lock lock(state.mutex);
        for (;;)
        {
            if (!SameRecord(state.readyFor, config))
                break;
            if (!state.ready.empty())
            {
                lame_global_struct* encoder = state.ready.back();
                state.ready.pop_back();
                *error = BE_ERR_SUCCESSFUL;
                return encoder;
            }
            // One on its way is nearer than one set up from the start here.
            if (!state.busy)
                break;
            state.changed.wait(lock);
        }
    }
    return m_setUp(config, error);
}

void CSpareEncoder::Prepare(const BE_CONFIG& config, size_t count)
{
    State& state = *m_pState;
    std::vector<lame_global_struct*> dropped;
    {
        std::lock_guard lock(state.mutex);
        if (state.stopping)
            return;
        if (!SameRecord(state.readyFor, config))
        {
            dropped.swap(state.ready);
            state.readyFor = config;
        }
        state.wanted = std::min(count, kMaxSpares);
        if (state.ready.size() + (state.busy ? 1 : 0) < state.wanted)
        {
            if (!state.threadRunning)
            {
                // Without a thread there is just no spare: every open sets up its own.
                if (pthread_create(&state.thread, nullptr, &CSpareEncoder::ThreadMain, this) != 0)
                    state.wanted = 0;
                else
                    state.threadRunning = true;
            }
            state.changed.notify_all();
        }
    }
    for (lame_global_struct* encoder : dropped)
        m_close(encoder);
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
        state.changed.wait(lock,
                           [&] { return state.stopping || state.ready.size() < state.wanted; });
        if (state.stopping)
            return;
        const BE_CONFIG config = state.readyFor;
        state.busy = true;
        lock.unlock();
        BE_ERR error = BE_ERR_SUCCESSFUL;
        lame_global_struct* encoder = m_setUp(config, &error);
        lock.lock();
        state.busy = false;
        // Settings that changed meanwhile make this one useless; a failed set-up is not retried
        // until the next open asks again.
        if (encoder && SameRecord(state.readyFor, config) && !state.stopping)
            state.ready.push_back(encoder);
        else if (encoder)
            m_close(encoder);
        if (!encoder)
            state.wanted = 0;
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
    // Spares finished before the fork are whole in the child too; one halfway set up is not.
    m_pState->ready = old->ready;
    m_pState->readyFor = old->readyFor;
}

} // namespace lame_enc
