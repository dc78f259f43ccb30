// The engine end to end: tasks through RunBatch into MP3 files, with the run's log.
#include "engine/batch_runner.h"

#include "engine/audio_processor.h"
#include "engine/destination_names.h"
#include "engine/mp3_encoder.h"
#include "platform/file_system.h"
#include "tests/support/child_process.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <regex>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;
using platform::CreateFolderTree;

namespace
{

const std::string Separator(99, '-');

void Touch(const std::string& path, const std::string& content = "x")
{
    std::ofstream(path) << content;
}

// A bound far beyond any run here, so that a regression fails instead of hanging.
constexpr unsigned EventBoundMs = 60000;

bool WaitFor(const std::function<bool()>& condition)
{
    return WaitUntil(condition, EventBoundMs);
}

// Starts a run and waits until its encoder has encoded something (or the run has ended).
bool StartAndWaitForEncoding(EngineRun& run)
{
    run.Start();
    ConversionRunState& state = run.State();
    return WaitFor([&] { return state.currentDone.load() > 0 || !run.Batch().IsRunning(); });
}

class BatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_settings = AppSettingsRecord{};
        m_settings.DesDir = m_dir / "out/";
        AppSettings = m_settings;
    }

    std::string Wav(const std::string& name, WavSpec spec = {})
    {
        const std::string path = m_dir / name;
        WriteWav(path, spec);
        return path;
    }

    TempDir m_dir;
    AppSettingsRecord m_settings;
};

// --- destination folders -----------------------------------------------------------------

TEST_F(BatchTest, FolderTreesAreCreatedLevelByLevel)
{
    const std::string deep = m_dir / "a/b/c";
    EXPECT_TRUE(CreateFolderTree(deep));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(CreateFolderTree(deep));             // existing is fine
    EXPECT_TRUE(CreateFolderTree(m_dir / "a/b/d/")); // a trailing separator too
    Touch(m_dir / "file");
    EXPECT_FALSE(CreateFolderTree(m_dir / "file/sub/deeper"));
    EXPECT_FALSE(CreateFolderTree(""));
}

TEST_F(BatchTest, FolderCreationEndsOnEveryInput)
{
    std::filesystem::create_symlink(m_dir / "nowhere", m_dir / "dangling");
    std::filesystem::create_directory(m_dir / "real");
    std::filesystem::create_directory_symlink(m_dir / "real", m_dir / "link");
    Touch(m_dir / "file");
    struct Case
    {
        std::string path;
        bool created;
    } cases[] = {
        {m_dir / "dangling/sub", false},   {m_dir / "dangling/sub/deeper", false},
        {m_dir / "dangling", false},       {"/proc/nope/x", false},
        {"/proc/self/nope", false},        {m_dir / "file/sub", false},
        {m_dir / "link/sub/deeper", true}, // a link to a folder is a folder
    };
    for (const auto& c : cases)
    {
        // In a child with a bound: a walk that never ends fails the test instead of hanging it.
        const ChildResult r = RunInChild([&] { return CreateFolderTree(c.path) ? 0 : 1; }, 5000);
        EXPECT_FALSE(r.timedOut) << c.path << ": the folder walk did not end";
        EXPECT_TRUE(r.Exited(c.created ? 0 : 1)) << c.path;
    }
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "real/sub/deeper"));
}

// --- formats end to end ------------------------------------------------------------------

struct FormatCase
{
    const char* name;
    WavSpec spec;
    int expectedRate;
    int expectedChannels;
};

class FormatTest : public BatchTest, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P(FormatTest, ConvertsToAnMp3OfTheTasksRateChannelsAndLength)
{
    const FormatCase& c = GetParam();
    const std::string source = Wav(std::string(c.name) + ".wav", c.spec);
    EngineRun run;
    CConversionTask task = TaskFor(source, m_settings);
    ASSERT_EQ(task.destRate, static_cast<uint32_t>(c.expectedRate));
    ASSERT_EQ(task.destChannels, static_cast<uint32_t>(c.expectedChannels));
    run.Add(task);
    ASSERT_TRUE(run.Run());

    EXPECT_TRUE(run.Finished());
    EXPECT_EQ(run.LogTexts().back(), "Converting status: OK.");
    const DecodedInfo mp3 = Decode(task.destination);
    ASSERT_TRUE(mp3.ok) << task.destination;
    EXPECT_EQ(mp3.rate, c.expectedRate);
    EXPECT_EQ(mp3.channels, c.expectedChannels);
    EXPECT_NEAR(mp3.Seconds(), c.spec.seconds, 0.06);
    EXPECT_TRUE(HasInfoTag(task.destination));
    // Every sample the task expected was encoded, give or take the resampler's edges.
    EXPECT_NEAR(static_cast<double>(run.State().currentDone.load()),
                static_cast<double>(task.destSamples),
                static_cast<double>(task.destSamples) * 0.01 + 64);
}

