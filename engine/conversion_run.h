// One lane of a conversion run: the pipeline that converts one task after another, with its
// state, its two rings, what it reads (bit rate, output folder, the stages' bound) and the output
// it reports to. Everything a lane touches is its own, so several convert side by side; the run
// (CParallelBatch) owns its lanes and hands them their tasks.
#pragma once

#include "engine/conversion_output.h"
#include "engine/conversion_task.h"
#include "engine/ring_buffer.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct AppSettingsRecord;
class CDestinationNames;

// What a run reads besides its tasks, fixed before it starts.
struct RunSettings
{
    int bitRateKbps = 0;                // the encoder's constant bit rate
    std::string outputFolder;           // the folder the run writes below, normally ending in "/"
    unsigned stageWaitMs = StageWaitMs; // the runner's bound on each stage thread
    // The encoder library's file name (see EncoderLibraryCandidates); empty for the program's.
    std::string encoderLibrary;
    // The source's tags go into each finished MP3 (a source without tags changes nothing).
    bool copyTags = false;
};

// The run settings the user's settings give.
RunSettings RunSettingsOf(const AppSettingsRecord& settings);

// The points at which a stage reports its progress, for the run's step hook.
enum class StageStep
{
    Processing,     // the processing stage consumed or wrote samples
    Encoding,       // the encoder consumed samples
    EncoderWriting, // the encoder is inside a blocking write (encoderWriting is true)
};

class CConversionRun
{
public:
    CConversionRun(IConversionOutput& output, RunSettings settings);
    CConversionRun(const CConversionRun&) = delete;
    CConversionRun& operator=(const CConversionRun&) = delete;

    IConversionOutput& Output() { return m_output; }
    // A line of the run's log; an error line is also kept as the run's last error.
    void Log(int level, const std::string& text);
    // The last error line logged through Log since ForgetLastError.
    std::string LastError() const;
    void ForgetLastError();

    SampleRing& DecodedRing() { return *m_pDecoded; }     // reader -> processing stage
    SampleRing& ProcessedRing() { return *m_pProcessed; } // processing stage -> encoder

    ConversionRunState m_run;
    RunSettings m_settings;
    // Set where runs convert side by side: each task's destination name was reserved there
    // before the task reached this run, and a name taken late is replaced through it too.
    CDestinationNames* m_pNames = nullptr;
    // For tests: called on a stage's thread at each of its steps (after its progress counter was
    // bumped). Set before the run starts; a hook that waits must return once the run is stopped.
    std::function<void(StageStep)> m_stageStepHook;
    // Called on the run's batch thread when a task's reading and processing stages have ended
    // and only its encoder may still run. Lets a job begin reading its next file while this
    // one's encoder drains.
    std::function<void()> m_processingEnded;
    // Called on the run's batch thread once a task has begun: its destination prepared and its
    // source checked, or either failed. Lets the batch hand out the next task only then.
    std::function<void()> m_taskBegun;

private:
    IConversionOutput& m_output;
    std::unique_ptr<SampleRing> m_pDecoded;
    std::unique_ptr<SampleRing> m_pProcessed;
    mutable std::mutex m_errorMutex; // the stages log from their own threads
    std::string m_strLastError;
};
