/*
 * Exercises the settings store. It checks where Config.ini lives under XDG_CONFIG_HOME, how
 * PrepareSettings creates it on first start or loads it, how LoadSettingsFrom reads each key with
 * its own fallback, and how saving writes values back while keeping what it does not know. The
 * fixture gives every test its own HOME and config folder and records each message box, so a test
 * can assert exactly which warnings appear. AppSettings is shared state that PrepareSettings,
 * SaveSettings, LoadSettings and ResetSettings all read and change. Cases that could block on a
 * read run in a forked child under a time bound.
 */
#include "settings/settings_store.h"

#include "platform/message_box.h"
#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/user_env.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{

// Each test has its own HOME and XDG_CONFIG_HOME, so nothing here can reach the real user's
// settings or music folder.
class CSettingsStoreTest : public ::testing::Test
{
protected:
    // Pins the path layout that every later test relies on. If the config folder were not
    // redirected, the test stops here instead of touching another settings file.
    void SetUp() override
    {
        ASSERT_EQ(SettingsFilePath(), m_sConfig + "/Sonoria/Config.ini");
        // Clears whatever an earlier test left in the shared record, so the default checks start
        // from known values.
        AppSettings = AppSettingsRecord{};
    }

    void TearDown() override { AppSettings = AppSettingsRecord{}; }

    // Creates the parent folders first, so a test can write into the settings folder before
    // PrepareSettings has made it. Binary mode writes each "\n" exactly as given.
    static void Put(const std::string& file, const std::string& content)
    {
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }
    static std::string Content(const std::string& file) { return testing_support::ReadText(file); }
    // The default output folder when HOME/Music exists. It carries a trailing slash, as every
    // folder value here does.
    std::string Music() const { return m_sHome + "/Music/"; }

    // Members initialise in declaration order, so m_user must come before the strings read from
    // it.
    testing_support::ScopedUserFolders m_user;
    testing_support::MessageBoxRecorder m_box;
    const std::string m_sRoot = m_user.Root();
    const std::string m_sHome = m_user.Home();
    const std::string m_sConfig = m_user.Config();
    // A reference to the recorder's list, so it grows as boxes are shown.
    const std::vector<testing_support::MessageBoxRecorder::Box>& m_boxes = m_box.boxes;
};

// LameBits 11 is 128 kbps. FilesAtOnce 0 is the automatic count.
void ExpectDefaults(const AppSettingsRecord& record, const std::string& desDir)
{
    EXPECT_EQ(record.DesDir, desDir);
    EXPECT_EQ(record.LameBits, 11);
    EXPECT_EQ(record.LameChannel, 0);
    EXPECT_EQ(record.Freq, 0);
    EXPECT_EQ(record.Filter, 15);
    EXPECT_EQ(record.FilesAtOnce, 0);
    EXPECT_TRUE(record.CopyTags);
}

TEST_F(CSettingsStoreTest, DefaultOutputFolderIsTheFirstExistingOfMusicDesktopHome)
{
    // The fixture home starts with a Music folder. The search then falls to Desktop and finally to
    // HOME itself, each with a slash.
    EXPECT_EQ(DefaultOutputFolder(), Music());

    fs::remove(m_sHome + "/Music");
    fs::create_directory(m_sHome + "/Desktop");
    EXPECT_EQ(DefaultOutputFolder(), m_sHome + "/Desktop/");

    fs::remove(m_sHome + "/Desktop");
    EXPECT_EQ(DefaultOutputFolder(), m_sHome + "/");

    // The folders the user named in user-dirs.dirs win over the usual names.
    fs::create_directories(m_sHome + "/My Tunes");
    // The named folder must exist. Otherwise the search would go on to the usual names.
    Put(m_sConfig + "/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/My Tunes\"\n");
    EXPECT_EQ(DefaultOutputFolder(), m_sHome + "/My Tunes/");
}