WavSpec Spec(int rate, int channels, int format, double amplitude = 0.5)
{
    WavSpec s;
    s.rate = rate;
    s.channels = channels;
    s.format = format;
    s.seconds = 1.5;
    s.amplitude = amplitude;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, FormatTest,
    ::testing::Values(
        FormatCase{"pcm16", Spec(44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16), 44100, 2},
        FormatCase{"pcm24", Spec(44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24), 44100, 2},
        FormatCase{"float_loud", Spec(44100, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1.8), 44100, 2},
        FormatCase{"float_quiet", Spec(44100, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.4), 44100, 2},
        FormatCase{"double", Spec(22050, 1, SF_FORMAT_WAV | SF_FORMAT_DOUBLE), 22050, 1},
        FormatCase{"mono", Spec(44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16), 44100, 1},
        FormatCase{"six_channels", Spec(44100, 6, SF_FORMAT_WAV | SF_FORMAT_PCM_16), 44100, 2},
        FormatCase{"rate48k", Spec(48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16), 44100, 2},
        FormatCase{"rate6k", Spec(6000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_U8), 8000, 1}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(BatchTest, HundredsOfChannelsConvertWithoutTheStagesWaitingOnEachOther)
{
    // A block of the reader nearly fills the ring at these counts; the processing stage's
    // wait for a whole buffer must never depend on the reader's wait for room.
    for (int channels : {256, 300, 1024})
    {
        WavSpec spec;
        spec.rate = 8000;
        spec.channels = channels;
        spec.seconds = 5000.0 / 8000; // a few thousand frames: more than one block
        const std::string source = Wav("wide" + std::to_string(channels) + ".wav", spec);
        EngineRun run;
        const CConversionTask task = TaskFor(source, m_settings);
        ASSERT_EQ(task.sourceChannels, static_cast<uint32_t>(channels));
        run.Add(task);
        run.Start();
        ASSERT_TRUE(run.Wait(30000)) << channels << " channels: the run did not end";
        EXPECT_TRUE(run.Finished()) << channels << " channels";
        const DecodedInfo mp3 = Decode(task.destination);
        EXPECT_TRUE(mp3.ok) << channels << " channels";
        EXPECT_NEAR(mp3.Seconds(), spec.seconds, 0.1) << channels << " channels";
    }
}

TEST_F(BatchTest, ChosenFrequencyAndChannelModeApply)
{
    m_settings.Freq = 1;        // 8000 Hz: no lowpass in the chain
    m_settings.LameChannel = 2; // stereo from a mono source
    m_settings.LameBits = 0;    // 8 kbps
    WavSpec spec;
    spec.channels = 1;
    const std::string source = Wav("m.wav", spec);
    EngineRun run(m_settings); // the run's own bit rate, whatever the global settings hold
    const CConversionTask task = TaskFor(source, m_settings);
    run.Add(task);
    ASSERT_TRUE(run.Run());
    ASSERT_TRUE(run.Finished());
    const DecodedInfo mp3 = Decode(task.destination);
    EXPECT_EQ(mp3.rate, 8000);
    EXPECT_EQ(mp3.channels, 2);
    // The first frame's header: MPEG 2.5 layer III, bit-rate index 1 (8 kbps at that version).
    const auto bytes = ReadBytes(task.destination);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[1] & 0xFE, 0xE2);
    EXPECT_EQ(bytes[2] >> 4, 1);
}

// --- the log -----------------------------------------------------------------------------

void ExpectTaskLines(const std::vector<std::pair<int, std::string>>& lines, size_t at,
                     const std::string& source, const std::string& destination)
{
    ASSERT_GE(lines.size(), at + 6);
    EXPECT_EQ(lines[at], std::make_pair(0, Separator));
    EXPECT_EQ(lines[at + 1], std::make_pair(0, std::string("Start a new converting task.")));
    EXPECT_EQ(lines[at + 2], std::make_pair(0, "Source:  " + source + "."));
    EXPECT_EQ(lines[at + 3], std::make_pair(0, "Destination: " + destination + "."));
    EXPECT_EQ(lines[at + 4].first, 0);
    EXPECT_TRUE(std::regex_match(lines[at + 4].second,
                                 std::regex(R"(Time elapsed \d+\.\d\d secs, speed \d+\.\d\dx\.)")))
        << lines[at + 4].second;
    EXPECT_EQ(lines[at + 5], std::make_pair(0, std::string("Converting status: OK.")));
}

TEST_F(BatchTest, OneTaskRunLogsItsLinesWithoutTotals)
{
    const std::string source = Wav("one.wav");
    EngineRun run;
    run.Add(TaskFor(source, m_settings));
    ASSERT_TRUE(run.Run());

    const auto lines = run.Output().LogLines();
    ASSERT_EQ(lines.size(), 6u);
    ExpectTaskLines(lines, 0, source, m_dir / "out/one.mp3");
    EXPECT_TRUE(run.Finished());

    // The window's events, in order, and the finish after the last log line.
    using Record = CRecordingOutput::Record;
    std::vector<std::string> titles;
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::string> order; // the task's end after its last line, the run's after that
    bool finishedLast = false;
    for (const auto& r : run.Output().Records())
    {
        if (r.kind == Record::Begins)
            titles.push_back(ConvertingTitle(r.index, r.count));
        if (r.kind == Record::Started)
            texts.emplace_back(r.text, r.destination);
        if (r.kind == Record::Ended)
            order.push_back("ended " + std::to_string(r.index) + "/" + std::to_string(r.count) +
                            (r.outcome == TaskOutcome::Converted ? " converted" : " not") + " [" +
                            r.text + "]");
        if (r.kind == Record::Line)
            order.push_back(r.text);
        if (r.kind == Record::Line || r.kind == Record::Finished)
            finishedLast = r.kind == Record::Finished;
    }
    EXPECT_EQ(titles, std::vector<std::string>{"Converting 1/1"});
    EXPECT_EQ(texts,
              (std::vector<std::pair<std::string, std::string>>{{source, m_dir / "out/one.mp3"}}));
    ASSERT_EQ(order.size(), 7u);
    EXPECT_EQ(order[5], "Converting status: OK.");
    EXPECT_EQ(order[6], "ended 0/1 converted []");
    EXPECT_TRUE(finishedLast);

    // Progress: reported during the task without waiting, the last one waited for and complete.
    const auto progress = run.Output().Records(Record::Progress);
    ASSERT_FALSE(progress.empty());
    for (size_t i = 0; i + 1 < progress.size(); ++i)
        EXPECT_FALSE(progress[i].wait);
    EXPECT_TRUE(progress.back().wait);
    EXPECT_FLOAT_EQ(progress.back().overall, 100.0f);
    EXPECT_NEAR(progress.back().current, 100.0f, 0.5f);
}

TEST_F(BatchTest, ThreeTaskRunEndsWithSeparatorAndTotals)
{
    std::vector<std::string> sources = {Wav("a.wav"), Wav("b.wav"), Wav("c.wav")};
    EngineRun run;
    for (const auto& s : sources)
        run.Add(TaskFor(s, m_settings));
    ASSERT_TRUE(run.Run());

    const auto lines = run.Output().LogLines();
    ASSERT_EQ(lines.size(), 20u);
    for (size_t i = 0; i < 3; ++i)
        ExpectTaskLines(lines, i * 6, sources[i],
                        m_dir / ("out/" + std::string(1, static_cast<char>('a' + i)) + ".mp3"));
    EXPECT_EQ(lines[18], std::make_pair(0, Separator));
    EXPECT_TRUE(std::regex_match(
        lines[19].second,
        std::regex(R"(Total time elapsed \d+\.\d\d secs, overall speed \d+\.\d\dx\.)")))
        << lines[19].second;
    EXPECT_TRUE(run.Finished());
    EXPECT_NEAR(run.State().overallSeconds.load(), 3.0f, 0.05f);
}

TEST_F(BatchTest, ExistingDestinationsAreNeverOverwritten)
{
    const std::string source = Wav("take.wav");
    std::filesystem::create_directories(m_dir / "out");
    Touch(m_dir / "out/take.mp3", "first");
    Touch(m_dir / "out/take (2).mp3", "second");
    EngineRun run;
    run.Add(TaskFor(source, m_settings));
    ASSERT_TRUE(run.Run());

    const std::string used = m_dir / "out/take (3).mp3";
    const auto texts = run.LogTexts();
    EXPECT_EQ(texts[3], "Destination: " + used + ".");
    EXPECT_TRUE(Decode(used).ok);
    EXPECT_EQ(ReadBytes(m_dir / "out/take.mp3").size(), 5u);
    EXPECT_EQ(ReadBytes(m_dir / "out/take (2).mp3").size(), 6u);
    bool shown = false;
    for (const auto& r : run.Output().Records(CRecordingOutput::Record::Started))
        shown |= r.destination == used;
    EXPECT_TRUE(shown);
}

TEST_F(BatchTest, SourceWithAStemAtTheNameLimitConvertsAgainIntoTheSameFolder)
{
    // 248 bytes of stem: "<stem> (2).mp3" would be 256 bytes, one more than a name may have.
    std::string utf8;
    for (int i = 0; i < 124; ++i)
        utf8 += "\xC3\xA9";
    for (const std::string& stem : {std::string(248, 'x'), std::string(251, 'y'), utf8})
    {
        SCOPED_TRACE(stem.substr(0, 2));
        const std::string source = Wav(stem + ".wav");
        EngineRun run;
        run.Add(TaskFor(source, m_settings));
        run.Add(TaskFor(source, m_settings));
        ASSERT_TRUE(run.Run());
        EXPECT_TRUE(run.Finished());
        std::vector<std::string> written;
        for (const auto& r : run.Output().Records(CRecordingOutput::Record::Started))
            written.push_back(r.destination);
        ASSERT_EQ(written.size(), 2u);
        EXPECT_EQ(written[0], m_dir / ("out/" + stem + ".mp3"));
        const std::string second = platform::FileNameOf(written[1]);
        EXPECT_LE(second.size(), 255u);
        EXPECT_EQ(second.substr(second.size() - 8), " (2).mp3");
        EXPECT_EQ(second, NumberedFileName(stem, 2, ".mp3"));
        EXPECT_NEAR(Decode(written[0]).Seconds(), 1.0, 0.06);
        EXPECT_NEAR(Decode(written[1]).Seconds(), 1.0, 0.06);
    }
}

TEST_F(BatchTest, SameNameFromTwoFoldersGetsTwoFiles)
{
    std::filesystem::create_directories(m_dir / "x");
    std::filesystem::create_directories(m_dir / "y");
    EngineRun run;
    run.Add(TaskFor(Wav("x/song.wav"), m_settings));
    run.Add(TaskFor(Wav("y/song.wav"), m_settings));
    ASSERT_TRUE(run.Run());
    EXPECT_TRUE(Decode(m_dir / "out/song.mp3").ok);
    EXPECT_TRUE(Decode(m_dir / "out/song (2).mp3").ok);
}

TEST_F(BatchTest, MissingOutputFoldersAreCreated)
{
    m_settings.DesDir = m_dir / "deep/er/still/";
    const std::string source = Wav("n.wav");
    EngineRun run;
    run.Add(TaskFor(source, m_settings));
    ASSERT_TRUE(run.Run());
    EXPECT_TRUE(run.Finished());
    EXPECT_TRUE(Decode(m_dir / "deep/er/still/n.mp3").ok);
}

// --- failures ----------------------------------------------------------------------------

TEST_F(BatchTest, SourceDeletedBeforeItsTaskStopsTheRun)
{
    const std::string first = Wav("gone.wav");
    const std::string second = Wav("kept.wav");
    EngineRun run;
    run.Add(TaskFor(first, m_settings));
    run.Add(TaskFor(second, m_settings));
    std::filesystem::remove(first);
    ASSERT_TRUE(run.Run());

    const auto lines = run.Output().LogLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], std::make_pair(2, std::string("File Error: No such file or directory")));
    EXPECT_EQ(lines[5], std::make_pair(2, std::string("Converting status: ERROR.")));
    EXPECT_FALSE(run.Finished());
    EXPECT_FALSE(std::filesystem::exists(m_dir / "out/gone.mp3"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "out/kept.mp3"));
}

