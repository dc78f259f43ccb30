// The sonoria-batch command line: arguments, exit codes, files written.
#include "tests/support/child_process.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing_support;

namespace
{

std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

// Runs the driver in a child with a bound; its output goes to dir/stdout.txt and stderr.txt.
// environment, when given, is put before the command ("NAME=value ...").
ChildResult RunDriverBounded(const std::string& arguments, const std::string& dir,
                             unsigned long fileSizeLimit = 0, const std::string& environment = {})
{
    return RunCommand("exec env " + environment + " " + SONORIA_BATCH_PATH + " " + arguments,
                      dir + "/stdout.txt", dir + "/stderr.txt", 60000, fileSizeLimit);
}

// The same, for a test of the exit status alone: -1 when the driver outlived the bound (it
// was killed) or ended by a signal.
int RunDriver(const std::string& arguments, const std::string& dir)
{
    const ChildResult r = RunDriverBounded(arguments, dir);
    return r.timedOut || r.signaled ? -1 : r.code;
}

TEST(BatchDriver, ConvertsValidFilesAndReportsTheRest)
{
    TempDir dir;
    WavSpec spec;
    spec.channels = 1;
    WriteWav(dir / "voice.wav", spec);
    std::ofstream(dir / "broken.wav") << "not audio";
    std::ofstream(dir / "settings.ini") << "[MP3]\nLameBits=13\n";

    const std::string args = "--out '" + (dir / "mp3") + "' --config '" + (dir / "settings.ini") +
                             "' --channel 2 '" + (dir / "voice.wav") + "' '" +
                             (dir / "broken.wav") + "'";
    // A skipped file means not everything asked was done.
    EXPECT_EQ(RunDriver(args, dir.Path()), 1);
    const DecodedInfo mp3 = Decode(dir / "mp3/voice.mp3");
    ASSERT_TRUE(mp3.ok);
    EXPECT_EQ(mp3.channels, 2); // --channel 2 overrides the file
    EXPECT_NE(
        ReadText(dir / "stderr.txt").find("Error : could not open file : " + (dir / "broken.wav")),
        std::string::npos);
    const std::string log = ReadText(dir / "stdout.txt");
    EXPECT_NE(log.find("001 "), std::string::npos);
    EXPECT_NE(log.find(" Converting status: OK."), std::string::npos);
    // The skipped file is named in the printed log too.
    EXPECT_NE(log.find(" Error : could not open file : " + (dir / "broken.wav")),
              std::string::npos);
    // The bit rate came from the given file: 192 kbps over one second.
    EXPECT_GT(std::filesystem::file_size(dir / "mp3/voice.mp3"), 20000u);
}

TEST(BatchDriver, ExitCodesTellFailureAndBadUsage)
{
    TempDir dir;
    std::ofstream(dir / "broken.wav") << "not audio";
    const std::string out = "--out '" + (dir / "mp3") + "' --config '" + (dir / "none.ini") + "' ";
    EXPECT_EQ(RunDriver(out + "'" + (dir / "broken.wav") + "'", dir.Path()),
              1);                                                          // nothing convertible
    EXPECT_EQ(RunDriver(out, dir.Path()), 2);                              // no files
    EXPECT_EQ(RunDriver("'" + (dir / "broken.wav") + "'", dir.Path()), 2); // no --out
    EXPECT_EQ(RunDriver(out + "--bits 17 x.wav", dir.Path()), 2);
    EXPECT_EQ(RunDriver(out + "--freq -1 x.wav", dir.Path()), 2);
    EXPECT_EQ(RunDriver(out + "--loud x.wav", dir.Path()), 2);

    // A run that fails (the output folder cannot be made) exits 1 too.
    WavSpec spec;
    WriteWav(dir / "ok.wav", spec);
    std::ofstream(dir / "blocker") << "file";
    EXPECT_EQ(RunDriver("--out '" + (dir / "blocker/sub") + "' --config '" + (dir / "none.ini") +
                            "' '" + (dir / "ok.wav") + "'",
                        dir.Path()),
              1);
    EXPECT_NE(ReadText(dir / "stdout.txt").find("Fail to create folder"), std::string::npos);
}

// A skipped file says why: the system's reason when it cannot be opened (a name past the
// system's limit among them), and a recording that is still being written is not converted.
TEST(BatchDriver, SkippedFilesSayWhy)
{
    TempDir dir;
    WriteWav(dir / "recording.wav", WavSpec{});
    const int writer = open((dir / "recording.wav").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string tooLong = dir / (std::string(4200, 'a') + ".wav");
    const struct
    {
        std::string path;
        std::string line;
    } cases[] = {
        {dir / "gone.wav", " cannot be read (No such file or directory); skipped"},
        {tooLong, " cannot be read (File name too long); skipped"},
        {dir / "recording.wav", " is still being written; skipped"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(RunDriver("--out " + Quoted(dir / "mp3") + " --config " +
                                Quoted(dir / "none.ini") + " " + Quoted(c.path),
                            dir.Path()),
                  1);
        EXPECT_NE(ReadText(dir / "stderr.txt").find(c.path + c.line), std::string::npos)
            << ReadText(dir / "stderr.txt").substr(0, 300);
    }
    close(writer);
    EXPECT_FALSE(std::filesystem::exists(dir / "mp3/recording.mp3"));
}

TEST(BatchDriver, EveryFileConvertedExitsZero)
{
    TempDir dir;
    WriteWav(dir / "a.wav", WavSpec{});
    WriteWav(dir / "b.wav", WavSpec{});
    EXPECT_EQ(RunDriver("--out " + Quoted(dir / "mp3") + " --config " + Quoted(dir / "none.ini") +
                            " " + Quoted(dir / "a.wav") + " " + Quoted(dir / "b.wav"),
                        dir.Path()),
              0);
    EXPECT_TRUE(Decode(dir / "mp3/b.mp3").ok);
}

// A source's tags reach its MP3 unless --no-tags says otherwise; the audio is the same either way.
TEST(BatchDriver, TagsAreCopiedUnlessNoTagsIsGiven)
{
    TempDir dir;
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open((dir / "tagged.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(sf_set_string(file, SF_STR_TITLE, "Evening chorus"), 0);
    std::vector<short> samples(22050, 1000);
    ASSERT_EQ(sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size())),
              static_cast<sf_count_t>(samples.size()));
    sf_close(file);

    const std::string common =
        " --config " + Quoted(dir / "none.ini") + " " + Quoted(dir / "tagged.wav");
    ASSERT_EQ(RunDriver("--out " + Quoted(dir / "with") + common, dir.Path()), 0);
    ASSERT_EQ(RunDriver("--out " + Quoted(dir / "without") + " --no-tags" + common, dir.Path()), 0);
    const auto with = ReadBytes(dir / "with/tagged.mp3");
    const auto without = ReadBytes(dir / "without/tagged.mp3");
    ASSERT_GT(with.size(), 10u);
    ASSERT_EQ(std::string(with.begin(), with.begin() + 3), "ID3");
    EXPECT_EQ(with[3], 3) << "ID3v2.3";
    EXPECT_NE(std::string(without.begin(), without.begin() + 3), "ID3");
    const size_t tagSize = 10 + (size_t{with[6]} << 21 | size_t{with[7]} << 14 |
                                 size_t{with[8]} << 7 | size_t{with[9]});
    ASSERT_LT(tagSize, with.size());
    EXPECT_EQ(std::vector<unsigned char>(with.begin() + static_cast<long>(tagSize), with.end()),
              std::vector<unsigned char>(without.begin(), without.end()));
    // The title frame, in the text encodings ID3v2.3 has (Latin-1, or UTF-16 with BOM).
    const std::string tag(with.begin(), with.begin() + static_cast<long>(tagSize));
    std::string utf16;
    for (const char c : std::string("Evening chorus"))
        utf16 += std::string{c, '\0'};
    EXPECT_TRUE(
        tag.find("TIT2") != std::string::npos &&
        (tag.find("Evening chorus") != std::string::npos || tag.find(utf16) != std::string::npos));
}

TEST(BatchDriver, TypedValuesChooseTheSameSettingsAsIndexes)
{
    TempDir dir;
    WriteWav(dir / "a.wav", WavSpec{});
    struct Case
    {
        const char* typed;
        const char* indexes;
        int rate, channels;
    };
    const Case cases[] = {
        {"--kbps 128 --rate 22050 --channels mono", "--bits 11 --freq 5 --channel 1", 22050, 1},
        {"--kbps 320 --rate auto --channels stereo", "--bits 16 --freq 0 --channel 2", 44100, 2},
        {"--kbps 8 --rate 8000 --channels auto", "--bits 0 --freq 1 --channel 0", 8000, 2},
    };
    for (const Case& c : cases)
    {
        std::filesystem::remove_all(dir / "typed");
        std::filesystem::remove_all(dir / "indexes");
        const std::string common =
            " --config " + Quoted(dir / "none.ini") + " " + Quoted(dir / "a.wav");
        ASSERT_EQ(RunDriver("--out " + Quoted(dir / "typed") + " " + c.typed + common, dir.Path()),
                  0)
            << c.typed;
        ASSERT_EQ(
            RunDriver("--out " + Quoted(dir / "indexes") + " " + c.indexes + common, dir.Path()), 0)
            << c.indexes;
        const DecodedInfo mp3 = Decode(dir / "typed/a.mp3");
        EXPECT_EQ(mp3.rate, c.rate) << c.typed;
        EXPECT_EQ(mp3.channels, c.channels) << c.typed;
        EXPECT_EQ(ReadBytes(dir / "typed/a.mp3"), ReadBytes(dir / "indexes/a.mp3")) << c.typed;
    }
}

TEST(BatchDriver, TypedValuesOutsideTheTablesAreRefusedWithTheLegalOnes)
{
    TempDir dir;
    WriteWav(dir / "a.wav", WavSpec{});
    struct Case
    {
        const char* args;
        const char* listed;
    };
    const Case cases[] = {
        {"--kbps 127", "8 16 24 32 40 48 56 64 80 96 112 128 160 192 224 256 320"},
        {"--kbps 128k", "8 16 24 32 40 48 56 64 80 96 112 128 160 192 224 256 320"},
        {"--kbps ''", "8 16 24"},
        {"--rate 48000", "8000 11025 12000 16000 22050 24000 32000 44100 auto"},
        {"--rate 0", "44100 auto"},
        {"--channels 2", "mono stereo auto"},
        {"--channels Mono", "mono stereo auto"},
        {"--kbps", "missing value"},
        {"--jobs 0", "--jobs takes a number from 1 to 64"},
        {"--jobs 65", "--jobs takes a number from 1 to 64"},
        {"--jobs two", "--jobs takes a number from 1 to 64"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(RunDriver("--out " + Quoted(dir / "mp3") + " --config " +
                                Quoted(dir / "none.ini") + " " + Quoted(dir / "a.wav") + " " +
                                c.args,
                            dir.Path()),
                  2)
            << c.args;
        EXPECT_NE(ReadText(dir / "stderr.txt").find(c.listed), std::string::npos) << c.args;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "mp3"));
}

TEST(BatchDriver, FolderArgumentsConvertEveryWavBelowThemKeepingTheirSubFolders)
{
    TempDir dir;
    const std::string in = dir / "in";
    std::filesystem::create_directories(in + "/sub/deeper");
    std::filesystem::create_directories(dir / "empty");
    WavSpec spec;
    spec.seconds = 0.2;
    for (const char* name : {"b.wav", "a.wav", "sub/c.wav", "sub/deeper/d.WAV"})
        WriteWav(in + "/" + name, spec);
    WriteWav(dir / "single.wav", spec);
    std::ofstream(in + "/sub/notes.txt") << "not a wav";
    // A loop of links, and a second way into a folder already walked: each is walked once.
    std::filesystem::create_directory_symlink("..", in + "/sub/loop");
    std::filesystem::create_directory_symlink("sub", in + "/zz");

    const ChildResult r =
        RunDriverBounded("--out " + Quoted(dir / "mp3") + " --config " + Quoted(dir / "none.ini") +
                             " --jobs 1 " + Quoted(in) + " " + Quoted(dir / "single.wav"),
                         dir.Path());
    ASSERT_TRUE(r.Exited(0)) << "timed out " << r.timedOut << ", code " << r.code;
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "mp3"))
        if (entry.is_regular_file())
            written.push_back(entry.path().string().substr((dir / "mp3/").size()));
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"a.mp3", "b.mp3", "single.mp3", "sub/c.mp3",
                                                 "sub/deeper/d.mp3"}));
    for (const std::string& name : written)
        EXPECT_TRUE(Decode(dir / "mp3/" + name).ok) << name;

    // Converted in name order (one job prints them so), a sub-folder where its name falls.
    std::vector<std::string> sources;
    std::istringstream log(ReadText(dir / "stdout.txt"));
    for (std::string line; std::getline(log, line);)
        if (const size_t at = line.find("Source:  " + in + "/"); at != std::string::npos)
            sources.push_back(line.substr(at + 10 + in.size()));
    EXPECT_EQ(sources,
              (std::vector<std::string>{"a.wav.", "b.wav.", "sub/c.wav.", "sub/deeper/d.WAV."}));

    // A folder without any WAV file is named and makes the run incomplete.
    EXPECT_EQ(RunDriver("--out " + Quoted(dir / "mp3") + " --config " + Quoted(dir / "none.ini") +
                            " " + Quoted(dir / "empty") + " " + Quoted(dir / "single.wav"),
                        dir.Path()),
              1);
    EXPECT_NE(ReadText(dir / "stderr.txt").find((dir / "empty") + " holds no audio file"),
              std::string::npos);
}