TEST_F(CSettingsStoreTest, FirstStartCreatesAnEmptyFileAndTheFirstSaveWritesSevenLines)
{
    // With no file present, an empty Config.ini is created with no box and the defaults are kept.
    // The file gets content only at the first save.
    PrepareSettings();
    const std::string file = SettingsFilePath();
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_TRUE(m_boxes.empty());
    ExpectDefaults(AppSettings, Music());
    EXPECT_EQ(AppSettings.SettingsSummaryText(),
              "  MP3:  CBR 128 kbps; Automatic Frequency; Automatic Channel;");

    ASSERT_TRUE(SaveSettings());
    // For an empty file, the save writes OUTPUT then MP3, each key in a fixed order. FilesAtOnce
    // and CopyTags are left out because they still hold their defaults.
    EXPECT_EQ(Content(file), "[OUTPUT]\n"
                             "Filter=15\n"
                             "DesDir=" +
                                 Music() +
                                 "\n"
                                 "[MP3]\n"
                                 "LameBits=11\n"
                                 "LameChannel=0\n"
                                 "Freq=0\n");
}

TEST_F(CSettingsStoreTest, StartWithAnExistingFileLoadsIt)
{
    Put(SettingsFilePath(), "[MP3]\nLameBits=13\n");
    PrepareSettings();
    EXPECT_EQ(AppSettings.LameBits, 13);
    EXPECT_EQ(AppSettings.BitRateKbps(), 192);
    EXPECT_EQ(AppSettings.DesDir, Music());
    EXPECT_EQ(AppSettings.Filter, 15);

    ASSERT_TRUE(SaveSettings());
    // Missing keys are added to the file's existing MP3 section, and OUTPUT is appended after it,
    // so the section order the file already had is kept.
    EXPECT_EQ(Content(SettingsFilePath()), "[MP3]\nLameBits=13\nLameChannel=0\nFreq=0\n"
                                           "[OUTPUT]\nFilter=15\nDesDir=" +
                                               Music() + "\n");
}

TEST_F(CSettingsStoreTest, SettingsFolderThatCannotBeCreatedIsReportedOnceAndDefaultsStand)
{
    // A regular file where the config folder should be makes the folder impossible.
    const std::string blocked = m_sRoot + "/blocked";
    // With XDG_CONFIG_HOME pointing at a regular file, the settings subfolder below it cannot be
    // created.
    Put(blocked, "");
    ::setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);

    PrepareSettings();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Fail to create folder " + blocked + "/Sonoria !!");
    EXPECT_EQ(m_boxes[0].flags, platform::MbOk | platform::MbIconWarning);
    ExpectDefaults(AppSettings, Music());

    // The save at close cannot succeed, and says so without a box.
    EXPECT_FALSE(SaveSettings());
    // The failed save adds no box; the count stays at one.
    EXPECT_EQ(m_boxes.size(), 1u);
}

