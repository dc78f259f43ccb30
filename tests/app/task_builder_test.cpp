/*
 * Checks the path from an audio file on disk to a conversion task: extension lookup in the
 * file-type table, probing a file into an AudioFileEntry, then building one task or a list of
 * tasks from entries and the app settings. The probe test writes real WAV files, a text file, a
 * file without an extension and a named pipe into a temporary folder, so each probe result is
 * reached through the filesystem. The task tests build their entries by hand, so the expected
 * sample counts follow only from rate, channel and ratio arithmetic.
 */
#include "app/audio_file.h"
#include "app/task_builder.h"
#include "tests/support/engine_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sndfile.h>
#include <sys/stat.h>

using namespace testing_support;

namespace
{

TEST(FileType, ComesFromTheUpperCaseExtension)
{
    // The extension is the text after the last dot, upper-cased: "a.b.wav" gives "WAV", a name
    // without a dot gives the whole name, and a trailing dot gives an empty extension. Extensions
    // missing from the table, such as the empty one and "WV", look up as type 0, and some
    // spellings share one type.
    const auto& table = DefaultFileTypeTable();
    struct Case
    {
        const char* name;
        const char* ext;
        int type;
    } cases[] = {
        {"Track.Wav", "WAV", 1}, {"a.b.wav", "WAV", 1}, {"notes", "NOTES", 0},
        {"x.mp3", "MP3", 2},     {"trailing.", "", 0},  {"s.Flac", "FLAC", 3},
        {"a.aif", "AIF", 4},     {"a.AIFF", "AIFF", 4}, {"a.aifc", "AIFC", 5},
        {"o.ogg", "OGG", 7},     {"o.oga", "OGA", 7},   {"o.opus", "OPUS", 8},
        {"c.caf", "CAF", 9},     {"w.w64", "W64", 10},  {"r.RF64", "RF64", 11},
        {"x.wv", "WV", 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(UpperExtension(c.name), c.ext) << c.name;
        EXPECT_EQ(LookUpFileType(table, c.name), c.type) << c.name;
    }
}

TEST(Probe, FillsTheEntryOrMarksItInvalid)
{
    TempDir dir;
    WavSpec spec;
    spec.seconds = 10.5;
    // The expectations show that the default spec is 44100 Hz stereo: 10.5 s is 463050 frames, so
    // 926100 samples over two channels, and 0.4 s is 17640 frames.
    WriteWav(dir / "long.wav", spec);
    spec.seconds = 0.4;
    spec.channels = 6;
    WriteWav(dir / "Six.Wav", spec);
    spec.seconds = 0;
    spec.channels = 2;
    WriteWav(dir / "silent.wav", spec);
    // The extension names a known type but the content is not audio, which the probe reports as
    // Refused rather than NotAudio.
    std::ofstream(dir / "text.wav") << "plain text";
    std::ofstream(dir / "notes") << "no extension";
    // Opening a FIFO for reading blocks until a writer appears, so the probe has to reject this
    // name without waiting on such an open.
    mkfifo((dir / "pipe.wav").c_str(), 0600);

    struct Case
    {
        const char* name;
        ProbeResult result;
        uint32_t rate, channels;
        uint64_t totalSamples;
    } cases[] = {
        {"long.wav", ProbeResult::Ok, 44100, 2, 2 * 463050},
        {"Six.Wav", ProbeResult::Ok, 44100, 6, 6 * 17640},
        {"silent.wav", ProbeResult::Empty, 44100, 2, 0},
        {"text.wav", ProbeResult::Refused, 0, 0, 0},
        {"notes", ProbeResult::NotAudio, 0, 0, 0},
        {"pipe.wav", ProbeResult::Unreadable, 0, 0, 0}, // must not hang
        {"missing.wav", ProbeResult::Unreadable, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        AudioFileEntry entry;
        EXPECT_EQ(ProbeAudioFile(dir / c.name, c.name, DefaultFileTypeTable(), entry), c.result)
            << c.name;
        // A failed probe leaves rate, channels and totals at zero; Empty keeps the rate and
        // channels but still marks the entry invalid.
        EXPECT_EQ(entry.invalid != 0, c.result != ProbeResult::Ok) << c.name;
        EXPECT_EQ(entry.sampleRate, c.rate) << c.name;
        EXPECT_EQ(entry.channels, c.channels) << c.name;
        EXPECT_EQ(entry.totalSamples, c.totalSamples) << c.name;
    }
    AudioFileEntry entry;
    ProbeAudioFile(dir / "long.wav", "long.wav", DefaultFileTypeTable(), entry);
    // Duration and table type are checked only on a successful probe.
    EXPECT_DOUBLE_EQ(entry.durationSec, 10.5);
    EXPECT_EQ(entry.type, 1);
}

TEST(Tasks, DestinationIsTheOutputFolderAndTheNameWithMp3)
{
    // Only the text after the last dot is replaced, and a name with no dot gets ".mp3" appended.
    EXPECT_EQ(DestinationPath("/out/", "song.live.wav"), "/out/song.live.mp3");
    EXPECT_EQ(DestinationPath("/out/", "b.mp3"), "/out/b.mp3");
    EXPECT_EQ(DestinationPath("/out/", "noext"), "/out/noext.mp3");
}

TEST(Tasks, ExpectedSampleCountFollowsRateAndChannels)
{
    AppSettingsRecord settings;
    settings.DesDir = "/out/";
    settings.Freq = 5;        // 22050 Hz
    settings.LameChannel = 1; // mono
    AudioFileEntry entry;
    entry.type = 1;
    entry.sampleRate = 44100;
    entry.channels = 2;
    entry.totalSamples = 882000; // 441000 frames
    // rateRatio folds in both the rate change and the channel change: 22050/44100 times 1/2 is
    // 0.25, and 882000 source samples times 0.25 give 220500.
    const CConversionTask task = BuildConversionTask("/in/", "a.wav", entry, settings);
    EXPECT_EQ(task.source, "/in/a.wav");
    EXPECT_EQ(task.destination, "/out/a.mp3");
    EXPECT_EQ(task.destRate, 22050u);
    EXPECT_EQ(task.destChannels, 1u);
    EXPECT_DOUBLE_EQ(task.rateRatio, 0.25);
    EXPECT_EQ(task.destSamples, 220500u);
    EXPECT_EQ(task.destType, 2);

    // Lowered to whole stereo frames: 48000 -> 44100 of 1001 frames is 919.64 frames.
    settings.Freq = 0;
    settings.LameChannel = 0;
    entry.sampleRate = 48000;
    entry.totalSamples = 2002;
    // The expected 1838 is 919 whole frames times two channels: 1001 frames scaled by 44100/48000
    // is just under 920, and the fraction is dropped, not rounded.
    EXPECT_EQ(BuildConversionTask("/in/", "b.wav", entry, settings).destSamples, 1838u);
}

TEST(Tasks, InvalidRowsAreSkippedAndTotalsAdded)
{
    AppSettingsRecord settings;
    settings.DesDir = "/out/";
    AudioFileEntry good;
    good.type = 1;
    good.sampleRate = 44100;
    good.channels = 2;
    good.totalSamples = 1000;
    AudioFileEntry bad = good;
    bad.invalid = 1;
    uint64_t total = 0;
    const auto tasks = BuildConversionTasks(
        {{"/a/", "1.wav", good}, {"/a/", "2.wav", bad}, {"/a/", "3.wav", good}}, settings, total);
    // The invalid row yields no task and adds nothing to the total; the two valid rows add 1000
    // each and keep their order.
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].source, "/a/1.wav");
    EXPECT_EQ(tasks[1].source, "/a/3.wav");
    EXPECT_EQ(total, 2000u);
}

} // namespace