// A folder of every format: each converts to an MP3 of the source's rate (as the automatic
// rate picks it), channels and duration. A FLAC file renamed .wav converts as it always has, to
// the same MP3 as under its own name; a WAV file named .flac is refused.
TEST(BatchDriver, EveryFormatConvertsWithItsRateChannelsAndDuration)
{
    TempDir dir;
    const std::string in = dir / "in";
    std::filesystem::create_directory(in);
    WriteFormatSources(in);
    WavSpec flac;
    flac.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    WriteWav(dir / "orig.flac", flac);
    std::filesystem::copy_file(dir / "orig.flac", dir / "renamed.wav");
    WriteWav(dir / "misnamed.flac", WavSpec{});

    const std::string common =
        "--out " + Quoted(dir / "mp3") + " --config " + Quoted(dir / "none.ini") + " ";
    const ChildResult r = RunDriverBounded(common + Quoted(in) + " " + Quoted(dir / "orig.flac") +
                                               " " + Quoted(dir / "renamed.wav"),
                                           dir.Path());
    ASSERT_TRUE(r.Exited(0)) << "timed out " << r.timedOut << ", code " << r.code << "\n"
                             << ReadText(dir / "stderr.txt");
    for (const FormatSource& source : FormatSources())
    {
        SCOPED_TRACE(source.name);
        const std::string stem = std::filesystem::path(source.name).stem().string();
        const DecodedInfo mp3 = Decode(dir / ("mp3/" + stem + ".mp3"));
        ASSERT_TRUE(mp3.ok);
        EXPECT_EQ(mp3.rate, source.rate == 48000 ? 44100 : source.rate);
        EXPECT_EQ(mp3.channels, source.channels);
        EXPECT_NEAR(mp3.Seconds(), FormatSourceSeconds, 0.03);
    }
    ASSERT_TRUE(Decode(dir / "mp3/renamed.mp3").ok);
    EXPECT_EQ(ReadBytes(dir / "mp3/renamed.mp3"), ReadBytes(dir / "mp3/orig.mp3"));

    EXPECT_EQ(RunDriver(common + Quoted(dir / "misnamed.flac"), dir.Path()), 1);
    EXPECT_NE(ReadText(dir / "stderr.txt")
                  .find((dir / "misnamed.flac") + " does not hold FLAC audio; skipped"),
              std::string::npos)
        << ReadText(dir / "stderr.txt");
    EXPECT_FALSE(std::filesystem::exists(dir / "mp3/misnamed.mp3"));
}