TEST_F(CSettingsStoreTest, LoadReadsEachFieldAndFallsBackPerField)
{
    // longDir is 1501 characters. tooLongDir is 5001 characters and is cut to 4095, plus a slash,
    // making 4096.
    const std::string longDir = "/" + std::string(1500, 'd');
    const std::string tooLongDir = "/" + std::string(5000, 'd');
    struct Case
    {
        const char* name;
        std::string content;
        AppSettingsRecord expected;
    };
    const std::string m = Music();
    // The first case's positional initialiser sets DesDir, LameBits, LameChannel, Freq and Filter
    // in that order. Loading does no range check on the indices, which the getters handle. 65547
    // saturates to 32767 rather than wrapping to 11, which would pass for the default. FilesAtOnce
    // accepts 16 but not 5, and CopyTags accepts only 0 or 1.
    const Case cases[] = {
        {"every field",
         "[OUTPUT]\nFilter=7\nDesDir=/out/\n[MP3]\nLameBits=0\nLameChannel=1\nFreq=8\n",
         {"/out/", 0, 1, 8, 7}},
        {"names without case",
         "[mp3]\nlamebits=13\n[output]\nFILTER=3\n",
         {.DesDir = m, .LameBits = 13, .Filter = 3}},
        {"Filter belongs to OUTPUT", "[MP3]\nFilter=3\n", {.DesDir = m}},
        {"empty and non-numeric read 0",
         "[MP3]\nLameBits=\nFreq=x\n[OUTPUT]\nFilter=abc\n",
         {.DesDir = m, .LameBits = 0, .Freq = 0, .Filter = 0}},
        {"out of range kept as read",
         "[MP3]\nLameBits=40\nFreq=99\nLameChannel=5\n",
         {.DesDir = m, .LameBits = 40, .LameChannel = 5, .Freq = 99}},
        {"too large for the field saturates",
         "[MP3]\nLameBits=65547\n",
         {.DesDir = m, .LameBits = INT16_MAX}},
        {"folder gets its slash", "[OUTPUT]\nDesDir=/out\n", {.DesDir = "/out/"}},
        {"empty folder reads the default", "[OUTPUT]\nDesDir=\n", {.DesDir = m}},
        {"a long folder read whole",
         "[OUTPUT]\nDesDir=" + longDir + "\n",
         {.DesDir = longDir + "/"}},
        {"folder cut at the system's path limit",
         "[OUTPUT]\nDesDir=" + tooLongDir + "\n",
         {.DesDir = tooLongDir.substr(0, 4095) + "/"}},
        {"files at once and tags as set",
         "[OUTPUT]\nFilesAtOnce=16\n[MP3]\nCopyTags=0\n",
         {.DesDir = m, .FilesAtOnce = 16, .CopyTags = false}},
        {"a count not offered and a garbage switch read the defaults",
         "[OUTPUT]\nFilesAtOnce=5\n[MP3]\nCopyTags=yes\n",
         {.DesDir = m}},
        {"garbage and out-of-range counts read automatic",
         "[OUTPUT]\nFilesAtOnce=abc\n[MP3]\nCopyTags=2\n",
         {.DesDir = m}},
        {"a huge count reads automatic", "[OUTPUT]\nFilesAtOnce=99999999999\n", {.DesDir = m}},
    };
    const std::string file = m_sRoot + "/case.ini";
    for (const Case& c : cases)
    {
        Put(file, c.content);
        // Every field starts away from its default, so a field the load failed to set shows its
        // stale value instead of matching by chance.
        AppSettingsRecord record{"/stale/", 1, 2, 3, 4, 8, false};
        ASSERT_TRUE(LoadSettingsFrom(file, record)) << c.name;
        EXPECT_EQ(record.DesDir, c.expected.DesDir) << c.name;
        EXPECT_EQ(record.LameBits, c.expected.LameBits) << c.name;
        EXPECT_EQ(record.LameChannel, c.expected.LameChannel) << c.name;
        EXPECT_EQ(record.Freq, c.expected.Freq) << c.name;
        EXPECT_EQ(record.Filter, c.expected.Filter) << c.name;
        EXPECT_EQ(record.FilesAtOnce, c.expected.FilesAtOnce) << c.name;
        EXPECT_EQ(record.CopyTags, c.expected.CopyTags) << c.name;
    }
    // Loading never shows a box, even for garbage values.
    EXPECT_TRUE(m_boxes.empty());
}

// A file that never held the newer keys is written as before while they keep their defaults,
// so an older build reads exactly what it wrote; once set they are written, and follow.
TEST_F(CSettingsStoreTest, NewerKeysAreWrittenOnceTheyLeaveTheirDefaults)
{
    const std::string file = m_sRoot + "/newer.ini";
    AppSettingsRecord record{.DesDir = "/out/"};
    ASSERT_TRUE(SaveSettingsTo(file, record));
    const std::string asBefore = "[OUTPUT]\nFilter=15\nDesDir=/out/\n"
                                 "[MP3]\nLameBits=11\nLameChannel=0\nFreq=0\n";
    // While the newer keys hold their defaults, the file holds only the older seven lines.
    EXPECT_EQ(Content(file), asBefore);

    record.FilesAtOnce = 1;
    record.CopyTags = false;
    ASSERT_TRUE(SaveSettingsTo(file, record));
    EXPECT_EQ(Content(file), "[OUTPUT]\nFilter=15\nDesDir=/out/\nFilesAtOnce=1\n"
                             "[MP3]\nLameBits=11\nLameChannel=0\nFreq=0\nCopyTags=0\n");
    AppSettingsRecord loaded;
    ASSERT_TRUE(LoadSettingsFrom(file, loaded));
    EXPECT_EQ(loaded.FilesAtOnce, 1);
    EXPECT_FALSE(loaded.CopyTags);

    record.FilesAtOnce = DefaultFilesAtOnce;
    record.CopyTags = DefaultCopyTags;
    ASSERT_TRUE(SaveSettingsTo(file, record));
    // Once the keys are in the file, they stay there when set back to their defaults, now holding
    // 0 and 1.
    EXPECT_EQ(Content(file), "[OUTPUT]\nFilter=15\nDesDir=/out/\nFilesAtOnce=0\n"
                             "[MP3]\nLameBits=11\nLameChannel=0\nFreq=0\nCopyTags=1\n");
    ASSERT_TRUE(LoadSettingsFrom(file, loaded));
    EXPECT_EQ(loaded.FilesAtOnce, 0);
    EXPECT_TRUE(loaded.CopyTags);
}

