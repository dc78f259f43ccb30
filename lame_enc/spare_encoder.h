// Encoders set up ahead of need. A batch opens one encoder per file, nearly always with the same
// settings, and LAME's set-up of each (its tables and psychoacoustic model) takes about as long
// as encoding a fifth of a second of audio. So after an encoder is handed out, another one with
// the same settings is set up on a thread of its own, and the next open with those settings takes
// it at once. Several files converted at once each want their next encoder at about the same
// time, so as many spares are kept as streams are open. A spare is exactly what the open would
// have set up, so no output byte changes.
#pragma once

#include "lame_enc/lame_enc.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <vector>

struct lame_global_struct;

namespace lame_enc
{

// Sets up an encoder for a record; null (with the reason in error) when it cannot. Called on
// any thread.
using SetUpEncoderFn = lame_global_struct* (*)(const BE_CONFIG& config, BE_ERR* error);
// Ends an encoder that was never handed out.
using CloseEncoderFn = void (*)(lame_global_struct* encoder);

class CSpareEncoder
{
public:
    CSpareEncoder(SetUpEncoderFn setUp, CloseEncoderFn close);
    // Ends the thread and closes an unused spare (the library is unloaded, or the process ends).
    ~CSpareEncoder();
    CSpareEncoder(const CSpareEncoder&) = delete;
    CSpareEncoder& operator=(const CSpareEncoder&) = delete;

    // The spare when it was set up for the same record (waiting for one being set up for it),
    // else an encoder set up on the calling thread (null with the reason in error when it fails).
    lame_global_struct* Take(const BE_CONFIG& config, BE_ERR* error);
    // Has spares set up for config until count of them are there or on their way. Spares for
    // other settings are dropped: the newest settings win.
    void Prepare(const BE_CONFIG& config, size_t count);

    // The most spares kept: each holds several hundred kilobytes inside LAME.
    static constexpr size_t kMaxSpares = 16;

    // Around fork(): no set-up is halfway through in the child, which has no spare thread.
    void BeforeFork();
    void AfterForkInParent();
    void AfterForkInChild();

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool threadRunning = false;
        bool stopping = false;
        size_t wanted = 0;                      // spares to keep for readyFor
        bool busy = false;                      // the thread is setting up one for readyFor
        std::vector<lame_global_struct*> ready; // set up for readyFor, not handed out yet
        BE_CONFIG readyFor{};
        pthread_t thread{};
    };

    static void* ThreadMain(void* self);
    void Loop();

    SetUpEncoderFn m_setUp;
    CloseEncoderFn m_close;
    std::unique_ptr<State> m_pState;
    State* m_pLeftBehind = nullptr; // a forked child's copy of the parent's state, never used
};

} // namespace lame_enc