// --skip-existing: a source whose MP3 (under its plain name) is there and not older is named
// and left; a newer source still never replaces its MP3, it gets the next name. Up-to-date
// files are no failure.
TEST(BatchDriver, SkipExistingConvertsOnlyWhatIsNew)
{
    TempDir dir;
    const std::string in = dir / "in";
    std::filesystem::create_directories(in + "/day1");
    WavSpec spec;
    spec.seconds = 0.3;
    WriteWav(in + "/day1/a.wav", spec);
    spec.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    WriteWav(in + "/b.flac", spec);
    const std::string out = dir / "mp3";
    const std::string run = "--out " + Quoted(out) + " --config " + Quoted(dir / "none.ini") +
                            " --jobs 1 --skip-existing " + Quoted(in);
    // Every "Skipped" line of the last run, in order.
    const auto skippedLines = [&]()
    {
        std::vector<std::string> lines;
        std::istringstream log(ReadText(dir / "stdout.txt"));
        for (std::string line; std::getline(log, line);)
            if (const size_t at = line.find(" Skipped "); at != std::string::npos)
                lines.push_back(line.substr(at + 1));
        return lines;
    };
    const auto written = [&]()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
            if (entry.is_regular_file())
                names.push_back(entry.path().string().substr(out.size() + 1));
        std::sort(names.begin(), names.end());
        return names;
    };

    ASSERT_EQ(RunDriver(run, dir.Path()), 0) << ReadText(dir / "stderr.txt");
    EXPECT_EQ(written(), (std::vector<std::string>{"b.mp3", "day1/a.mp3"}));
    EXPECT_TRUE(skippedLines().empty());
    const auto firstA = ReadBytes(out + "/day1/a.mp3");

    // Nothing new: each file said once, nothing written, success.
    ASSERT_EQ(RunDriver(run, dir.Path()), 0) << ReadText(dir / "stderr.txt");
    EXPECT_EQ(skippedLines(),
              (std::vector<std::string>{
                  "Skipped " + in + "/b.flac: " + out + "/b.mp3 is up to date.",
                  "Skipped " + in + "/day1/a.wav: " + out + "/day1/a.mp3 is up to date."}));
    EXPECT_EQ(ReadText(dir / "stderr.txt"), "");
    EXPECT_EQ(written(), (std::vector<std::string>{"b.mp3", "day1/a.mp3"}));

    // A new recording, and b changed after its MP3 was made.
    WriteWav(in + "/day1/c.wav", WavSpec{});
    const auto later = std::filesystem::last_write_time(out + "/b.mp3") + std::chrono::seconds(5);
    std::filesystem::last_write_time(in + "/b.flac", later);
    ASSERT_EQ(RunDriver(run, dir.Path()), 0) << ReadText(dir / "stderr.txt");
    EXPECT_EQ(skippedLines(), (std::vector<std::string>{"Skipped " + in + "/day1/a.wav: " + out +
                                                        "/day1/a.mp3 is up to date."}));
    EXPECT_EQ(written(),
              (std::vector<std::string>{"b (2).mp3", "b.mp3", "day1/a.mp3", "day1/c.mp3"}));
    EXPECT_EQ(ReadBytes(out + "/day1/a.mp3"), firstA);

    // The changed source's newer MP3 has a numbered name: that one counts, so a changed source
    // gets one more MP3, not one more every night.
    const auto secondMp3 = std::filesystem::last_write_time(out + "/b (2).mp3");
    std::filesystem::last_write_time(out + "/b.mp3", secondMp3 - std::chrono::seconds(10));
    std::filesystem::last_write_time(in + "/b.flac", secondMp3 - std::chrono::seconds(1));
    ASSERT_EQ(RunDriver(run, dir.Path()), 0) << ReadText(dir / "stderr.txt");
    EXPECT_EQ(skippedLines(),
              (std::vector<std::string>{
                  "Skipped " + in + "/b.flac: " + out + "/b (2).mp3 is up to date.",
                  "Skipped " + in + "/day1/a.wav: " + out + "/day1/a.mp3 is up to date.",
                  "Skipped " + in + "/day1/c.wav: " + out + "/day1/c.mp3 is up to date."}));
    EXPECT_EQ(written(),
              (std::vector<std::string>{"b (2).mp3", "b.mp3", "day1/a.mp3", "day1/c.mp3"}));

    // A failure among up-to-date files still fails the run; without the option every file
    // converts again, beside the old MP3s.
    std::ofstream(in + "/broken.wav") << "not audio";
    EXPECT_EQ(RunDriver(run, dir.Path()), 1);
    const std::vector<std::string> lines = skippedLines(); // b, a and c
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Skipped " + in + "/day1/a.wav: " + out + "/day1/a.mp3 is up to date.");
    std::filesystem::remove(in + "/broken.wav");
    ASSERT_EQ(RunDriver("--out " + Quoted(out) + " --config " + Quoted(dir / "none.ini") + " " +
                            Quoted(in),
                        dir.Path()),
              0);
    EXPECT_TRUE(skippedLines().empty());
    EXPECT_TRUE(std::filesystem::exists(out + "/day1/a (2).mp3"));
    EXPECT_EQ(ReadBytes(out + "/day1/a.mp3"), firstA);

    ASSERT_EQ(RunDriver("--help", dir.Path()), 0);
    EXPECT_NE(ReadText(dir / "stdout.txt")
                  .find("  --skip-existing  skip a file whose MP3 (under its own name or a "
                        "numbered one) is already in DIR\n"
                        "                   and not older than it\n"),
              std::string::npos);
}

