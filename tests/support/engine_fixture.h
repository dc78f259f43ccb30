// Shared helpers for engine tests: a temporary folder, WAV fixtures written with libsndfile,
// a recorded run of the engine, and decoding of its MP3 output.
#pragma once

#include "app/audio_file.h"
#include "app/task_builder.h"
#include "engine/parallel_batch.h"
#include "settings/app_settings.h"
#include "tests/support/file_bytes.h"
#include "tests/support/recording_output.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testing_support
{

struct WavSpec
{
    int rate = 44100;
    int channels = 2;
    int format = 0; // SF_FORMAT_WAV | subformat; 0 means 16-bit PCM
    double seconds = 1.0;
    double amplitude = 0.5; // peak of the generated tones (float files may exceed 1.0)
};

// Writes a WAV of tones (a different frequency per channel) and returns its frame count.
int64_t WriteWav(const std::string& path, const WavSpec& spec);
// Writes the given interleaved samples (as ints through sf_writef_int) in a 16-bit WAV file.
void WriteWavInt16(const std::string& path, int rate, int channels,
                   const std::vector<int16_t>& samples);
// Writes interleaved floats in a 32-bit float WAV file.
void WriteWavFloat(const std::string& path, int rate, int channels,
                   const std::vector<float>& samples);

// A source of each format the program reads, for tables of cases: libsndfile writes it with
// WriteWav (tones of `seconds`); the names' extensions come in mixed case and their stems differ.
struct FormatSource
{
    const char* name;
    int format; // libsndfile major format | subformat
    int rate;
    int channels;
    const char* typeText; // the file list's Type column
};
inline constexpr double FormatSourceSeconds = 1.25;
const std::vector<FormatSource>& FormatSources();
// Writes FormatSources() into folder (ending without "/").
void WriteFormatSources(const std::string& folder);

struct DecodedInfo
{
    bool ok = false;
    int rate = 0;
    int channels = 0;
    int64_t frames = 0;
    double Seconds() const { return rate ? static_cast<double>(frames) / rate : 0.0; }
};
// Opens a file (an MP3 too) with libsndfile and reads all of it.
DecodedInfo Decode(const std::string& path);
// True when the first MP3 frame of the file (after an ID3v2 tag it starts with) is an
// information frame ("Info" or "Xing").
bool HasInfoTag(const std::string& path);

// Probes a file and builds its task with the given settings, as the convert command does.
CConversionTask TaskFor(const std::string& path, const AppSettingsRecord& settings);

// One run of the engine (one job, so one file after the other) against a recording output, at
// the bit rate and output folder of the settings given.
class EngineRun
{
public:
    explicit EngineRun(const AppSettingsRecord& settings = {});
    ~EngineRun();

    void Add(CConversionTask task);
    // The runner's bound on each stage thread (10 s unless set).
    void SetStageWait(unsigned ms) { m_run.Settings().stageWaitMs = ms; }
    // The encoder library the run loads (the program's unless set).
    void SetEncoderLibrary(const std::string& name) { m_run.Settings().encoderLibrary = name; }
    // Called on a stage's thread at each of its steps (see CConversionRun::m_stageStepHook).
    void SetStageStepHook(std::function<void(StageStep)> hook)
    {
        m_run.SetStageStepHook(std::move(hook));
    }
    // Starts the run (no start delay) and returns at once.
    void Start();
    // Waits for the run to end, at most timeoutMs; true when it ended.
    bool Wait(unsigned timeoutMs = 120000);
    // Start + Wait.
    bool Run();
    // What the window's Cancel does.
    void Cancel() { m_run.Cancel(); }

    CRecordingOutput& Output() { return m_output; }
    CParallelBatch& Batch() { return m_run; }
    // The state of the run's one lane.
    ConversionRunState& State() { return m_run.LaneState(0); }
    std::vector<std::string> LogTexts() const;
    bool Finished() const { return m_output.Count(CRecordingOutput::Record::Finished) == 1; }

private:
    CRecordingOutput m_output;
    CParallelBatch m_run;
};

} // namespace testing_support
