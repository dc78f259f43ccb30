/*
 * Writes audio fixtures with libsndfile, reads them back, and drives the conversion engine for
 * tests. The writers open through OpenForWrite, which throws on failure, and close the file after
 * one pass; WriteFormatSources feeds the fixed FormatSources table through WriteWav. Decode and
 * HasInfoTag inspect what a run produced, and TaskFor builds a task the way the program does.
 * EngineRun owns a recording output and a batch runner built on it, and it cancels the run on
 * destruction.
 */
#include "tests/support/engine_fixture.h"

#include "engine/batch_runner.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sndfile.h>
#include <stdexcept>

namespace testing_support
{

namespace
{
SNDFILE* OpenForWrite(const std::string& path, int rate, int channels, int format)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    return file;
}
} // namespace

int64_t WriteWav(const std::string& path, const WavSpec& spec)
{
    const int format = spec.format ? spec.format : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* file = OpenForWrite(path, spec.rate, spec.channels, format);
    // Frames are rounded from seconds times rate: 1.25 s at 44100 Hz gives 55125 frames, written
    // as 13 blocks of 4096 and a last block of 1877.
    const int64_t frames = static_cast<int64_t>(std::llround(spec.seconds * spec.rate));
    const int block = 4096;
    std::vector<double> buf(static_cast<size_t>(block) * static_cast<size_t>(spec.channels));
    for (int64_t start = 0; start < frames; start += block)
    {
        const int64_t n = std::min<int64_t>(block, frames - start);
        for (int64_t i = 0; i < n; ++i)
            for (int c = 0; c < spec.channels; ++c)
            {
                const double t = static_cast<double>(start + i) / spec.rate;
                // Samples are interleaved, with channel c of frame i at i * channels + c, and
                // channel c carries a sine of 220 * (c + 1) Hz, so 220 Hz on the first channel and
                // 440 Hz on the second.
                buf[static_cast<size_t>(i * spec.channels + c)] =
                    spec.amplitude * std::sin(2 * M_PI * (220.0 * (c + 1)) * t);
            }
        sf_writef_double(file, buf.data(), n);
    }
    sf_close(file);
    // Returns the computed frame count, not a count reported back by libsndfile.
    return frames;
}

void WriteWavInt16(const std::string& path, int rate, int channels,
                   const std::vector<int16_t>& samples)
{
    SNDFILE* file = OpenForWrite(path, rate, channels, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The frame count is the sample count divided by channels, so samples beyond the last whole
    // frame are not written.
    sf_writef_short(file, samples.data(),
                    static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels)));
    sf_close(file);
}

void WriteWavFloat(const std::string& path, int rate, int channels,
                   const std::vector<float>& samples)
{
    SNDFILE* file = OpenForWrite(path, rate, channels, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Keep values above full scale as they are.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    sf_writef_float(file, samples.data(),
                    static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels)));
    sf_close(file);
}

const std::vector<FormatSource>& FormatSources()
{
    // Built once on the first call; the returned reference stays valid for the rest of the
    // program.
    static const std::vector<FormatSource> sources = {
        {"take.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, "WAV"},
        {"Session.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1, "FLAC"},
        {"drums.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 22050, 2, "AIFF"},
        {"pad.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 32000, 2, "AIFC"},
        {"voice.Ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 16000, 1, "Ogg Vorbis"},
        {"talk.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 24000, 2, "Opus"},
        {"loop.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 8000, 1, "CAF"},
        {"long.W64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 11025, 2, "W64"},
        {"big.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 44100, 2, "RF64"},
        {"old.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, 2, "MP3"},
    };
    return sources;
}

void WriteFormatSources(const std::string& folder)
{
    for (const FormatSource& source : FormatSources())
    {
        WavSpec spec;
        spec.format = source.format;
        spec.rate = source.rate;
        spec.channels = source.channels;
        spec.seconds = FormatSourceSeconds;
        // folder is joined with a single "/", and amplitude stays at the WavSpec default.
        WriteWav(folder + "/" + source.name, spec);
    }
}

DecodedInfo Decode(const std::string& path)
{
    DecodedInfo out;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return out;
    out.rate = info.samplerate;
    out.channels = info.channels;
    // Reads 4096 frames per call until libsndfile returns none, summing the frames actually read;
    // ok is set only once the whole file has been read.
    std::vector<float> buf(4096 * static_cast<size_t>(info.channels));
    sf_count_t n;
    while ((n = sf_readf_float(file, buf.data(), 4096)) > 0)
        out.frames += n;
    sf_close(file);
    out.ok = true;
    return out;
}

bool HasInfoTag(const std::string& path)
{
    const auto all = ReadBytes(path);
    // The first frame follows an ID3v2 tag the file starts with.
    const std::vector<uint8_t> bytes = BytesAfter(all, Id3v2TagSize(all));
    // Needs 200 bytes and a frame sync: 0xFF followed by a byte whose top three bits are set.
    if (bytes.size() < 200 || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0)
        return false;
    // The tag sits after the frame's side information, whose size depends on the version
    // and channel mode; look within the first frame's first 200 bytes.
    for (size_t i = 4; i + 4 <= 200; ++i)
        if ((bytes[i] == 'I' && bytes[i + 1] == 'n' && bytes[i + 2] == 'f' &&
             bytes[i + 3] == 'o') ||
            (bytes[i] == 'X' && bytes[i + 1] == 'i' && bytes[i + 2] == 'n' && bytes[i + 3] == 'g'))
            return true;
    return false;
}

CConversionTask TaskFor(const std::string& path, const AppSettingsRecord& settings)
{
    const std::filesystem::path p(path);
    AudioFileEntry entry;
    ProbeAudioFile(path, p.filename().string(), DefaultFileTypeTable(), entry);
    // After the file is probed against the default type table, the task gets the folder with a
    // trailing slash and the bare file name.
    return BuildConversionTask(p.parent_path().string() + "/", p.filename().string(), entry,
                               settings);
}

// m_output is declared before m_run, so it is already constructed when m_run is built from it.
EngineRun::EngineRun(const AppSettingsRecord& settings) : m_run(m_output, RunSettingsOf(settings))
{
}

EngineRun::~EngineRun()
{
    // Never leave a thread behind, whatever the test did (the run waits for its threads).
    m_run.Cancel();
}

void EngineRun::Add(CConversionTask task)
{
    m_run.AddTask(std::move(task));
}

void EngineRun::Start()
{
    // Start(0) starts with no delay; a false return becomes an exception so that the test fails at
    // once.
    if (!m_run.Start(0))
        throw std::runtime_error("cannot start the batch thread");
}

bool EngineRun::Wait(unsigned timeoutMs)
{
    return m_run.Wait(timeoutMs);
}

bool EngineRun::Run()
{
    Start();
    return Wait();
}

std::vector<std::string> EngineRun::LogTexts() const
{
    std::vector<std::string> texts;
    // Drops the levels and keeps the texts in logged order.
    for (const auto& [level, text] : m_output.LogLines())
        texts.push_back(text);
    return texts;
}

} // namespace testing_support
