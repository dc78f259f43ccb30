// The source's tags as the encoder writes them, in front of the audio of the file it creates:
// files that end early, names taken meanwhile and jobs side by side keep each tag with its own
// audio and the Info frame on the first frame after the tag.
#include "engine/parallel_batch.h"

#include "tests/support/engine_fixture.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sndfile.h>
#include <sys/resource.h>

using namespace testing_support;

namespace
{

using Bytes = std::vector<uint8_t>;

constexpr unsigned EventBoundMs = 60000;

// A WAV of tones whose INFO list names the title (libsndfile writes it).
void TaggedWav(const std::string& path, const std::string& title, double seconds)
{
    WavSpec tones;
    tones.seconds = seconds;
    WriteWav(path, tones);
    SF_INFO info{};
    SNDFILE* in = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(in, nullptr);
    std::vector<short> samples(static_cast<size_t>(info.frames * info.channels));
    ASSERT_EQ(sf_read_short(in, samples.data(), static_cast<sf_count_t>(samples.size())),
              static_cast<sf_count_t>(samples.size()));
    sf_close(in);
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(sf_set_string(out, SF_STR_TITLE, title.c_str()), 0);
    ASSERT_EQ(sf_write_short(out, samples.data(), static_cast<sf_count_t>(samples.size())),
              static_cast<sf_count_t>(samples.size()));
    sf_close(out);
}

// The title of the ID3v2.3 tag the MP3 starts with; empty when it starts with none.
std::string Id3v23Title(const std::string& mp3)
{
    TagLib::MPEG::File file(mp3.c_str(), false);
    if (!file.hasID3v2Tag() || file.ID3v2Tag()->header()->majorVersion() != 3)
        return {};
    return file.ID3v2Tag()->title().to8Bit(true);
}

class TagsInRunTest : public ::testing::Test
{
protected:
    AppSettingsRecord Settings(const std::string& folder, bool copyTags = true) const
    {
        AppSettingsRecord settings;
        settings.DesDir = m_dir / folder;
        settings.CopyTags = copyTags;
        return settings;
    }