TEST_F(BatchTest, SourceThatBecameANamedPipeFailsWithoutHanging)
{
    const std::string source = Wav("pipe.wav");
    EngineRun run;
    run.Add(TaskFor(source, m_settings));
    std::filesystem::remove(source);
    ASSERT_EQ(mkfifo(source.c_str(), 0644), 0);
    run.Start();
    const bool ended = run.Wait(20000);
    if (!ended)
    {
        // A reader blocked on the pipe ends once a writer comes and goes.
        const int writer = open(source.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
    }
    ASSERT_TRUE(ended) << "the run hung on a named pipe";
    const auto lines = run.Output().LogLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], std::make_pair(2, std::string("File Error: Not a regular file")));
    EXPECT_EQ(lines[5], std::make_pair(2, std::string("Converting status: ERROR.")));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "out/pipe.mp3"));
}

TEST_F(BatchTest, NameTakenAfterItWasChosenMovesToTheNextFreeName)
{
    // Another run creates the chosen name between the runner's choice and the encoder's
    // exclusive create: this run takes the next free name and goes on.
    const std::string a = Wav("a.wav"), b = Wav("b.wav");
    const std::string taken = m_dir / "out/a.mp3";
    EngineRun run;
    run.Add(TaskFor(a, m_settings));
    run.Add(TaskFor(b, m_settings));
    run.Output().SetObserver(
        [&](const CRecordingOutput::Record& r)
        {
            if (r.kind == CRecordingOutput::Record::Line && r.text == "Destination: " + taken + ".")
                Touch(taken, "other run");
        });
    ASSERT_TRUE(run.Run());
    EXPECT_TRUE(run.Finished());
    EXPECT_EQ(ReadBytes(taken).size(), 9u); // the other run's file is untouched
    EXPECT_TRUE(Decode(m_dir / "out/a (2).mp3").ok);
    EXPECT_TRUE(Decode(m_dir / "out/b.mp3").ok);
    const auto texts = run.LogTexts();
    EXPECT_NE(
        std::find(texts.begin(), texts.end(), "Destination: " + (m_dir / "out/a (2).mp3") + "."),
        texts.end());
    // The output is told the name actually written, once, after the name it was first given.
    const auto changed = run.Output().Records(CRecordingOutput::Record::Destination);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].text, a);
    EXPECT_EQ(changed[0].destination, m_dir / "out/a (2).mp3");
    const auto records = run.Output().Records();
    const auto started =
        std::find_if(records.begin(), records.end(),
                     [&](const auto& r) { return r.kind == CRecordingOutput::Record::Started; });
    const auto moved = std::find_if(records.begin(), records.end(),
                                    [&](const auto& r)
                                    { return r.kind == CRecordingOutput::Record::Destination; });
    ASSERT_NE(started, records.end());
    EXPECT_EQ(started->destination, taken);
    EXPECT_LT(started - records.begin(), moved - records.begin());
}

