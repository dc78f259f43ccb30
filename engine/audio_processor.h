// The processing stage: a libsox effects chain from the run's decoded ring to its processed ring
// that converts channels and sampling frequency and band-limits the signal.
#pragma once

#include "engine/conversion_run.h"

#include <cstdint>
#include <functional>
#include <sox.h>
#include <string>
#include <vector>

// Initialises libsox once per process. Must run before the first chain: without it the "rate"
// effect aborts the process, and chains built on several threads at once corrupt the heap (see
// the definition). libsox is never shut down, since a chain may still run.
void InitAudioProcessing();

// libsox's messages: level 1 failure, 2 warning, 3 and up information and debugging; origin is
// the effect (or libsox part) that speaks, without folder or extension (libsox keeps it in one
// process-wide variable, so with chains on several threads it may name another chain's effect);
// text is formatted. source and chain tell the task whose chain speaks: its source file and a
// number unique to that chain's run (source empty and chain 0 outside a task). Called on the
// thread whose chain speaks.
struct AudioMessage
{
    unsigned level = 0;
    std::string origin;
    std::string text;
    std::string source;
    uint64_t chain = 0;
};
using AudioMessageSink = std::function<void(const AudioMessage& message)>;

// Sends libsox's messages to sink from now on. Without a sink they go to standard error as
// libsox prints them (failures and warnings). Set it before a run starts, not during one.
void SetAudioMessageSink(AudioMessageSink sink);

// What the chain's own two ends work on; their effects' private data holds a pointer to it.
struct ChainEnds
{
    CConversionRun* run = nullptr;
    CConversionTask* task = nullptr;
};

// A task's processing chain, built by the runner before it starts the stage. Deletes the chain.
class CProcessingChain
{
public:
    CProcessingChain(CConversionRun& run, CConversionTask& task);
    ~CProcessingChain();
    CProcessingChain(const CProcessingChain&) = delete;
    CProcessingChain& operator=(const CProcessingChain&) = delete;

    // Builds the chain; false when libsox could not.
    bool Build();
    // The stage's thread body: runs the chain until its input ends or the run stops, then
    // clears the task's processorBusy (which the runner set before it started the stage, so
    // that the encoder never takes a stage not yet running for one that has ended). Returns 0.
    int Process();

private:
    CConversionRun& m_run;
    CConversionTask& m_task;
    ChainEnds m_ends;
    uint64_t m_nChain; // names the chain in libsox's messages, on whichever thread they come
    sox_effects_chain_t* m_pChain = nullptr;
};

// Builds the chain input, [channels], [rate], lowpass, highpass, output for a task. The names
// of the effects that libsox accepted are appended to accepted when it is given. The caller
// deletes the chain with sox_delete_effects_chain.
sox_effects_chain_t* BuildProcessingChain(const CConversionTask& task, ChainEnds* ends,
                                          std::vector<std::string>* accepted = nullptr);

// The chain's own two ends.
int InputDrain(sox_effect_t* effect, sox_sample_t* samples, size_t* count);
int OutputFlow(sox_effect_t* effect, const sox_sample_t* in, sox_sample_t* out, size_t* inCount,
               size_t* outCount);