// An output folder inside the folder converted: its MP3s are results, not sources, so a
// nightly run does not convert the last one's MP3s again, a folder deeper. An MP3 elsewhere in
// the folder is converted.
TEST(BatchDriver, MP3sBelowTheOutputFolderAreNotSources)
{
    TempDir dir;
    const std::string in = dir / "rec";
    std::filesystem::create_directories(in + "/old");
    WriteWav(in + "/a.wav", WavSpec{});
    WavSpec mp3;
    mp3.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    WriteWav(in + "/old/b.mp3", mp3);
    const std::string run =
        "--out " + Quoted(in + "/mp3") + " --config " + Quoted(dir / "none.ini") + " " + Quoted(in);
    ASSERT_EQ(RunDriver(run, dir.Path()), 0) << ReadText(dir / "stderr.txt");
    EXPECT_TRUE(Decode(in + "/mp3/a.mp3").ok);
    EXPECT_TRUE(Decode(in + "/mp3/old/b.mp3").ok);

    ASSERT_EQ(RunDriver(run + " --skip-existing", dir.Path()), 0) << ReadText(dir / "stderr.txt");
    EXPECT_NE(ReadText(dir / "stdout.txt")
                  .find(" Left out 2 MP3 file(s) below the output folder " + in +
                        "/mp3/: they are results, not sources.\n"),
              std::string::npos)
        << ReadText(dir / "stdout.txt");
    EXPECT_FALSE(std::filesystem::exists(in + "/mp3/mp3"));
    EXPECT_FALSE(std::filesystem::exists(in + "/mp3/a (2).mp3"));
}