TEST_F(BatchTest, OutputLostWhileItIsWrittenFailsTheTask)
{
    // Once the encoder has written a little, the file is taken away: its folder deleted (the
    // open file goes with it), or the file replaced by another program's.
    struct Case
    {
        const char* what;
        std::function<void(const std::string& folder, const std::string& file)> act;
    } cases[] = {
        {"folder deleted", [](const std::string& folder, const std::string&)
         { std::filesystem::remove_all(folder); }},
        {"file replaced",
         [](const std::string&, const std::string& file)
         {
             std::filesystem::remove(file);
             Touch(file, "other");
         }},
    };
    WavSpec spec;
    spec.seconds = 4;
    const std::string source = Wav("lost.wav", spec);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string folder = m_dir / "lost_out";
        std::filesystem::remove_all(folder);
        m_settings.DesDir = folder + "/";
        EngineRun run;
        const CConversionTask task = TaskFor(source, m_settings);
        run.Add(task);
        std::atomic<int> steps{0};
        run.SetStageStepHook(
            [&](StageStep step)
            {
                if (step == StageStep::Encoding && ++steps == 3)
                    c.act(folder, task.destination);
            });
        ASSERT_TRUE(run.Run());
        const auto lines = run.Output().LogLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2],
                  std::make_pair(2, "Output file " + task.destination +
                                        " was removed or replaced while it was written."));
        EXPECT_EQ(lines.back(), std::make_pair(2, std::string("Converting status: ERROR.")));
        EXPECT_FALSE(run.Finished());
    }
    // The other program's file is neither written nor tagged.
    EXPECT_EQ(ReadBytes(m_dir / "lost_out/lost.mp3"),
              (std::vector<uint8_t>{'o', 't', 'h', 'e', 'r'}));
}