    TempDir m_dir;
};

// Cancelled, failed on a write, or finished by a library without the Info tag entry: whatever
// the file holds begins with the tag, and the Info frame is the first frame after it.
TEST_F(TagsInRunTest, ABegunFileKeepsTheTagInFrontOfItsInfoFrame)
{
    struct Case
    {
        const char* what;
        const char* library;        // nullptr: the program's
        size_t sizeLimit;           // 0: none
        bool cancelAtFirstChunk;    // cancelled once the encoder has encoded its first chunk
        const char* expectedStatus; // the task's last line
    };
    const Case cases[] = {
        {"cancelled", nullptr, 0, true, "Converting status: ERROR."},
        {"write error", nullptr, 16 * 1024, false, "Converting status: ERROR."},
        {"library without beWriteInfoTag", "liblame_enc_notag.so", 0, false,
         "Converting status: OK."},
    };
    const std::string source = m_dir / "take.wav";
    TaggedWav(source, "Late take", 4); // about 64 KB of MP3
    ASSERT_FALSE(HasFailure());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const AppSettingsRecord settings = Settings(std::string(c.what) + "/");
        const CConversionTask task = TaskFor(source, settings);
        std::atomic<bool> held{false}; // outlives the run, whose encoder calls the hook
        EngineRun run(settings);
        if (c.library)
            run.SetEncoderLibrary(c.library);
        run.Add(task);
        ConversionRunState& state = run.State();
        if (c.cancelAtFirstChunk)
        {
            run.SetStageStepHook(
                [&](StageStep step)
                {
                    if (step == StageStep::Encoding && !held.exchange(true))
                    {
                        EXPECT_TRUE(WaitUntil([&] { return !state.IsRunning(); }, EventBoundMs));
                    }
                });
        }

        rlimit old = {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.sizeLimit)
        {
            rlimit limited = old;
            limited.rlim_cur = c.sizeLimit;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        run.Start();
        if (c.cancelAtFirstChunk)
        {
            ASSERT_TRUE(WaitUntil([&] { return held.load(); }, EventBoundMs));
            run.Cancel();
        }
        const bool ended = run.Wait();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        ASSERT_TRUE(ended);

        const auto texts = run.LogTexts();
        EXPECT_EQ(texts.back(), c.expectedStatus);
        if (c.sizeLimit)
        {
            EXPECT_NE(std::find(texts.begin(), texts.end(), "Output file write error"),
                      texts.end());
            EXPECT_LE(std::filesystem::file_size(task.destination), c.sizeLimit);
        }
        const Bytes mp3 = ReadBytes(task.destination);
        EXPECT_GT(mp3.size(), Id3v2TagSize(mp3) + 1000) << "audio behind the tag";
        EXPECT_EQ(Id3v23Title(task.destination), "Late take");
        EXPECT_TRUE(HasInfoTag(task.destination));
        if (!c.sizeLimit)
        {
            EXPECT_TRUE(Decode(task.destination).ok);
        }
    }
}

TEST_F(TagsInRunTest, ANameTakenMeanwhileGetsTheTagAndTheOtherFileKeepsItsBytes)
{
    // Another run creates the chosen name between the runner's choice and the encoder's
    // exclusive create: the tag goes into the file at the next free name, with its audio.
    const std::string source = m_dir / "a.wav";
    TaggedWav(source, "Moved", 1);
    ASSERT_FALSE(HasFailure());
    const AppSettingsRecord plainSettings = Settings("plain/", false);
    EngineRun plain(plainSettings);
    const CConversionTask plainTask = TaskFor(source, plainSettings);
    plain.Add(plainTask);
    ASSERT_TRUE(plain.Run());
    ASSERT_TRUE(plain.Finished());

    const AppSettingsRecord settings = Settings("out/");
    const std::string taken = m_dir / "out/a.mp3";
    EngineRun run(settings);
    run.Add(TaskFor(source, settings));
    run.Output().SetObserver(
        [&](const CRecordingOutput::Record& r)
        {
            if (r.kind == CRecordingOutput::Record::Line && r.text == "Destination: " + taken + ".")
                std::ofstream(taken) << "other run";
        });
    ASSERT_TRUE(run.Run());
    EXPECT_TRUE(run.Finished());

    EXPECT_EQ(ReadBytes(taken), (Bytes{'o', 't', 'h', 'e', 'r', ' ', 'r', 'u', 'n'}));
    const std::string moved = m_dir / "out/a (2).mp3";
    const Bytes tagged = ReadBytes(moved);
    ASSERT_GT(Id3v2TagSize(tagged), 10u);
    EXPECT_EQ(BytesAfter(tagged, Id3v2TagSize(tagged)), ReadBytes(plainTask.destination));
    EXPECT_EQ(Id3v23Title(moved), "Moved");
}

TEST_F(TagsInRunTest, JobsSideBySideEachWriteTheirOwnSourcesTag)
{
    // Every job reads its own source's tags while the others encode: no title may land in
    // another file, and each tag stands before the audio one job alone would write.
    std::vector<std::string> sources;
    for (const char* name : {"one", "two", "three", "four", "five"})
    {
        sources.push_back(m_dir / (std::string("in/") + name + ".wav"));
        std::filesystem::create_directories(m_dir / "in");
        TaggedWav(sources.back(), std::string("Title ") + name, 0.5);
        ASSERT_FALSE(HasFailure());
    }
    const auto tasksFor = [&](const AppSettingsRecord& settings)
    {
        std::vector<CConversionTask> tasks;
        for (const std::string& source : sources)
            tasks.push_back(TaskFor(source, settings));
        return tasks;
    };
    const AppSettingsRecord plainSettings = Settings("plain/", false);
    CRecordingOutput plainOutput;
    CParallelBatch plain(plainOutput, tasksFor(plainSettings), 1, RunSettingsOf(plainSettings));
    ASSERT_TRUE(plain.Run());

    const AppSettingsRecord settings = Settings("jobs/");
    CRecordingOutput output;
    CParallelBatch batch(output, tasksFor(settings), 3, RunSettingsOf(settings));
    ASSERT_TRUE(batch.Run());
    EXPECT_EQ(batch.Converted(), 5);

    for (const char* name : {"one", "two", "three", "four", "five"})
    {
        SCOPED_TRACE(name);
        const std::string mp3 = m_dir / (std::string("jobs/") + name + ".mp3");
        const Bytes tagged = ReadBytes(mp3);
        EXPECT_EQ(Id3v23Title(mp3), std::string("Title ") + name);
        EXPECT_EQ(BytesAfter(tagged, Id3v2TagSize(tagged)),
                  ReadBytes(m_dir / (std::string("plain/") + name + ".mp3")));
    }
}

} // namespace