TEST(BatchDriver, AudioMessagesStayQuietUnlessTheyMatter)
{
    TempDir dir;
    WavSpec telephone;
    telephone.rate = 8000; // libsox refuses the 7 kHz lowpass here, as expected
    telephone.channels = 1;
    WriteWav(dir / "prompt.wav", telephone);
    WavSpec loud;
    loud.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    loud.amplitude = 1.8; // clips in several effects of the chain
    WriteWav(dir / "loud.wav", loud);
    const std::string common =
        "--out " + Quoted(dir / "mp3") + " --config " + Quoted(dir / "none.ini") + " ";

    EXPECT_EQ(RunDriver(common + Quoted(dir / "prompt.wav"), dir.Path()), 0);
    EXPECT_EQ(ReadText(dir / "stderr.txt"), "");
    EXPECT_TRUE(Decode(dir / "mp3/prompt.mp3").ok);

    // Clipping: one line per file, naming it.
    EXPECT_EQ(RunDriver(common + Quoted(dir / "loud.wav") + " " + Quoted(dir / "prompt.wav") + " " +
                            Quoted(dir / "loud.wav"),
                        dir.Path()),
              0);
    std::istringstream err(ReadText(dir / "stderr.txt"));
    int lines = 0;
    for (std::string line; std::getline(err, line); ++lines)
        EXPECT_EQ(line.rfind("sonoria-batch: " + (dir / "loud.wav") + ": ", 0), 0u) << line;
    EXPECT_EQ(lines, 2);

    EXPECT_EQ(RunDriver(common + "--verbose " + Quoted(dir / "prompt.wav"), dir.Path()), 0);
    EXPECT_NE(ReadText(dir / "stderr.txt").find("lowpass: frequency must be less than half"),
              std::string::npos);
}