TEST_F(CSettingsStoreTest, LoadingAMissingFileGivesDefaultsAndCreatesNothing)
{
    // FilesAtOnce and CopyTags are left at their defaults here; only the first five fields are
    // stale.
    AppSettingsRecord record{"/stale/", 1, 2, 3, 4};
    ASSERT_TRUE(LoadSettingsFrom(SettingsFilePath(), record));
    ExpectDefaults(record, Music());
    // Only PrepareSettings creates the folder; a plain load leaves the disk untouched.
    EXPECT_FALSE(fs::exists(SettingsFolderPath()));
}

TEST_F(CSettingsStoreTest, SaveWritesBackFilterAndKeepsTheRestOfTheFile)
{
    // Holds a comment, an unknown key and a blank line. The saved values equal the ones read, so
    // the whole file must come back byte for byte.
    const std::string before = "; edited by hand\n"
                               "[OUTPUT]\n"
                               "Filter=7\n"
                               "DesDir=/out/\n"
                               "Extra=kept\n"
                               "\n"
                               "[MP3]\n"
                               "LameBits=13\n"
                               "LameChannel=2\n"
                               "Freq=5\n";
    Put(SettingsFilePath(), before);
    PrepareSettings();
    EXPECT_EQ(AppSettings.Filter, 7);
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(Content(SettingsFilePath()), before);
}

TEST_F(CSettingsStoreTest, SavedRecordLoadsBackUnchanged)
{
    // A folder with bytes above ASCII and a space, and a negative Filter.
    const AppSettingsRecord saved{"/srv/m\xC3\xBAsica/out put/", 16, 2, 8, -4};
    const std::string file = m_sRoot + "/round.ini";
    ASSERT_TRUE(SaveSettingsTo(file, saved));
    AppSettingsRecord loaded;
    ASSERT_TRUE(LoadSettingsFrom(file, loaded));
    EXPECT_EQ(loaded.DesDir, saved.DesDir);
    EXPECT_EQ(loaded.LameBits, saved.LameBits);
    EXPECT_EQ(loaded.LameChannel, saved.LameChannel);
    EXPECT_EQ(loaded.Freq, saved.Freq);
    // A negative Filter is written as "%d" but has no leading digit, so it reads 0.
    EXPECT_EQ(loaded.Filter, 0);
}

