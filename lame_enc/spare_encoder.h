// Encoders set up ahead of need. A batch opens one encoder per file, nearly always with the same
// settings, and LAME's set-up of each (its tables and psychoacoustic model) takes about as long
// as encoding a fifth of a second of audio. So after an encoder is handed out, another one with
// the same settings is set up on a thread of its own, and the next open with those settings takes
// it at once. A spare is exactly what the open would have set up, so no output byte changes.
#pragma once

#include "lame_enc/lame_enc.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <pthread.h>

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
    // Has a spare set up for config, unless one is there or on its way already.
    void Prepare(const BE_CONFIG& config);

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
        bool hasRequest = false; // request waits for the thread
        BE_CONFIG request{};
        bool busy = false; // the thread is setting up for busyFor
        BE_CONFIG busyFor{};
        lame_global_struct* ready = nullptr; // set up for readyFor, not handed out yet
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
