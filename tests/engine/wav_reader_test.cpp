/*
 * Tests the step that decodes a task's source file into the run's decoded ring, and the helper
 * that turns doubles into 32-bit samples. Each ReaderTest case writes a small file into a
 * temporary directory. It then calls Read, which hands ReadWav a task holding only the source
 * path, and empties the ring with Drain to compare what arrived. The expected values show three
 * things: samples reach the ring at 32-bit scale with only their top ten bits kept, float sources
 * above full scale are scaled down by their peak, and a failed open or a cleared running flag ends
 * the read as the run expects.
 */
#include "engine/wav_reader.h"

#include "engine/conversion_task.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/recording_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sndfile.h>
#include <thread>

using namespace testing_support;

namespace
{

// The cases show the scale is 2^31 with clipping at both ends: 0.5 gives 0.5 × 2147483648 =
// 1073741824, while 1.0 would give 2147483648, one past INT32_MAX, so it clips to 2147483647.
// Values a fraction of a step from zero check the rounding mode, and NaN lands on INT32_MIN.
TEST(DoubleToSample, ScalesClipsAndRoundsToEven)
{
    struct Case
    {
        double value;
        int32_t sample;
    } cases[] = {
        {1.0, 2147483647},
        {-1.0, INT32_MIN},
        {0.5, 1073741824},
        {0.0, 0},
        {2.0, 2147483647},
        {-2.0, INT32_MIN},
        {0.5 / 2147483648.0, 0},   // x = 0.5: tie goes
                                   // to the even
                                   // neighbour
        {1.5 / 2147483648.0, 2},   // x = 1.5: tie goes to 2
        {-2.5 / 2147483648.0, -2}, // x = -2.5
        {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
    };
    for (const auto& c : cases)
    {
        // The 12345 sentinel matches no expected value, so a call that writes nothing fails the
        // check instead of passing by chance.
        int32_t out = 12345;
        DoubleToSample(&c.value, &out, 1);
        EXPECT_EQ(out, c.sample) << "value " << c.value;
    }
}

// A run state with running set, whose reading step writes into fresh rings.
class ReaderTest : public ::testing::Test
{
protected:
    // ReadWav ends early once running is false, as the stop test below shows, so every case starts
    // with it set.
    void SetUp() override { m_run.m_run.running = true; }

    // Reads exactly what the ring reports as available, so the ring is empty afterwards and the
    // next Read in the same test starts from nothing.
    std::vector<int> Drain()
    {
        std::vector<int> out(m_run.DecodedRing().Available());
        m_run.DecodedRing().Read(out.data(), static_cast<uint32_t>(out.size()));
        return out;
    }
    // Only the source path is set; every other task field keeps its default, which ReadWav must
    // cope with.
    bool Read(const std::string& path)
    {
        CConversionTask task;
        task.source = path;
        return ReadWav(m_run, task);
    }

    TempDir m_dir;
    testing_support::CRecordingOutput m_sink;
    // m_run takes a reference to m_sink, which works only because m_sink is declared, and so
    // constructed, before it.
    CConversionRun m_run{m_sink, RunSettings{}};
};

// Traced for 0x1234: at 32-bit scale it is 0x12340000, and dropping the low 22 bits leaves
// 0x12000000. For -1 (0xFFFF0000) the result is 0xFFC00000, which is -4194304, and 1 disappears
// entirely.
TEST_F(ReaderTest, IntegerSamplesKeepOnlyTheirTopTenBits)
{
    const std::string path = m_dir / "mask.wav";
    WriteWavInt16(path, 8000, 1, {0x1234, 1, -1, 32767, -32768});
    ASSERT_TRUE(Read(path));
    EXPECT_EQ(Drain(), (std::vector<int>{0x12000000, 0, -4194304, 0x7FC00000, INT32_MIN}));
}

// Two channels of two frames each. The first sample is the peak, and the second is minus half of
// it, which must stay negative after any scaling.
TEST_F(ReaderTest, FloatSourcesAreScaledByTheirPeakOnlyAboveFullScale)
{
    struct Case
    {
        float loudest;
        // Both expectations are already multiples of the masked step: 1073741824 is 0x40000000.
        int expected; // the loudest sample in the ring, after the mask
    } cases[] = {
        {2.0f, static_cast<int>(2147483647u & SampleMask)}, // halved: reaches full scale
        {0.5f, 1073741824},                                 // left as it is
    };
    for (const auto& c : cases)
    {
        // The same path is rewritten for each case; Drain emptied the ring after the previous
        // case, so only this file's four samples are counted.
        const std::string path = m_dir / "float.wav";
        WriteWavFloat(path, 8000, 2, {c.loudest, -c.loudest / 2, 0.25f, 0.0f});
        ASSERT_TRUE(Read(path));
        const auto samples = Drain();
        ASSERT_EQ(samples.size(), 4u);
        EXPECT_EQ(samples[0], c.expected) << "peak " << c.loudest;
        EXPECT_LT(samples[1], 0);
    }
}

// Lossy decoders overshoot full scale on a loud square wave; each sample keeps the sign of
// the decoded signal (clipped), where libsndfile's integer read turns an overshoot into the
// most negative sample.
TEST_F(ReaderTest, LossyOvershootClipsInsteadOfWrapping)
{
    // One lossy codec per case, each at a sample rate it accepts.
    const struct
    {
        const char* name;
        int format;
        int rate;
    } cases[] = {
        {"loud.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
        {"loud.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
        {"loud.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir / c.name;
        // A square wave at 0.999 that flips sign every 50 samples; its sharp edges make lossy
        // decoders ring past 1.0.
        std::vector<float> square(8192);
        for (size_t i = 0; i < square.size(); ++i)
            square[i] = (i / 50) % 2 ? 0.999f : -0.999f;
        SF_INFO info{};
        info.samplerate = c.rate;
        info.channels = 1;
        info.format = c.format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        sf_writef_float(file, square.data(), static_cast<sf_count_t>(square.size()));
        sf_close(file);

        // The decoded signal as libsndfile gives it in floating point.
        std::vector<double> decoded;
        file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        // Sized to the frame count libsndfile reports, then cut to what the double read actually
        // returned, so decoded and the ring can be compared sample by sample.
        decoded.resize(static_cast<size_t>(info.frames));
        decoded.resize(static_cast<size_t>(
            sf_readf_double(file, decoded.data(), static_cast<sf_count_t>(decoded.size()))));
        sf_close(file);
        // Without an overshoot in the decoded signal this case would prove nothing about clipping.
        ASSERT_GT(*std::max_element(decoded.begin(), decoded.end()), 1.0); // it does overshoot

        // Clears the ring so the size check below counts only this codec's output.
        m_run.DecodedRing().Reset();
        ASSERT_TRUE(Read(path));
        const std::vector<int> samples = Drain();
        ASSERT_EQ(samples.size(), decoded.size());
        // Only samples clearly away from zero (beyond ±0.5) are checked for sign; near the zero
        // crossings rounding may legitimately land on either side.
        size_t flipped = 0;
        for (size_t i = 0; i < samples.size(); ++i)
            if ((decoded[i] > 0.5 && samples[i] < 0) || (decoded[i] < -0.5 && samples[i] > 0))
                ++flipped;
        EXPECT_EQ(flipped, 0u);
        // The overshoot must end at the largest masked sample rather than beyond or wrapped
        // around.
        EXPECT_EQ(*std::max_element(samples.begin(), samples.end()),
                  static_cast<int>(0x7FFFFFFF & SampleMask));
    }
}

// Stereo at 8000 Hz for 3 × 4096 / 8000 seconds gives exactly 12288 frames, a whole number of
// 4096-frame blocks; WriteWav returns the frame count written.
TEST_F(ReaderTest, WholeBlockFileEndsWithAnEmptyReadAndSucceeds)
{
    const std::string path = m_dir / "blocks.wav";
    WavSpec spec;
    spec.rate = 8000;
    spec.channels = 2;
    spec.seconds = 3 * 4096 / 8000.0;
    ASSERT_EQ(WriteWav(path, spec), 3 * 4096);
    ASSERT_TRUE(Read(path));
    // 12288 frames × 2 channels = 24576 samples must all arrive.
    EXPECT_EQ(Drain().size(), 3u * 4096 * 2);
}

// Plain text under a .wav name makes the open fail.
TEST_F(ReaderTest, UnreadableSourceFailsWithItsLogLine)
{
    const std::string path = m_dir / "text.wav";
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("not audio at all", f);
    std::fclose(f);
    EXPECT_FALSE(Read(path));
    const auto lines = m_sink.LogLines();
    ASSERT_EQ(lines.size(), 1u);
    // The single log line must carry level 2 and the path in its text.
    EXPECT_EQ(lines[0].first, 2);
    EXPECT_EQ(lines[0].second, "Error : could not open file : " + path);
    // A failed open must leave the ring untouched.
    EXPECT_EQ(m_run.DecodedRing().Available(), 0u);
}

TEST_F(ReaderTest, ClearingRunningWhileWaitingForRoomEndsWithSuccess)
{
    const std::string path = m_dir / "long.wav";
    WavSpec spec;
    spec.seconds = 2;
    WriteWav(path, spec);
    // Fill the ring so that no block fits.
    std::vector<int> fill(m_run.DecodedRing().FreeSpace() - 100);
    m_run.DecodedRing().Write(fill.data(), static_cast<uint32_t>(fill.size()));

    // Clears the flag from another thread after 50 ms, while ReadWav is waiting; the thread is
    // joined before the fixture it captures is destroyed.
    std::thread stopper(
        [this]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            m_run.m_run.running = false;
        });
    // A stop while waiting counts as success, not as a read error.
    EXPECT_TRUE(Read(path));
    stopper.join();
    EXPECT_EQ(m_run.DecodedRing().Available(), fill.size()); // nothing more was written
}

TEST_F(ReaderTest, NonAsciiFileNamesOpen)
{
    // The name mixes Latin accents, a dash and CJK characters, so the path is passed through as
    // UTF-8 bytes.
    const std::string path = m_dir / "Grüße – 音楽.wav";
    WriteWavInt16(path, 8000, 1, {0x4000, 0x4000});
    ASSERT_TRUE(Read(path));
    // 0x4000 at 32-bit scale is 0x40000000, whose low bits are already zero, so the mask leaves it
    // unchanged.
    EXPECT_EQ(Drain(), (std::vector<int>{0x40000000, 0x40000000}));
}

} // namespace
