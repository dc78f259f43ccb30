// The task record of one WAV-to-MP3 job and the shared state of one conversion run.
#pragma once

#include "platform/wakeup.h"
#include "platform/worker_thread.h"

#include <atomic>
#include <cstdint>
#include <string>

// An atomic flag that can be copied with its record (copying loads the value).
struct CopyableFlag
{
    std::atomic<bool> value{false};

    CopyableFlag() = default;
    CopyableFlag(const CopyableFlag& other) : value(other.value.load()) {}
    CopyableFlag& operator=(const CopyableFlag& other)
    {
        value.store(other.value.load());
        return *this;
    }
};

// How long the stages of a task may go without progress (no samples consumed or written by
// any of them, the run not paused, no write in flight and no message box waiting for the user)
// before the runner stops them, unless a run says otherwise. A stage that keeps moving is waited
// for however slowly it moves.
inline constexpr unsigned StageWaitMs = 10000;

// A file as the file system knows it (device and inode), so that a path can be checked to still
// lead to the very file that was created there.
struct FileIdentity
{
    bool known = false;
    uint64_t device = 0;
    uint64_t inode = 0;
};
// The identity of an open file; unknown when it cannot be had.
FileIdentity IdentityOfOpenFile(int fd);
// True when path (not followed if it is a link) is the regular file of that identity.
bool IsFileAt(const std::string& path, const FileIdentity& identity);

// The engine's one source type: WAV and every other format libsndfile reads, all read the same
// way (the file list tells the formats apart; the engine need not).
inline constexpr int32_t FileTypeWav = 1;
inline constexpr int32_t FileTypeMp3 = 2;

class CConversionTask
{
public:
    std::string source;      // full path of the audio file
    int32_t sourceType = -1; // FileTypeWav is the only type that is read
    uint32_t sourceRate = 0xFFFFFFFF;
    uint32_t sourceChannels = 0xFFFFFFFF;
    std::string destination; // full path of the MP3 file; may become a unique variant
    int32_t destType = -1;   // FileTypeMp3 is the only type that is encoded
    uint32_t destRate = 0xFFFFFFFF;
    uint32_t destChannels = 0xFFFFFFFF;
    uint64_t destSamples = 0; // expected output samples over all channels (an estimate)
    double rateRatio = 0;
    // Set by the runner before the stage starts; cleared by the batch thread once the reading
    // step has ended and by the processing thread once its chain has ended.
    CopyableFlag readerBusy;
    CopyableFlag processorBusy;
    // The file the encoder created at destination: set by the encoder thread when it created it,
    // read by the runner once the encoder thread has ended.
    FileIdentity createdFile;
    // Why the source's tags are not in the MP3 (empty when they are, or when it has none): set
    // by the encoder thread before it writes the file, read by the runner once it has ended.
    std::string tagsNotCopied;

    // Flags whose writer has finished are stored with release order after its last samples;
    // loads use acquire so that a consumer seeing false also sees those samples.
    static bool Get(const CopyableFlag& f) { return f.value.load(std::memory_order_acquire); }
    static void Set(CopyableFlag& f, bool v) { f.value.store(v, std::memory_order_release); }
};

// (destRate x destChannels) / (sourceRate x sourceChannels); the numerator is a 32-bit product.
double ComputeRateRatio(uint32_t destRate, uint32_t destChannels, uint32_t sourceRate,
                        uint32_t sourceChannels);
// ratio x totalSamples truncated, then lowered to a multiple of destChannels.
uint64_t ComputeDestSamples(double rateRatio, uint64_t totalSamples, uint32_t destChannels);

// The state of one lane of a run (one task's pipeline at a time), shared by whoever observes
// the run and the pipeline threads. No locks: flags and counters are atomics, each counter has
// one writer.
struct ConversionRunState
{
    std::atomic<bool> running{false};
    std::atomic<bool> paused{false};
    std::atomic<uint64_t> overallDone{0}; // encoder: over every task of the lane
    std::atomic<uint64_t> currentDone{0}; // encoder; reset by the runner between tasks
    std::atomic<float> overallSeconds{0}; // encoder
    std::atomic<float> currentSeconds{0}; // encoder; reset by the runner between tasks
    platform::CWorkerThread encoderThread;
    platform::CWorkerThread processorThread;
    std::atomic<uint32_t> taskStartTick{0};
    // Rung when samples reach a ring and when a producing stage finishes, so that a stage waiting
    // for samples goes on at once instead of at its next look.
    platform::CWakeup samplesReady;
    // Set by the runner once taskStartTick holds the task's own time (before, it holds nothing
    // to measure from).
    std::atomic<bool> timesSet{false};
    // Progress of the stages, watched by the runner's bound: each stage bumps its own counter
    // whenever it consumes or writes samples (one writer each; never reset, only changes count).
    std::atomic<uint64_t> processorProgress{0}; // processing thread
    std::atomic<uint64_t> encoderProgress{0};   // encoder thread; also around each blocking write
    // True while the encoder is inside a call that waits for the disk (creating, writing,
    // closing or tagging its file, or waiting for another job's close and tag to end): the whole
    // pipeline then waits on the disk, and stopping the stage could not end the call anyway, only
    // cut the file short after it. Encoder thread.
    std::atomic<bool> encoderWriting{false};
    // True while a stage waits for the user to answer its message box: the stage is not
    // standing still, and the user may take as long as they like. Encoder thread (the one stage
    // that asks).
    std::atomic<bool> waitingForUser{false};

    bool IsRunning() const { return running.load(std::memory_order_acquire); }
    // Any stage may end the run; it never starts again.
    void Stop() { running.store(false, std::memory_order_release); }
};

// printf-style formatting into a std::string.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