TEST_F(BatchTest, StageThatKeepsMovingIsWaitedForHoweverSlowly)
{
    // Each step of one stage takes a while: far longer in all than the bound, never that long
    // between two steps. The reading step ends long before the stages do (the source fits the
    // rings).
    struct Case
    {
        const char* what;
        StageStep step;
        unsigned stepMs;
    } cases[] = {
        {"slow processing", StageStep::Processing, 20},
        {"slow encoding", StageStep::Encoding, 10},
        {"slow writes", StageStep::EncoderWriting, 10},
    };
    WavSpec spec;
    spec.seconds = 6;
    const std::string source = Wav("slow.wav", spec);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_settings.DesDir = m_dir / (std::string("slow_") + std::to_string(&c - cases) + "/");
        EngineRun run;
        const CConversionTask task = TaskFor(source, m_settings);
        run.Add(task);
        run.SetStageWait(1000);
        run.SetStageStepHook(
            [&](StageStep step)
            {
                if (step == c.step)
                    std::this_thread::sleep_for(std::chrono::milliseconds(c.stepMs));
            });
        ASSERT_TRUE(run.Run());
        EXPECT_TRUE(run.Finished());
        EXPECT_EQ(run.LogTexts().back(), "Converting status: OK.");
        EXPECT_NEAR(Decode(task.destination).Seconds(), 6.0, 0.06);
        EXPECT_TRUE(HasInfoTag(task.destination));
    }
}

TEST_F(BatchTest, DiskThatStallsLongerThanTheBoundDoesNotCutTheFile)
{
    // A write that waits for the disk twice the bound: stopping the encoder could not end
    // the write, only cut the file short after it.
    WavSpec spec;
    spec.seconds = 4;
    const std::string source = Wav("stall.wav", spec);
    EngineRun run;
    const CConversionTask task = TaskFor(source, m_settings);
    run.Add(task);
    run.SetStageWait(300);
    std::atomic<int> writes{0};
    run.SetStageStepHook(
        [&](StageStep step)
        {
            // The stall itself, not a wait for something: twice the bound.
            if (step == StageStep::EncoderWriting && ++writes == 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
        });
    ASSERT_TRUE(run.Run());
    EXPECT_GE(writes.load(), 10);
    EXPECT_TRUE(run.Finished());
    EXPECT_EQ(run.LogTexts().back(), "Converting status: OK.");
    EXPECT_NEAR(Decode(task.destination).Seconds(), 4.0, 0.06);
}

TEST_F(BatchTest, StageThatStopsMovingIsStoppedNamedAndLeavesNoFinishedLookingFile)
{
    struct Case
    {
        const char* what;
        StageStep step;
        const char* line;
    } cases[] = {
        {"processing", StageStep::Processing,
         "The processing stage made no progress for 0.3 seconds and was stopped."},
        {"encoding", StageStep::Encoding,
         "The encoding stage made no progress for 0.3 seconds and was stopped."},
    };
    WavSpec spec;
    spec.seconds = 4;
    const std::string source = Wav("stuck.wav", spec);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string folder = m_dir / (std::string("stuck_") + c.what);
        m_settings.DesDir = folder + "/";
        EngineRun run;
        const CConversionTask task = TaskFor(source, m_settings);
        run.Add(task);
        run.Add(task); // never reached: the run ends at its first failure
        run.SetStageWait(300);
        ConversionRunState& state = run.State();
        std::atomic<int> steps{0};
        // The stage's third step never ends by itself: it waits until the run is stopped.
        run.SetStageStepHook(
            [&](StageStep step)
            {
                if (step == c.step && ++steps == 3)
                {
                    EXPECT_TRUE(WaitFor([&] { return !state.IsRunning(); }))
                        << "the stage was never stopped";
                }
            });
        ASSERT_TRUE(run.Run());
        const auto lines = run.Output().LogLines();
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[3].second, "Destination: " + task.destination + ".");
        EXPECT_EQ(lines[4], std::make_pair(2, std::string(c.line)));
        EXPECT_EQ(lines[5],
                  std::make_pair(0, "The incomplete file " + task.destination + " was removed."));
        EXPECT_EQ(lines[6], std::make_pair(2, std::string("Converting status: ERROR.")));
        EXPECT_FALSE(run.Finished());
        // Nothing under the final name, nor anywhere else in the folder.
        EXPECT_FALSE(std::filesystem::exists(task.destination));
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
}

TEST_F(BatchTest, StoppedStageNeverRemovesAFileItDidNotCreate)
{
    // The encoder's file is replaced by another program's while the stage stands still; the
    // bound stops the stage, and the other program's file stays.
    WavSpec spec;
    spec.seconds = 4;
    const std::string source = Wav("theirs.wav", spec);
    EngineRun run;
    const CConversionTask task = TaskFor(source, m_settings);
    run.Add(task);
    run.SetStageWait(300);
    ConversionRunState& state = run.State();
    std::atomic<int> steps{0};
    run.SetStageStepHook(
        [&](StageStep step)
        {
            if (step != StageStep::Encoding || ++steps != 3)
                return;
            std::filesystem::remove(task.destination);
            Touch(task.destination, "theirs");
            EXPECT_TRUE(WaitFor([&] { return !state.IsRunning(); }))
                << "the stage was never stopped";
        });
    ASSERT_TRUE(run.Run());
    const auto texts = run.LogTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "The encoding stage made no progress for 0.3 seconds and was stopped."),
              texts.end());
    EXPECT_EQ(texts.back(), "Converting status: ERROR.");
    EXPECT_EQ(ReadBytes(task.destination), (std::vector<uint8_t>{'t', 'h', 'e', 'i', 'r', 's'}));
}