// Starts the driver with the given arguments, its standard output on outFd and its standard
// error in errFile; returns its process id.
pid_t StartDriver(const std::vector<std::string>& arguments, int outFd, const std::string& errFile)
{
    std::vector<char*> argv{const_cast<char*>("sonoria-batch")};
    for (const std::string& arg : arguments)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(outFd, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Signals start from their defaults, as under a shell.
        for (const int signal : {SIGPIPE, SIGHUP, SIGINT, SIGTERM})
            std::signal(signal, SIG_DFL);
        execv(SONORIA_BATCH_PATH, argv.data());
        _exit(127);
    }
    return pid;
}

bool WaitFor(const std::function<bool()>& condition)
{
    return WaitUntil(condition, 60000);
}

// Waits (bounded) for the driver to end; kills it when it does not. False when it had to.
bool WaitForEnd(pid_t pid, int& status)
{
    bool reaped = false; // waitpid reports the child once only
    if (WaitFor([&] { return reaped || (reaped = waitpid(pid, &status, WNOHANG) == pid); }))
        return true;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

// An interrupt, a termination request and a closed terminal all end the run the same way.
TEST(BatchDriver, InterruptEndsEveryJobWithItsFileClosedAndTagged)
{
    TempDir dir;
    WavSpec spec;
    spec.seconds = 60;
    const std::string source = dir / "long.wav";
    WriteWav(source, spec);
    const std::string out = dir / "mp3";
    const std::string log = dir / "stdout.txt";
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(strsignal(signal));
        std::filesystem::remove_all(out);
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(logFd, 0);
        const pid_t pid = StartDriver(
            {"--out", out, "--config", dir / "none.ini", "--jobs", "2", source, source, source},
            logFd, dir / "stderr.txt");
        close(logFd);
        ASSERT_GT(pid, 0);
        // Both jobs are encoding once both of their files hold some frames.
        const auto started = [&]
        {
            for (const char* name : {"/long.mp3", "/long (2).mp3"})
                if (!std::filesystem::exists(out + name) ||
                    std::filesystem::file_size(out + name) < 4096)
                    return false;
            return true;
        };
        const bool wasStarted = WaitFor(started);
        if (wasStarted)
            kill(pid, signal);
        int status = 0;
        const bool ended = WaitForEnd(pid, status);
        ASSERT_TRUE(wasStarted);
        ASSERT_TRUE(ended) << "the jobs did not end";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);

        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out))
        {
            ++files;
            EXPECT_TRUE(HasInfoTag(entry.path().string())) << entry.path();
            const DecodedInfo mp3 = Decode(entry.path().string());
            EXPECT_TRUE(mp3.ok) << entry.path();
            EXPECT_LT(mp3.Seconds(), 60.0) << entry.path();
        }
        EXPECT_EQ(files, 2u); // the third task never started
        const std::string printed = ReadText(log);
        size_t errors = 0;
        for (size_t at = 0;
             (at = printed.find("Converting status: ERROR.", at)) != std::string::npos; ++at)
            ++errors;
        EXPECT_EQ(errors, 2u);
        EXPECT_EQ(printed.find("Total time"), std::string::npos);
    }
}

// A reader that stops reading (`| head -3`) ends the printing, not the conversion: every file
// is converted whole and tagged, and the exit status is the conversion's.
TEST(BatchDriver, ClosedStandardOutputStopsOnlyThePrinting)
{
    TempDir dir;
    WavSpec spec;
    spec.seconds = 10; // long enough for the reader to go away while the first file converts
    const char* names[] = {"a.wav", "b.wav", "c.wav"};
    std::vector<std::string> args = {"--out",          dir / "mp3", "--config",
                                     dir / "none.ini", "--jobs",    "1"};
    for (const char* name : names)
    {
        WriteWav(dir / name, spec);
        args.push_back(dir / name);
    }
    for (const bool afterFirstLine : {false, true})
    {
        SCOPED_TRACE(afterFirstLine ? "closed after the first line" : "closed before the start");
        std::filesystem::remove_all(dir / "mp3");
        int pipeFds[2];
        ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0); // the driver must not hold the read end
        if (!afterFirstLine)
            close(pipeFds[0]);
        const pid_t pid = StartDriver(args, pipeFds[1], dir / "stderr.txt");
        close(pipeFds[1]);
        ASSERT_GT(pid, 0);
        if (afterFirstLine)
        {
            // Blocking reads end at the first line break or at the driver's end.
            char c = 0;
            while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
            {
            }
            close(pipeFds[0]);
        }
        int status = 0;
        ASSERT_TRUE(WaitForEnd(pid, status)) << "the driver did not end";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        {
            const std::string mp3 = dir / "mp3/" + name;
            const DecodedInfo info = Decode(mp3);
            EXPECT_TRUE(info.ok) << name;
            EXPECT_GT(info.Seconds(), 9.9) << name;
            EXPECT_TRUE(HasInfoTag(mp3)) << name;
        }
        // A reader that went away is no error to report.
        EXPECT_EQ(ReadText(dir / "stderr.txt"), "");
    }
}

