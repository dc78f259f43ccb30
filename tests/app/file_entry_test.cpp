#include "app/file_entry.h"
#include "app/file_loader.h"
#include "app/folder_walk.h"
#include "platform/format_hms.h"
#include "platform/message_box.h"
#include "tests/support/child_process.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/scoped_services.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace
{

// Records the boxes the code under test shows instead of showing them.
class BoxRecorder
{
public:
    BoxRecorder()
    {
        platform::DesktopServices services = platform::InstalledDesktopServices();
        services.messageBox = [this](const std::string& text, const std::string&, unsigned flags)
        {
            texts.push_back(text);
            lastFlags = flags;
            return static_cast<int>(platform::IdOk);
        };
        m_old = platform::InstallDesktopServices(std::move(services));
    }
    ~BoxRecorder() { platform::InstallDesktopServices(std::move(m_old)); }
    std::vector<std::string> texts;
    unsigned lastFlags = 0;

private:
    platform::DesktopServices m_old;
};

FoundFile Found(const std::string& path)
{
    const auto file = FindFile(path);
    EXPECT_TRUE(file.has_value()) << path;
    return file.value_or(FoundFile{});
}

TEST(FileTexts, DurationsSizesAndChannels)
{
    struct HmsCase
    {
        double seconds;
        const char* text;
    } hms[] = {
        {0, "00:00:00"},         {10.99, "00:00:10"},
        {3599, "00:59:59"},      {360000, "100:00:00"},
        {-0.000001, "00:00:00"}, {std::nan(""), "00:00:00"},
        {86399, "23:59:59"},     {1e30, "5124095576030431:00:15"},
    };
    for (const auto& c : hms)
        EXPECT_EQ(platform::FormatHms(c.seconds), c.text) << c.seconds;

    AudioFileEntry entry;
    entry.sampleRate = 44100;
    entry.durationSec = 0.4;
    struct ChannelCase
    {
        uint32_t channels;
        const char* text;
    } channels[] = {{1, "1 (Mono)"}, {2, "2 (Stereo)"}, {6, "6"}};
    for (const auto& c : channels)
    {
        entry.channels = c.channels;
        EXPECT_EQ(ChannelText(entry), c.text);
    }
    EXPECT_EQ(FrequencyText(entry), "44100 Hz");
    EXPECT_EQ(DurationText(entry), ""); // below one second
    entry.durationSec = 10.5;
    EXPECT_EQ(DurationText(entry), "00:00:10");
    entry.invalid = 1;
    EXPECT_EQ(DurationText(entry), "");
    EXPECT_EQ(FrequencyText(entry), "");
    EXPECT_EQ(ChannelText(entry), "");

    EXPECT_EQ(BytesToMB(1572864), 1.5);
    EXPECT_EQ(FolderWithSeparator("/home/ana/a\\b.wav"),
              "/home/ana/"); // a backslash is a name character
    EXPECT_EQ(FolderWithSeparator("plain.wav"), "");
    EXPECT_TRUE(std::regex_match(ModifiedText(1700000000),
                                 std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)")));
}

TEST(FileTexts, StatusPanes)
{
    FileListTotals totals;
    EXPECT_EQ(TotalsPaneText(totals), "No file");
    AudioFileEntry a;
    a.sizeMB = 1.5;
    a.durationSec = 3661.7;
    totals.Add(a, ProbeResult::Ok);
    AudioFileEntry refused;
    refused.sizeMB = 0.25;
    refused.invalid = 1;
    totals.Add(refused, ProbeResult::Refused);
    EXPECT_EQ(TotalsPaneText(totals), "2 file(s)   1.75 MB   01:01:01");
    // Removing every row leaves rounding dust at most; the pane depends on the count.
    totals.Remove(a);
    totals.Remove(refused);
    EXPECT_EQ(TotalsPaneText(totals), "No file");

    EXPECT_EQ(SelectionPaneText(3, 6.5, 120), "3 file(s) selected, 6.50 MB   00:02:00");
    EXPECT_EQ(SelectionPaneText(0, 0, 0), "No file selected");
}

TEST(FileRows, EachKindOfFile)
{
    TempDir dir;
    WavSpec spec;
    spec.seconds = 10.5;
    WriteWav(dir / "Track.Wav", spec);
    spec.seconds = 0.4;
    WriteWav(dir / "short.wav", spec);
    std::ofstream(dir / "text.wav") << "plain text";
    std::ofstream(dir / "notes") << "no extension";

    BoxRecorder boxes;
    FileListTotals totals;
    const FileRow track = BuildFileRow(Found(dir / "Track.Wav"), DefaultFileTypeTable());
    totals.Add(track.entry, track.probe);
    EXPECT_EQ(track.texts[ColName], "Track.Wav");
    EXPECT_EQ(track.texts[ColPath], dir.Path() + "/");
    EXPECT_EQ(track.texts[ColType], "WAV");
    EXPECT_EQ(track.texts[ColDuration], "00:00:10");
    EXPECT_EQ(track.texts[ColFrequency], "44100 Hz");
    EXPECT_EQ(track.texts[ColChannel], "2 (Stereo)");
    EXPECT_EQ(track.entry.type, 1);
    EXPECT_EQ(track.entry.totalSamples, 2u * 463050u);

    const FileRow shortRow = BuildFileRow(Found(dir / "short.wav"), DefaultFileTypeTable());
    EXPECT_EQ(shortRow.entry.invalid, 0);
    EXPECT_EQ(shortRow.texts[ColDuration], "");

    const FileRow notes = BuildFileRow(Found(dir / "notes"), DefaultFileTypeTable());
    EXPECT_EQ(notes.texts[ColType], "Unknown");
    EXPECT_NE(notes.entry.invalid, 0);
    EXPECT_TRUE(boxes.texts.empty());

    const double secBefore = totals.totalSec;
    const FileRow text = BuildFileRow(Found(dir / "text.wav"), DefaultFileTypeTable());
    totals.Add(text.entry, text.probe);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Error : could not open file : " + (dir / "text.wav"));
    EXPECT_EQ(boxes.lastFlags, platform::MbOk | platform::MbIconWarning);
    EXPECT_EQ(text.texts[ColType], "Unknown");
    EXPECT_EQ(text.texts[ColFrequency], "");
    EXPECT_EQ(totals.fileCount, 2);
    EXPECT_EQ(totals.totalSec, secBefore);
    EXPECT_GT(totals.totalMB, track.entry.sizeMB);
}

// Each format's row names it, with its rate, channels and duration. A .wav name takes any
// content libsndfile reads, as it always has (a FLAC file renamed .wav is a WAV row); other
// extensions must hold their own format, and the codec of an Ogg file names it.
TEST(FileRows, EachFormatNamesItselfInTheTypeColumn)
{
    TempDir dir;
    WriteFormatSources(dir.Path());
    WavSpec flac;
    flac.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    flac.rate = 22050;
    flac.channels = 1;
    WriteWav(dir / "renamed.wav", flac);
    WavSpec opus;
    opus.format = SF_FORMAT_OGG | SF_FORMAT_OPUS;
    opus.rate = 48000;
    WriteWav(dir / "speech.oga", opus);
    WriteWav(dir / "misnamed.flac", WavSpec{});
    WriteWav(dir / "misnamed.mp3", WavSpec{});
    std::ofstream(dir / "text.opus") << "plain text";

    struct Case
    {
        std::string name;
        ProbeResult probe;
        std::string type, frequency, channel;
        double seconds;
    };
    std::vector<Case> cases;
    for (const FormatSource& source : FormatSources())
        cases.push_back({source.name, ProbeResult::Ok, source.typeText,
                         std::to_string(source.rate) + " Hz",
                         source.channels == 1 ? "1 (Mono)" : "2 (Stereo)", FormatSourceSeconds});
    cases.push_back({"renamed.wav", ProbeResult::Ok, "WAV", "22050 Hz", "1 (Mono)", 1.0});
    cases.push_back({"speech.oga", ProbeResult::Ok, "Opus", "48000 Hz", "2 (Stereo)", 1.0});
    cases.push_back({"misnamed.flac", ProbeResult::Mismatch, "Unknown", "", "", 0});
    cases.push_back({"misnamed.mp3", ProbeResult::Mismatch, "Unknown", "", "", 0});
    cases.push_back({"text.opus", ProbeResult::Refused, "Unknown", "", "", 0});

    BoxRecorder boxes;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const FileRow row = BuildFileRow(Found(dir / c.name), DefaultFileTypeTable());
        EXPECT_EQ(row.probe, c.probe);
        EXPECT_EQ(row.entry.invalid != 0, c.probe != ProbeResult::Ok);
        EXPECT_EQ(row.texts[ColType], c.type);
        EXPECT_EQ(row.texts[ColFrequency], c.frequency);
        EXPECT_EQ(row.texts[ColChannel], c.channel);
        if (c.probe == ProbeResult::Ok)
        {
            EXPECT_EQ(row.texts[ColDuration], "00:00:01");
            EXPECT_NEAR(row.entry.durationSec, c.seconds, 0.01);
        }
    }
    // Only the file libsndfile refuses is told; a lying extension just makes an invalid row.
    EXPECT_EQ(boxes.texts,
              std::vector<std::string>{"Error : could not open file : " + (dir / "text.opus")});
}

// Nested folders of 200-byte names below base until the folder's path is at least `length`
// bytes long. Made through descriptors, so the tree may go past the system's path limit.
std::string DeepFolder(const std::string& base, std::size_t length)
{
    std::string path = base;
    int parent = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (parent >= 0 && path.size() < length)
    {
        const std::string name(200, static_cast<char>('a' + path.size() % 26));
        mkdirat(parent, name.c_str(), 0700);
        const int child = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(parent);
        parent = child;
        path += "/" + name;
    }
    EXPECT_GE(parent, 0) << "could not make the folder tree";
    if (parent >= 0)
        close(parent);
    return path;
}

// Moves a file into a folder given by a path of any length: renameat from a descriptor of
// the folder, opened one element at a time.
bool MoveInto(const std::string& file, const std::string& folder, const std::string& name)
{
    int dir = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t start = 1; dir >= 0 && start < folder.size();)
    {
        const auto end = std::min(folder.find('/', start), folder.size());
        const int child =
            openat(dir, folder.substr(start, end - start).c_str(), O_RDONLY | O_DIRECTORY);
        close(dir);
        dir = child;
        start = end + 1;
    }
    const bool moved = dir >= 0 && renameat(AT_FDCWD, file.c_str(), dir, name.c_str()) == 0;
    if (dir >= 0)
        close(dir);
    return moved;
}