// In a fresh process whose address space has room for no new thread stack, with one idle thread
// kept from an earlier worker: the runner starts the processing stage on that thread and
// cannot start the encoder. Returns 0 when the task failed with that logged and no file left.
int ConvertTaskWithRoomForOneThread(const std::string& source, const AppSettingsRecord& settings)
{
    CConversionTask task = TaskFor(source, settings);
    CRecordingOutput sink;
    CConversionRun run(sink, RunSettingsOf(settings));
    InitAudioProcessing();
    {
        // Ended workers stay idle for a while, ready for the next one.
        platform::CWorkerThread warm;
        if (!warm.Create([] { return 0; }))
            return 5;
        warm.Resume();
        warm.Release();
    }
    run.m_run.running = true;
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    const rlim_t room =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (3u << 20);
    struct rlimit limit
    {
        room, room
    };
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
        return 3;
    const TaskOutcome outcome = ConvertTask(run, task, 0, 1);
    if (outcome != TaskOutcome::Failed)
        return 4; // the encoder's thread found room after all (memory freed meanwhile)
    const auto lines = sink.LogLines();
    // The kept thread was not back among the idle ones yet, so the processing stage could not
    // start either: this round shows nothing about the encoder.
    const auto decoding = std::make_pair(2, "An error occurred while decoding " + task.source);
    if (std::find(lines.begin(), lines.end(), decoding) != lines.end())
        return 6;
    const auto error =
        std::make_pair(2, std::string("An error occurred while processing audio data"));
    if (std::find(lines.begin(), lines.end(), error) == lines.end())
        return 1;
    return std::filesystem::exists(task.destination) ? 2 : 0;
}

TEST_F(BatchTest, EncoderThreadThatCannotStartIsLogged)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an address-space limit cannot coexist with a sanitizer's shadow memory";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "an address-space limit cannot coexist with a sanitizer's shadow memory";
#endif
#endif
    if (std::getenv("SONORIA_TEST_NO_THREAD_ROOM"))
    {
        // _Exit runs no destructor: the child's own folder goes first.
        const int code = ConvertTaskWithRoomForOneThread(Wav("room.wav"), m_settings);
        std::filesystem::remove_all(m_dir.Path());
        std::_Exit(code);
    }
    const std::string self = ThisExecutable();
    ASSERT_FALSE(self.empty());
    ChildResult r;
    for (int round = 0; round < 20; ++round)
    {
        r = RunCommand(std::string("SONORIA_TEST_NO_THREAD_ROOM=1 exec '") + self +
                           "' --gtest_filter=BatchTest.EncoderThreadThatCannotStartIsLogged",
                       m_dir / "stdout.txt", m_dir / "stderr.txt", 30000);
        // A round that shows nothing (see the codes above) is tried again.
        if (!r.Exited(4) && !r.Exited(6))
            break;
    }
    EXPECT_TRUE(r.Exited(0)) << "timed out " << r.timedOut << ", signal " << r.signaled << ", code "
                             << r.code;
}

TEST_F(BatchTest, FailureInTheSecondOfThreeKeepsTheFirstAndSkipsTheThird)
{
    const std::string a = Wav("a.wav"), b = Wav("b.wav"), c = Wav("c.wav");
    EngineRun run;
    run.Add(TaskFor(a, m_settings));
    run.Add(TaskFor(b, m_settings));
    run.Add(TaskFor(c, m_settings));
    Touch(b, "this is no longer a wave file"); // probed fine, unreadable when its turn comes
    ASSERT_TRUE(run.Run());

    const auto lines = run.Output().LogLines();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[5].second, "Converting status: OK.");
    EXPECT_EQ(lines[10], std::make_pair(2, "Error : could not open file : " + b));
    EXPECT_EQ(lines[11], std::make_pair(2, std::string("Converting status: ERROR.")));
    EXPECT_FALSE(run.Finished());
    // Each task's end, typed: the failed one with the line that says why, not its status line.
    const auto ended = run.Output().Records(CRecordingOutput::Record::Ended);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].index, 0);
    EXPECT_EQ(ended[0].outcome, TaskOutcome::Converted);
    EXPECT_EQ(ended[0].text, "");
    EXPECT_EQ(ended[1].index, 1);
    EXPECT_EQ(ended[1].count, 3);
    EXPECT_EQ(ended[1].outcome, TaskOutcome::Failed);
    EXPECT_EQ(ended[1].text, "Error : could not open file : " + b);
    EXPECT_NEAR(Decode(m_dir / "out/a.mp3").Seconds(), 1.0, 0.06);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "out/b.mp3")); // begun, flushed, closed
    EXPECT_FALSE(std::filesystem::exists(m_dir / "out/c.mp3"));
}