// A log that cannot be written for another reason (a full disk) is said once on standard
// error; the files are still converted and the status is the conversion's.
TEST(BatchDriver, UnwritableLogIsSaidOnceAndTheConversionGoesOn)
{
    TempDir dir;
    WriteWav(dir / "a.wav", WavSpec{});
    WriteWav(dir / "b.wav", WavSpec{});
    const ChildResult r =
        RunCommand(std::string("exec ") + SONORIA_BATCH_PATH + " --out " + Quoted(dir / "mp3") +
                       " --config " + Quoted(dir / "none.ini") + " --jobs 1 " +
                       Quoted(dir / "a.wav") + " " + Quoted(dir / "b.wav"),
                   "/dev/full", dir / "stderr.txt", 60000);
    EXPECT_TRUE(r.Exited(0)) << "timed out " << r.timedOut << ", signal " << r.signaled << ", code "
                             << r.code;
    EXPECT_EQ(ReadText(dir / "stderr.txt"),
              "sonoria-batch: the log could not be written: No space left on device\n");
    EXPECT_TRUE(Decode(dir / "mp3/a.mp3").ok);
    EXPECT_TRUE(Decode(dir / "mp3/b.mp3").ok);
}

// A folder below a folder argument that cannot be read is named in the log and on standard
// error, and the run does not count as complete; the readable files are still converted.
TEST(BatchDriver, UnreadableFoldersAreNamedAndMakeTheRunIncomplete)
{
    TempDir dir;
    const std::string in = dir / "in";
    std::filesystem::create_directories(in + "/locked");
    std::filesystem::create_directories(in + "/sub");
    std::filesystem::create_directories(dir / "shut");
    WavSpec spec;
    spec.seconds = 0.2;
    for (const std::string& name :
         {in + "/a.wav", in + "/locked/b.wav", in + "/sub/c.wav", dir / "shut/d.wav"})
        WriteWav(name, spec);
    ASSERT_EQ(chmod((in + "/locked").c_str(), 0), 0);
    ASSERT_EQ(chmod((dir / "shut").c_str(), 0), 0);

    // Root reads any folder: the driver runs in a child that gave that up.
    const std::string out = dir / "mp3", none = dir / "none.ini", shut = dir / "shut";
    const ChildResult r = RunInChild(
        [&]() -> int
        {
            if (!DropFileAccessOverride() || opendir((in + "/locked").c_str()))
                return 77;
            const int outFd =
                open((dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFd =
                open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(outFd, STDOUT_FILENO);
            dup2(errFd, STDERR_FILENO);
            execl(SONORIA_BATCH_PATH, "sonoria-batch", "--out", out.c_str(), "--config",
                  none.c_str(), "--jobs", "1", in.c_str(), shut.c_str(),
                  static_cast<char*>(nullptr));
            return 127;
        },
        60000);
    chmod((in + "/locked").c_str(), 0755);
    chmod((dir / "shut").c_str(), 0755);
    if (r.Exited(77))
        GTEST_SKIP() << "cannot give up the right to read every folder";
    EXPECT_TRUE(r.Exited(1)) << "timed out " << r.timedOut << ", signal " << r.signaled << ", code "
                             << r.code;
    EXPECT_TRUE(Decode(dir / "mp3/a.mp3").ok);
    EXPECT_TRUE(Decode(dir / "mp3/sub/c.mp3").ok);
    EXPECT_FALSE(std::filesystem::exists(dir / "mp3/locked"));
    EXPECT_EQ(ReadText(dir / "stderr.txt"), "Error : could not open folder : " + in +
                                                "/locked\n"
                                                "Error : could not open folder : " +
                                                shut + "\n");
    const std::string log = ReadText(dir / "stdout.txt");
    EXPECT_NE(log.find(" Error : could not open folder : " + in + "/locked\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find(" Error : could not open folder : " + shut + "\n"), std::string::npos)
        << log;
}

TEST(BatchDriver, FileSizeLimitIsReportedAsAWriteError)
{
    TempDir dir;
    WavSpec spec;
    spec.seconds = 4; // about 64 KB of MP3
    WriteWav(dir / "big.wav", spec);
    const ChildResult r =
        RunDriverBounded("--out " + Quoted(dir / "mp3") + " --config " + Quoted(dir / "none.ini") +
                             " " + Quoted(dir / "big.wav"),
                         dir.Path(), 16 * 1024);
    EXPECT_TRUE(r.Exited(1)) << "timed out " << r.timedOut << ", signal " << r.signaled << ", code "
                             << r.code;
    const std::string log = ReadText(dir / "stdout.txt");
    EXPECT_NE(log.find(" Output file write error"), std::string::npos) << log;
    EXPECT_NE(log.find(" Converting status: ERROR."), std::string::npos) << log;
}

TEST(BatchDriver, ConfigMustBeARegularFile)
{
    TempDir dir;
    WriteWav(dir / "a.wav", WavSpec{});
    ASSERT_EQ(mkfifo((dir / "fifo.ini").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "folder.ini");
    std::filesystem::create_symlink("/dev/zero", dir / "zero.ini");
    std::ofstream(dir / "big.ini") << "[MP3]\nLameBits=0\n" << std::string(1 << 20, ';');
    for (const char* config : {"fifo.ini", "folder.ini", "zero.ini", "big.ini"})
    {
        const ChildResult r =
            RunDriverBounded("--out " + Quoted(dir / "mp3") + " --config " + Quoted(dir / config) +
                                 " " + Quoted(dir / "a.wav"),
                             dir.Path());
        EXPECT_TRUE(r.Exited(2)) << config << ": timed out " << r.timedOut << ", code " << r.code;
        EXPECT_NE(ReadText(dir / "stderr.txt").find("regular file"), std::string::npos) << config;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "mp3/a.mp3"));
}

// The user's own Config.ini that is no regular file of sensible size gives the defaults and
// one warning; it neither hangs the driver nor is read without end. A link to a regular file
// is read as that file.
TEST(BatchDriver, UsersSettingsFileThatIsNoRegularFileGivesDefaultsAndOneWarning)
{
    TempDir dir;
    WriteWav(dir / "a.wav", WavSpec{});
    const std::string folder = dir / "config/Sonoria";
    const std::string file = folder + "/Config.ini";
    std::ofstream(dir / "small.ini") << "[MP3]\nLameBits=0\n"; // 8 kbps
    struct Case
    {
        const char* name;
        std::function<void()> make;
        const char* warning; // nullptr: read as a settings file
    };
    const Case cases[] = {
        {"a named pipe", [&] { mkfifo(file.c_str(), 0644); }, "is not a regular file"},
        {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file); },
         "is not a regular file"},
        {"larger than 1 MB",
         [&] { std::ofstream(file) << "[MP3]\nLameBits=0\n"
                                   << std::string(1 << 20, ';'); },
         "is larger than 1 MB"},
        {"a link to a regular file",
         [&] { std::filesystem::create_symlink(dir / "small.ini", file); }, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir / "config");
        std::filesystem::remove_all(dir / "mp3");
        std::filesystem::create_directories(folder);
        c.make();
        const ChildResult r = RunDriverBounded(
            "--out " + Quoted(dir / "mp3") + " " + Quoted(dir / "a.wav"), dir.Path(), 0,
            "HOME=" + Quoted(dir.Path()) + " XDG_CONFIG_HOME=" + Quoted(dir / "config"));
        ASSERT_TRUE(r.Exited(0)) << "timed out " << r.timedOut << ", signal " << r.signaled
                                 << ", code " << r.code;
        ASSERT_TRUE(Decode(dir / "mp3/a.mp3").ok);
        const auto size = std::filesystem::file_size(dir / "mp3/a.mp3");
        if (c.warning)
        {
            EXPECT_EQ(ReadText(dir / "stderr.txt"), "Sonoria: The settings file " + file + " " +
                                                        c.warning +
                                                        "; the default settings are used.\n");
            EXPECT_GT(size, 10000u); // 128 kbps over one second, not the file's 8
        }
        else
        {
            EXPECT_EQ(ReadText(dir / "stderr.txt"), "");
            EXPECT_LT(size, 2000u);
        }
    }
}

TEST(BatchDriver, ControlCharactersInNamesStayOnTheirLogLine)
{
    TempDir dir;
    const std::string name = "two\\nlines\\tand\\x1b.wav"; // as the log shows it
    WriteWav(dir / "two\nlines\tand\x1b.wav", WavSpec{});
    EXPECT_EQ(RunDriver("--out " + Quoted(dir / "mp3") + " --config " + Quoted(dir / "none.ini") +
                            " " + Quoted(dir / "two\nlines\tand\x1b.wav"),
                        dir.Path()),
              0);
    std::istringstream log(ReadText(dir / "stdout.txt"));
    std::string line;
    int lines = 0;
    bool named = false;
    while (std::getline(log, line))
    {
        ++lines;
        EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\d{3} \d\d:\d\d:\d\d )"))) << line;
        named |= line.find("Source:  " + dir.Path() + "/" + name + ".") != std::string::npos;
    }
    EXPECT_EQ(lines, 6);
    EXPECT_TRUE(named);
    EXPECT_TRUE(Decode(dir / "mp3/two\nlines\tand\x1b.mp3").ok);
}

} // namespace