TEST(FileRows, LongPathsAreProbedUpToTheSystemsLimit)
{
    TempDir dir;
    WavSpec spec;
    spec.seconds = 2;
    BoxRecorder boxes;
    // libsndfile's own path buffer holds 1,024 bytes; the system takes 4,095.
    for (const std::size_t length : {1100u, 3800u})
    {
        const std::string folder = DeepFolder(dir.Path(), length);
        WriteWav(dir / "short.wav", spec);
        ASSERT_TRUE(MoveInto(dir / "short.wav", folder, "take.wav"));
        const std::string path = folder + "/take.wav";
        const FileRow row = BuildFileRow(Found(path), DefaultFileTypeTable());
        EXPECT_EQ(row.probe, ProbeResult::Ok) << path.size() << " bytes";
        EXPECT_EQ(row.texts[ColType], "WAV");
        EXPECT_EQ(row.texts[ColDuration], "00:00:02");
        EXPECT_EQ(row.texts[ColPath], folder + "/");
    }
    EXPECT_TRUE(boxes.texts.empty());

    // Past the limit: the file cannot be named at all; the probe says so and nothing breaks.
    const std::string folder = DeepFolder(dir.Path(), 4100);
    WriteWav(dir / "short.wav", spec);
    ASSERT_TRUE(MoveInto(dir / "short.wav", folder, "take.wav"));
    FoundFile beyond{"take.wav", folder + "/take.wav", 1000, 0};
    const FileRow row = BuildFileRow(beyond, DefaultFileTypeTable());
    EXPECT_EQ(row.probe, ProbeResult::Unreadable);
    EXPECT_EQ(row.texts[ColType], "Unknown");
}