TEST_F(BatchTest, EncoderLibraryProblemsStopTheRunWithTheirMessages)
{
    struct Case
    {
        const char* library;
        const char* line;
        const char* box;
    } cases[] = {
        {"liblame_enc_missing.so", "Error loading liblame_enc.so", "Error Loading liblame_enc.so"},
        {"liblame_enc_broken.so", "Unable to get LAME interfaces", "Unable to Get LAME Interfaces"},
    };
    const std::string source = Wav("lib.wav");
    constexpr unsigned bound = 250;
    for (const auto& c : cases)
    {
        EngineRun run;
        run.SetEncoderLibrary(c.library);
        run.SetStageWait(bound);
        run.Add(TaskFor(source, m_settings));
        // The user answers the box long after the stage bound: until a stage was stopped for
        // standing still, or well past the bound. A stage waiting for the user is not standing
        // still. (The output's observer runs inside its MessageBox.)
        const auto stageStopped = [&run]
        {
            for (const std::string& text : run.LogTexts())
                if (text.find("made no progress") != std::string::npos)
                    return true;
            return false;
        };
        run.Output().SetObserver(
            [&](const CRecordingOutput::Record& record)
            {
                if (record.kind == CRecordingOutput::Record::Box)
                    WaitUntil(stageStopped, 4 * bound);
            });
        ASSERT_TRUE(run.Run());
        EXPECT_FALSE(stageStopped()) << c.library;
        const auto lines = run.Output().LogLines();
        ASSERT_EQ(lines.size(), 6u) << c.library;
        EXPECT_EQ(lines[4], std::make_pair(2, std::string(c.line)));
        EXPECT_EQ(lines[5], std::make_pair(2, std::string("Converting status: ERROR.")));
        EXPECT_EQ(run.Output().BoxTexts(), std::vector<std::string>{c.box});
        EXPECT_FALSE(run.Finished());
        EXPECT_FALSE(std::filesystem::exists(m_dir / "out/lib.mp3"));
    }
}

TEST_F(BatchTest, LibraryWithoutInfoTagEntryStillTagsTheFile)
{
    const std::string source = Wav("tag.wav");
    EngineRun run;
    run.SetEncoderLibrary("liblame_enc_notag.so");
    run.Add(TaskFor(source, m_settings));
    ASSERT_TRUE(run.Run());
    EXPECT_TRUE(run.Finished());
    EXPECT_TRUE(HasInfoTag(m_dir / "out/tag.mp3"));
}

TEST_F(BatchTest, FolderThatCannotBeCreatedEndsTheRunAtOnce)
{
    Touch(m_dir / "blocker");
    std::filesystem::create_symlink(m_dir / "nowhere", m_dir / "dangling");
    const std::string source = Wav("f.wav");
    struct Case
    {
        const char* what;
        std::string folder;
    } cases[] = {
        {"a level on the way is a file", m_dir / "blocker/sub"},
        {"the folder is a file", m_dir / "blocker"},
        {"the folder is a dangling link", m_dir / "dangling"},
    };
    for (const auto& c : cases)
    {
        m_settings.DesDir = c.folder + "/";
        EngineRun run;
        run.Add(TaskFor(source, m_settings));
        run.Add(TaskFor(source, m_settings));
        ASSERT_TRUE(run.Run());
        // No status line, and the second task never begins.
        const auto lines = run.Output().LogLines();
        ASSERT_EQ(lines.size(), 2u) << c.what;
        EXPECT_EQ(lines[0].second, Separator) << c.what;
        EXPECT_EQ(lines[1], std::make_pair(2, "Fail to create folder " + c.folder + " !"))
            << c.what;
        EXPECT_FALSE(run.Finished()) << c.what;
        EXPECT_EQ(run.Output().Count(CRecordingOutput::Record::Begins), 1) << c.what;
        EXPECT_EQ(run.Output().Count(CRecordingOutput::Record::Started), 0) << c.what;
        const auto ended = run.Output().Records(CRecordingOutput::Record::Ended);
        ASSERT_EQ(ended.size(), 1u) << c.what;
        EXPECT_EQ(ended[0].outcome, TaskOutcome::NoFolder) << c.what;
        EXPECT_EQ(ended[0].text, lines[1].second) << c.what;
    }
    EXPECT_EQ(ReadText(m_dir / "blocker"), "x");
    EXPECT_FALSE(std::filesystem::exists(m_dir / "nowhere"));
}

TEST_F(BatchTest, WriteErrorIsReportedAndTheRunFails)
{
    WavSpec spec;
    spec.seconds = 4; // about 64 KB of MP3 at 128 kbps
    const std::string source = Wav("big.wav", spec);
    EngineRun run;
    run.Add(TaskFor(source, m_settings));

    // A file-size limit makes writes beyond 16 KB fail instead of raising SIGXFSZ.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    limited.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool ended = run.Run();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(ended);

    const auto texts = run.LogTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Output file write error"), texts.end());
    EXPECT_EQ(texts.back(), "Converting status: ERROR.");
    EXPECT_FALSE(run.Finished());
    EXPECT_LE(std::filesystem::file_size(m_dir / "out/big.mp3"), 16u * 1024);
}

// --- pause, resume, cancel ---------------------------------------------------------------