TEST_F(CSettingsStoreTest, ResetAfterChangingEveryFieldRestoresDefaultsAndRemovesTheFile)
{
    PrepareSettings();
    // Moves all seven fields away from their defaults.
    AppSettings = {"/elsewhere/", 3, 1, 4, 99, 6, false};
    ASSERT_TRUE(SaveSettings());
    // Rereads Config.ini into AppSettings, which proves the save reached the file.
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(AppSettings.LameBits, 3);

    // Deletes the file and restores every default, with DesDir worked out again from the default
    // folder search.
    ASSERT_TRUE(ResetSettings());
    EXPECT_FALSE(fs::exists(SettingsFilePath()));
    ExpectDefaults(AppSettings, Music());
    EXPECT_EQ(AppSettings.SettingsSummaryText(),
              "  MP3:  CBR 128 kbps; Automatic Frequency; Automatic Channel;");

    // A second reset, with no file left to delete, is not an error.
    EXPECT_TRUE(ResetSettings());
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(CSettingsStoreTest, FolderWithALineBreakIsNotSavedButTheOtherValuesAre)
{
    const std::string file = m_sRoot + "/newline.ini";
    // The folder's line breaks would inject a second LameBits=0. The save returns false and skips
    // DesDir but writes the other values, so LameBits reads 13 and DesDir falls back to the
    // default.
    EXPECT_FALSE(SaveSettingsTo(file, {"/evil\n[MP3]\nLameBits=0\n/", 13, 0, 0, 15}));
    AppSettingsRecord loaded;
    ASSERT_TRUE(LoadSettingsFrom(file, loaded));
    EXPECT_EQ(loaded.LameBits, 13);
    EXPECT_EQ(loaded.DesDir, Music());
}

// A Config.ini that is no regular file of sensible size: the start neither hangs nor reads
// without end, one warning names it, the defaults stand, and neither the save at close nor a
// reset replaces or deletes what the user put there. Runs in a child, so a hang fails the test.
TEST_F(CSettingsStoreTest, SettingsFileThatIsNoRegularFileGivesDefaultsAndIsLeftAlone)
{
    const std::string file = SettingsFilePath();
    const std::string small = m_sRoot + "/small.ini";
    Put(small, "[MP3]\nLameBits=13\n");
    struct Case
    {
        const char* name;
        std::function<void()> make;
        std::string expected;            // what the child saw
        std::function<bool()> leftAlone; // the file after the save and the reset
    };
    const std::string music = Music();
    // Builds the child's exact transcript for a rejected file: one warning box, the defaults
    // loaded, a failed save, the reset result, then LameBits back at 11. Booleans stream as 0 or
    // 1.
    const auto warned = [&](const std::string& problem, bool resetDone)
    {
        return "box " + std::to_string(platform::MbOk | platform::MbIconWarning) +
               " The settings file " + file + " " + problem +
               "; the default settings are used.\nbits 11 folder " + music + "\nsaved 0\nreset " +
               (resetDone ? "1" : "0") + "\nbits 11\n";
    };
    // Takes the target by value because the returned check outlives this call. It passes only if
    // the link itself still exists and points where it did.
    const auto linkTo = [&](const std::string& target)
    {
        return [&, target]
        {
            std::error_code ec;
            return fs::is_symlink(file) && fs::read_symlink(file, ec) == target;
        };
    };
    // A pipe with no writer would block an open for reading, and /dev/zero never ends. The over-1
    // MB file is 1048576 semicolons plus its header. It is regular, so the reset may delete it. A
    // link to a regular file is followed like the file itself: the save writes LameBits=3 into
    // small.ini, and the reset removes only the link.
    const Case cases[] = {
        {"a named pipe", [&] { ::mkfifo(file.c_str(), 0644); },
         warned("is not a regular file", false), [&] { return fs::is_fifo(file); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); },
         warned("is not a regular file", false), linkTo("/dev/zero")},
        {"a folder", [&] { fs::create_directory(file); }, warned("is not a regular file", false),
         [&] { return fs::is_directory(file); }},
        // Regular, so a reset may delete it; until then it stays as it was.
        {"larger than 1 MB", [&] { Put(file, "[MP3]\nLameBits=13\n" + std::string(1 << 20, ';')); },
         warned("is larger than 1 MB", true), [&] { return !fs::exists(file); }},
        {"a link to a regular file", [&] { fs::create_symlink(small, file); },
         "bits 13 folder " + music + "\nsaved 1\nreset 1\nbits 11\n",
         [&]
         { return !fs::exists(file) && Content(small).find("LameBits=3\n") != std::string::npos; }},
    };
    const std::string result = m_sRoot + "/result.txt";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from a settings folder holding only what make puts there.
        fs::remove_all(SettingsFolderPath());
        fs::create_directories(SettingsFolderPath());
        c.make();
        const testing_support::ChildResult r = testing_support::RunInChild(
            [&]
            {
                std::ofstream out(result);
                platform::DesktopServices boxes;
                // The fork gives the child its own memory, so the parent's recorder would never
                // see its boxes. The boxes go to the result file instead.
                boxes.messageBox = [&](const std::string& text, const std::string&, unsigned flags)
                {
                    out << "box " << flags << " " << text << "\n";
                    return static_cast<int>(platform::IdOk);
                };
                platform::InstallDesktopServices(std::move(boxes)); // this child's own
                PrepareSettings();
                out << "bits " << AppSettings.LameBits << " folder " << AppSettings.DesDir << "\n";
                // A non-default value, so any save that did write shows up in the target file.
                AppSettings.LameBits = 3;
                out << "saved " << SaveSettings() << "\n";
                out << "reset " << ResetSettings() << "\n";
                // After the reset, LameBits reads 11 again in every case.
                out << "bits " << AppSettings.LameBits << "\n";
                return 0;
            },
            20000);
        ASSERT_TRUE(r.Exited(0)) << "timed out " << r.timedOut << ", code " << r.code;
        EXPECT_EQ(Content(result), c.expected);
        EXPECT_TRUE(c.leftAlone());
    }
}

} // namespace