TEST(FileRows, AFileStillBeingWrittenIsInvalidWithoutAMessage)
{
    TempDir dir;
    WavSpec spec;
    spec.seconds = 2;
    const std::string path = dir / "recording.wav";
    WriteWav(path, spec);
    BoxRecorder boxes;
    // As a recorder holds it: open for writing, here in this very process.
    const int writer = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const FileRow busy = BuildFileRow(Found(path), DefaultFileTypeTable());
    close(writer);
    EXPECT_EQ(busy.probe, ProbeResult::InUse);
    EXPECT_NE(busy.entry.invalid, 0);
    EXPECT_EQ(busy.texts[ColType], "Unknown");
    EXPECT_EQ(busy.texts[ColDuration], "");
    EXPECT_TRUE(boxes.texts.empty());

    // Closed by its writer: the same file is valid, and a reader elsewhere does not matter.
    const int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const FileRow done = BuildFileRow(Found(path), DefaultFileTypeTable());
    close(reader);
    EXPECT_EQ(done.probe, ProbeResult::Ok);
    EXPECT_EQ(done.texts[ColDuration], "00:00:02");
    // The lease was given back: a writer opens the file at once, without waiting for it.
    const int after = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(after, 0) << std::strerror(errno);
    if (after >= 0)
        close(after);
}