TEST_F(BatchTest, PausingAndResumingWritesTheSameBytesAsAnUnpausedRun)
{
    WavSpec spec;
    spec.seconds = 40;
    const std::string source = Wav("p.wav", spec);

    EngineRun plain;
    plain.Add(TaskFor(source, m_settings));
    ASSERT_TRUE(plain.Run());
    ASSERT_TRUE(plain.Finished());
    const auto expected = ReadBytes(m_dir / "out/p.mp3");

    m_settings.DesDir = m_dir / "paused/";
    // A pause asked for lands at the encoder's next step, where it looks for one anyway: from
    // then on nothing may be encoded or reported until it is lifted. The flags outlive the run.
    std::atomic<bool> pauseWanted{false};
    std::atomic<bool> pauseTaken{false};
    EngineRun run;
    run.Add(TaskFor(source, m_settings));
    ConversionRunState& state = run.State();
    run.SetStageStepHook(
        [&](StageStep step)
        {
            if (step == StageStep::Encoding && pauseWanted.exchange(false))
            {
                state.paused = true;
                pauseTaken = true;
            }
        });
    pauseWanted = true; // the first pause lands at the encoder's first step, however fast it is
    ASSERT_TRUE(StartAndWaitForEncoding(run));
    const auto ended = [&] { return run.Wait(0); };
    int pausesSeen = 0;
    for (int i = 0; i < 4 && !ended(); ++i)
    {
        if (i > 0)
            pauseWanted = true;
        ASSERT_TRUE(WaitFor([&] { return pauseTaken.load() || ended(); }));
        pauseWanted = false;
        const uint64_t done = state.currentDone.load();
        const int messages = run.Output().Count(CRecordingOutput::Record::Progress);
        // Shows that nothing moves while paused: a bound, as there is no event to wait for.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (pauseTaken && !ended() && state.currentDone.load() < plain.State().currentDone.load())
        {
            ++pausesSeen;
            EXPECT_EQ(state.currentDone.load(), done) << "encoded while paused";
            EXPECT_EQ(run.Output().Count(CRecordingOutput::Record::Progress), messages)
                << "progress while paused";
        }
        pauseTaken = false;
        state.paused = false;
        // Resumed: the encoder moves again (or the run ends).
        ASSERT_TRUE(WaitFor([&] { return state.currentDone.load() > done || ended(); }));
    }
    ASSERT_TRUE(run.Wait());
    ASSERT_TRUE(run.Finished());
    EXPECT_GE(pausesSeen, 1);
    EXPECT_EQ(ReadBytes(m_dir / "paused/p.mp3"), expected);
}

TEST_F(BatchTest, CancelEndsEveryStagePromptlyAndLeavesATaggedFile)
{
    WavSpec spec;
    spec.seconds = 60;
    const std::string source = Wav("c.wav", spec);
    EngineRun run;
    run.Add(TaskFor(source, m_settings));
    run.Add(TaskFor(source, m_settings));
    ConversionRunState& state = run.State();
    ASSERT_TRUE(StartAndWaitForEncoding(run));
    run.Cancel();
    ASSERT_TRUE(run.Wait(10000)) << "the stages did not end";

    EXPECT_FALSE(state.processorThread.IsCreated());
    EXPECT_FALSE(state.encoderThread.IsCreated());
    EXPECT_EQ(run.LogTexts().back(), "Converting status: ERROR.");
    EXPECT_EQ(run.LogTexts().size(), 5u); // four task lines, the status; no second task
    EXPECT_FALSE(run.Finished());
    const std::string begun = m_dir / "out/c.mp3";
    EXPECT_TRUE(HasInfoTag(begun));
    const DecodedInfo mp3 = Decode(begun);
    EXPECT_TRUE(mp3.ok);
    EXPECT_LT(mp3.Seconds(), 60.0);
}

TEST_F(BatchTest, CancelWhileAStageStandsStillKeepsTheBegunFileAndNamesNoStage)
{
    // Cancelling is no stopped stage: the begun file is closed and tagged, as always.
    WavSpec spec;
    spec.seconds = 4;
    const std::string source = Wav("held.wav", spec);
    EngineRun run;
    const CConversionTask task = TaskFor(source, m_settings);
    run.Add(task);
    ConversionRunState& state = run.State();
    std::atomic<bool> held{false};
    run.SetStageStepHook(
        [&](StageStep step)
        {
            if (step == StageStep::Encoding && !held.exchange(true))
            {
                EXPECT_TRUE(WaitFor([&] { return !state.IsRunning(); }))
                    << "the cancel did not arrive";
            }
        });
    run.Start();
    ASSERT_TRUE(WaitFor([&] { return held.load(); }));
    run.Cancel(); // before the bound is reached
    ASSERT_TRUE(run.Wait(10000));
    const auto texts = run.LogTexts();
    ASSERT_EQ(texts.size(), 5u) << "four task lines and the status, no stage line";
    EXPECT_EQ(texts.back(), "Converting status: ERROR.");
    EXPECT_TRUE(HasInfoTag(task.destination));
    EXPECT_TRUE(Decode(task.destination).ok);
}

TEST_F(BatchTest, PausedTaskThatOutlivesTheStageBoundStillCompletes)
{
    // The whole source fits the rings, so reading and processing end while the encoder is
    // paused; the runner's bound on the wait must not count the paused time against it.
    WavSpec spec;
    spec.seconds = 2;
    const std::string source = Wav("bound.wav", spec);
    std::atomic<bool> pausedOnce{false}; // outlives the run, whose stages call the hook
    EngineRun run;
    const CConversionTask task = TaskFor(source, m_settings);
    run.Add(task);
    const unsigned boundMs = 200;
    run.SetStageWait(boundMs);
    ConversionRunState& state = run.State();
    // Paused at the encoder's first step, long before it could be done.
    run.SetStageStepHook(
        [&](StageStep step)
        {
            if (step == StageStep::Encoding && !pausedOnce.exchange(true))
                state.paused = true;
        });
    run.Start();
    // Reading and processing have ended (the processing stage ends only after the reader).
    ASSERT_TRUE(
        WaitFor([&] { return state.processorProgress > 0 && state.processorThread.Wait(0); }));
    ASSERT_TRUE(state.IsRunning());
    EXPECT_LT(state.currentDone.load(), task.destSamples);
    // Only the encoder's wait is left: staying paused twice the bound shows that the paused
    // time is not counted. There is no event to wait for, only a bound to outlast.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * boundMs));
    EXPECT_TRUE(state.IsRunning()) << "the paused encoder was stopped";
    state.paused = false;
    ASSERT_TRUE(run.Wait());
    EXPECT_TRUE(run.Finished());
    EXPECT_NEAR(Decode(m_dir / "out/bound.mp3").Seconds(), 2.0, 0.06);
}

} // namespace
