/*
 * Tests the file-list commands below the window: RenameListFile, which renames a file inside its
 * own folder and returns an errno code, and PlanConversion, which turns source rows into
 * conversion tasks with destination paths and expected output sample counts. The rename cases
 * check the returned code and also that a refused rename leaves both files' bytes unchanged. One
 * test follows a renamed row from the probe, through the plan, to an engine run, and then decodes
 * the MP3. PlanConversion is also checked to create the output folder, while a folder it cannot
 * make still yields tasks.
 */
#include "app/audio_file.h"
#include "app/list_commands.h"
#include "tests/support/engine_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sys/stat.h>

using namespace testing_support;

namespace
{

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST(RenameListFile, RefusesAnythingButAFreePlainName)
{
    TempDir dir;
    mkdir((dir / "sub").c_str(), 0700);
    std::ofstream(dir / "a.wav") << "a bytes";
    std::ofstream(dir / "b.wav") << "b bytes";
    const std::vector<uint8_t> aBytes = ReadBytes(dir / "a.wav");
    const std::vector<uint8_t> bBytes = ReadBytes(dir / "b.wav");
    // Every case renames the same a.wav, so each refusal must leave both files intact for the
    // later cases to mean anything. Empty names, dot names and any name with a slash give EINVAL.
    // Names already present in the folder give EEXIST, including a folder and the file's own name.
    struct Case
    {
        const char* name;
        int error;
    } cases[] = {
        {"", EINVAL},          {".", EINVAL},        {"..", EINVAL},
        {"sub/a.wav", EINVAL}, {"../a.wav", EINVAL}, {"/tmp/a.wav", EINVAL},
        {"b.wav", EEXIST},     {"sub", EEXIST},      {"a.wav", EEXIST},
    };
    for (const auto& c : cases)
    {
        // The name is streamed in quotes so that the empty name still shows in a failure message.
        EXPECT_EQ(RenameListFile(dir / "a.wav", c.name), c.error) << '"' << c.name << '"';
        EXPECT_EQ(ReadBytes(dir / "a.wav"), aBytes) << c.name;
        EXPECT_EQ(ReadBytes(dir / "b.wav"), bBytes) << c.name;
    }
    // Confirms that the refused "sub/a.wav" did not move the file into the subfolder.
    EXPECT_FALSE(Exists(dir / "sub/a.wav"));
    // A missing source gives ENOENT, since the new name itself is a free plain name.
    EXPECT_EQ(RenameListFile(dir / "missing.wav", "c.wav"), ENOENT);
}

// A row renamed to b.mp3 keeps its probed entry: it still converts, now to b.mp3.
TEST(RenameListFile, RenamedRowConvertsUnderItsNewName)
{
    TempDir dir;
    WavSpec wav;
    wav.seconds = 0.5;
    WriteWav(dir / "a.wav", wav);
    AudioFileEntry entry;
    // The entry is probed under the old name and the file is renamed afterwards, so the plan gets
    // an entry that was made for a.wav.
    ASSERT_EQ(ProbeAudioFile(dir / "a.wav", "a.wav", DefaultFileTypeTable(), entry),
              ProbeResult::Ok);

    ASSERT_EQ(RenameListFile(dir / "a.wav", "b.mp3"), 0);
    EXPECT_FALSE(Exists(dir / "a.wav"));

    AppSettingsRecord settings;
    settings.DesDir = dir / "out/";
    const ConversionPlan plan =
        PlanConversion({{dir.Path() + "/", "b.mp3", entry}}, false, settings);
    ASSERT_EQ(plan.tasks.size(), 1u);
    EXPECT_EQ(plan.tasks[0].source, dir / "b.mp3");
    // The source type comes from the probed entry and not from the .mp3 extension of the new name.
    EXPECT_EQ(plan.tasks[0].sourceType, FileTypeWav);
    // The destination keeps the row's base name, with .mp3, under DesDir.
    EXPECT_EQ(plan.tasks[0].destination, dir / "out/b.mp3");

    EngineRun run;
    run.Add(plan.tasks[0]);
    ASSERT_TRUE(run.Run());
    EXPECT_TRUE(run.Finished());
    const DecodedInfo mp3 = Decode(dir / "out/b.mp3");
    ASSERT_TRUE(mp3.ok);
    EXPECT_EQ(mp3.channels, 2);
    EXPECT_NEAR(mp3.Seconds(), 0.5, 0.1);
}

// Builds an entry by hand, without a file, so that planning sees exact rates, channels and sample
// counts; invalid becomes 1 or 0.
AudioFileEntry Entry(uint32_t rate, uint32_t channels, uint64_t totalSamples, bool invalid = false)
{
    AudioFileEntry entry;
    entry.type = 1;
    entry.sampleRate = rate;
    entry.channels = channels;
    entry.totalSamples = totalSamples;
    entry.invalid = invalid ? 1 : 0;
    return entry;
}

TEST(PlanConversion, TakesRowsInListOrderSkippingInvalidAndUnselected)
{
    AppSettingsRecord settings;
    settings.DesDir = "/out/";
    settings.Freq = 5;        // 22050 Hz
    settings.LameChannel = 1; // mono
    // Shown in this order after sorting; two rows share a name in different folders.
    const std::vector<SourceRow> rows = {
        {"/b/", "song.live.wav", Entry(44100, 2, 882000), true},
        {"/a/", "bad.wav", Entry(44100, 2, 1000, true), true},
        {"/a/", "song.live.wav", Entry(22050, 1, 1001), false},
        {"/c/", "noext", Entry(11025, 1, 11025), true},
    };
    struct Case
    {
        bool selectedOnly;
        std::vector<std::string> sources;
        uint64_t overallTotal;
    } cases[] = {
        // 882000 samples at 44100 Hz stereo to 22050 Hz mono: a quarter, 220500.
        {false, {"/b/song.live.wav", "/a/song.live.wav", "/c/noext"}, 220500 + 1001 + 22050},
        {true, {"/b/song.live.wav", "/c/noext"}, 220500 + 22050},
    };
    // With selectedOnly false only the invalid row is dropped. The /a/ row is already at 22050 Hz
    // mono and keeps 1001 samples, and the /c/ row goes from 11025 Hz to 22050 Hz, doubling 11025
    // to 22050. With selectedOnly true the unselected /a/ row goes too.
    for (const auto& c : cases)
    {
        const ConversionPlan plan = PlanConversion(rows, c.selectedOnly, settings);
        ASSERT_EQ(plan.tasks.size(), c.sources.size()) << c.selectedOnly;
        uint64_t sum = 0;
        for (size_t i = 0; i < plan.tasks.size(); ++i)
        {
            EXPECT_EQ(plan.tasks[i].source, c.sources[i]) << c.selectedOnly << i;
            sum += plan.tasks[i].destSamples;
        }
        EXPECT_EQ(plan.overallTotal, c.overallTotal) << c.selectedOnly;
        // The plan's overall total must equal the sum of its tasks' destSamples.
        EXPECT_EQ(sum, plan.overallTotal);
    }
    const ConversionPlan all = PlanConversion(rows, false, settings);
    EXPECT_EQ(all.tasks[0].destination, "/out/song.live.mp3");
    EXPECT_EQ(all.tasks[1].destination, "/out/song.live.mp3"); // the runner makes it unique
    // A name without an extension gets .mp3 appended.
    EXPECT_EQ(all.tasks[2].destination, "/out/noext.mp3");
    EXPECT_EQ(all.tasks[0].destSamples, 220500u);

    // Nothing selected, or nothing valid: no task.
    std::vector<SourceRow> none = rows;
    for (auto& row : none)
        row.selected = false;
    EXPECT_TRUE(PlanConversion(none, true, settings).tasks.empty());
    // rows[1] is the invalid row, so a plan of it alone has no task and a zero total.
    EXPECT_TRUE(PlanConversion({rows[1]}, false, settings).tasks.empty());
    EXPECT_EQ(PlanConversion({rows[1]}, false, settings).overallTotal, 0u);
}

TEST(PlanConversion, CreatesTheOutputFolderFirst)
{
    TempDir dir;
    // A plain file named "file" makes any folder under it impossible to create.
    std::ofstream(dir / "file") << "not a folder";
    AppSettingsRecord settings;
    const std::vector<SourceRow> rows = {{"/in/", "a.wav", Entry(44100, 2, 1000)}};

    settings.DesDir = dir / "deep/er/out/";
    // Planning creates the missing nested folders deep/er/out on its own.
    EXPECT_EQ(PlanConversion(rows, false, settings).tasks.size(), 1u);
    struct stat st;
    ASSERT_EQ(stat(settings.DesDir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // A folder that cannot be made is not reported here: the batch runner reports it.
    settings.DesDir = dir / "file/out/";
    const ConversionPlan plan = PlanConversion(rows, false, settings);
    ASSERT_EQ(plan.tasks.size(), 1u);
    // The destination is still built from DesDir although that folder could not be made.
    EXPECT_EQ(plan.tasks[0].destination, dir / "file/out/a.mp3");
}

} // namespace