// A tree with nested folders, other files, a pipe named like a WAV file and a link loop.
class FolderTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        fs::create_directories(dir / "b_sub/deeper");
        for (const char* name : {"c.wav", "A.WAV", "b_sub/x.wav", "b_sub/deeper/y.wav", "d.wav"})
            std::ofstream(dir / name) << "x";
        std::ofstream(dir / "notes.txt") << "x";
        mkfifo((dir / "pipe.wav").c_str(), 0600);
        fs::create_directory_symlink(dir.Path(), dir / "b_sub/deeper/loop");
        fs::create_directory_symlink(dir / "b_sub", dir / "e_link");
    }

    std::vector<std::string> Walk(const std::string& path)
    {
        std::vector<std::string> names;
        VisitDroppedPath(path,
                         [&](const FoundFile& f)
                         {
                             names.push_back(f.path.substr(dir.Path().size() + 1));
                             return true;
                         });
        return names;
    }

    TempDir dir;
};

TEST_F(FolderTree, WalksWavFilesInNameOrderAndEndsOnLinkLoops)
{
    // Byte order puts upper case first; a folder walked once even when a link leads back.
    const std::vector<std::string> expected = {"A.WAV", "b_sub/deeper/y.wav", "b_sub/x.wav",
                                               "c.wav", "d.wav"};
    EXPECT_EQ(Walk(dir.Path()), expected);
    EXPECT_EQ(Walk(dir / "c.wav"), std::vector<std::string>{"c.wav"});
    EXPECT_TRUE(Walk(dir / "notes.txt").empty());
    EXPECT_TRUE(Walk(dir / "pipe.wav").empty());
    EXPECT_TRUE(Walk(dir / "missing").empty());

    int seen = 0;
    EXPECT_FALSE(WalkAudioFiles(dir.Path(), [&](const FoundFile&) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);
    // A stop request ends the walk between two entries, WAV files or not.
    int asked = 0;
    seen = 0;
    EXPECT_FALSE(WalkAudioFiles(
        dir.Path(), [&](const FoundFile&) { return ++seen > 0; }, [&]() { return ++asked > 3; }));
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(seen, 1); // A.WAV; then b_sub/deeper/loop, the stop
}

// Every extension that is read, in any case; nothing else, and no name that is only an
// extension's letters.
TEST(FolderWalk, TakesEveryAudioExtensionInAnyCase)
{
    TempDir dir;
    const std::vector<std::string> taken = {"A.Aif", "B.AIFF", "C.aifc", "D.FLAC", "E.Ogg",
                                            "F.OGA", "G.Opus", "H.CAF",  "I.w64",  "J.Rf64",
                                            "K.Mp3", "L.WaV",  "m.flac", "n.wav",  "sub/o.fLaC"};
    const std::vector<std::string> left = {"flac",  "p.flac.bak", "q.wv", "r.m4a",
                                           "s.aac", "t.txt",      "wav",  "u.flac~"};
    std::filesystem::create_directory(dir / "sub");
    for (const auto& name : taken)
        std::ofstream(dir / name) << "x";
    for (const auto& name : left)
        std::ofstream(dir / name) << "x";

    std::vector<std::string> walked;
    EXPECT_TRUE(WalkAudioFiles(dir.Path(),
                               [&](const FoundFile& f)
                               {
                                   walked.push_back(f.path.substr(dir.Path().size() + 1));
                                   return true;
                               }));
    EXPECT_EQ(walked, taken);
    // A dropped file is taken by the same rule.
    for (const std::string& name : {std::string("D.FLAC"), std::string("q.wv")})
    {
        bool visited = false;
        VisitDroppedPath(dir / name,
                         [&](const FoundFile&)
                         {
                             visited = true;
                             return true;
                         });
        EXPECT_EQ(visited, name == "D.FLAC") << name;
    }
}

TEST_F(FolderTree, LoaderDeliversInOrderAndStopsBetweenFiles)
{
    BoxRecorder boxes; // the one-byte files are refused by libsndfile
    std::atomic<bool> busy{true};
    std::vector<std::string> delivered;
    int reading = 0;
    LoadCallbacks callbacks;
    callbacks.reading = [&](const std::string&)
    {
        if (++reading == 3)
            busy = false; // as Cancel does while the third file is read
    };
    callbacks.deliver = [&](std::vector<FileRow>&& rows)
    {
        for (const FileRow& row : rows)
            delivered.push_back(row.texts[ColName]);
    };

    LoadRequest dropped{{dir.Path()}, LoadSource::Dropped};
    EXPECT_EQ(LoadFiles(dropped, DefaultFileTypeTable(), busy, callbacks), 3u);
    EXPECT_EQ(delivered, (std::vector<std::string>{"A.WAV", "y.wav", "x.wav"}));

    // Picked names are looked up one by one: a folder or a missing name adds nothing, and a
    // non-WAV file still gets its (invalid) row.
    busy = true;
    reading = -100;
    delivered.clear();
    LoadRequest picked{{dir / "d.wav", dir / "missing.wav", dir / "b_sub", dir / "notes.txt"},
                       LoadSource::Picked};
    EXPECT_EQ(LoadFiles(picked, DefaultFileTypeTable(), busy, callbacks), 2u);
    EXPECT_EQ(delivered, (std::vector<std::string>{"d.wav", "notes.txt"}));
}

// Reads of folders that cannot be read, as a user without root's override meets them: a
// folder of mode 000, one that may be listed but not entered, and a sub-folder too deep for a
// path. Each is named once, its files are missing, and the rest of the walk goes on.
TEST_F(FolderTree, UnreadableFoldersAreNamedAndSkipped)
{
    namespace fs = std::filesystem;
    fs::create_directory(dir / "r_only");
    std::ofstream(dir / "r_only/z.wav") << "x";
    ASSERT_EQ(chmod((dir / "r_only").c_str(), 0444), 0);
    ASSERT_EQ(chmod((dir / "b_sub/deeper").c_str(), 0), 0);

    // A chain of folders whose last one is longer than a path may be; made through
    // descriptors, which take any depth.
    const std::string level(200, 'n');
    std::string deep = dir / "f_deep";
    fs::create_directory(deep);
    while (deep.size() + 1 + level.size() <= 4095)
    {
        deep += "/" + level;
        fs::create_directory(deep);
    }
    const int parent = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(parent, 0);
    ASSERT_EQ(mkdirat(parent, level.c_str(), 0755), 0);
    const std::string tooDeep = deep + "/" + level;

    // Root reads any folder: the walk runs in a child that gave that up, and writes what it
    // met into a file.
    const std::string result = dir / "result.txt";
    const ChildResult r = RunInChild(
        [&]() -> int
        {
            if (!DropFileAccessOverride() || opendir((dir / "b_sub/deeper").c_str()))
                return 77;
            std::ofstream out(result);
            const auto found = [&](const FoundFile& f)
            {
                out << "found " << f.path.substr(dir.Path().size() + 1) << "\n";
                return true;
            };
            const auto unreadable = [&](const std::string& folder)
            { out << "unreadable " << folder << "\n"; };
            VisitDroppedPath(dir.Path(), found, {}, unreadable);
            VisitDroppedPath(dir / "b_sub/deeper", found, {}, unreadable);

            // The window's load names the folder in a warning box, as it does a file.
            platform::DesktopServices boxes;
            boxes.messageBox = [&](const std::string& text, const std::string&, unsigned flags)
            {
                if (text.find("folder") != std::string::npos)
                    out << "box " << flags << " " << text << "\n";
                return static_cast<int>(platform::IdOk);
            };
            const ScopedDesktopServices installed(boxes);
            std::atomic<bool> busy{true};
            LoadCallbacks callbacks;
            callbacks.deliver = [](std::vector<FileRow>&&) {};
            LoadFiles({{dir / "b_sub"}, LoadSource::Dropped}, DefaultFileTypeTable(), busy,
                      callbacks);
            return 0;
        },
        60000);
    unlinkat(parent, level.c_str(), AT_REMOVEDIR); // the rest is short enough to be removed
    close(parent);
    chmod((dir / "r_only").c_str(), 0755);
    chmod((dir / "b_sub/deeper").c_str(), 0755);
    if (r.Exited(77))
        GTEST_SKIP() << "cannot give up the right to read every folder";
    ASSERT_TRUE(r.Exited(0)) << "timed out " << r.timedOut << ", code " << r.code;

    std::vector<std::string> lines;
    std::ifstream in(result);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::vector<std::string> expected = {
        "found A.WAV",
        "unreadable " + (dir / "b_sub/deeper"),
        "found b_sub/x.wav",
        "found c.wav",
        "found d.wav",
        "unreadable " + tooDeep,
        "unreadable " + (dir / "r_only"),
        "unreadable " + (dir / "b_sub/deeper"),
        "box " + std::to_string(platform::MbOk | platform::MbIconWarning) +
            " Error : could not open folder : " + (dir / "b_sub/deeper"),
    };
    EXPECT_EQ(lines, expected);
}

} // namespace
