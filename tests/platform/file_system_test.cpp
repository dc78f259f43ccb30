// Path parts and opening sources: the rules the runner, the probe and the settings share.
#include "platform/file_system.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace
{

// From the rows: the folder is everything before the last slash, so a slash at the start leaves it
// empty; the extension runs from the last dot of the file name, dot included; and the stem is the
// whole path without it.
TEST(PathParts, SplitAtTheLastSlashAndTheFileNamesLastDot)
{
    struct Case
    {
        const char* path;
        const char* folder;
        const char* name;
        const char* stem;
        const char* extension;
    } cases[] = {
        {"/music/song.mp3", "/music", "song.mp3", "/music/song", ".mp3"},
        {"/a.b/c", "/a.b", "c", "/a.b/c", ""}, // a dot in a folder is no extension
        {"/live.set.wav", "", "live.set.wav", "/live.set", ".wav"},
        {"song.", "", "song.", "song", "."},
        {"plain", "", "plain", "plain", ""},
        {"/music/.hidden", "/music", ".hidden", "/music/", ".hidden"},
        {"back\\slash.wav", "", "back\\slash.wav", "back\\slash", ".wav"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(platform::FolderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(platform::FileNameOf(c.path), c.name) << c.path;
        EXPECT_EQ(platform::StemOf(c.path), c.stem) << c.path;
        EXPECT_EQ(platform::ExtensionOf(c.path), c.extension) << c.path;
    }
}

// A link to a file is followed and accepted, while a pipe is rejected by its type, so the check
// never opens it and cannot block on it.
TEST(RegularFileCheck, AcceptsOnlyRegularFilesWithoutBlocking)
{
    testing_support::TempDir dir;
    std::ofstream(dir / "file.wav") << "x";
    ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "folder.wav");
    std::filesystem::create_symlink(dir / "file.wav", dir / "link.wav");
    struct Case
    {
        std::string path;
        bool accepted;
        const char* error;
    } cases[] = {
        {dir / "file.wav", true, ""},
        {dir / "link.wav", true, ""},
        {dir / "pipe.wav", false, "Not a regular file"},
        {dir / "folder.wav", false, "Is a directory"},
        {dir / "missing.wav", false, "No such file or directory"},
    };
    for (const auto& c : cases)
    {
        // Starts empty; an accepted path leaves it empty, while each rejection fills in its
        // reason.
        std::string error;
        EXPECT_EQ(platform::IsReadableRegularFile(c.path, &error), c.accepted) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

// Rows run in order and each leaves its folders behind, so a row sees the earlier rows' work.
TEST(FolderTree, EveryLevelMustBeAFolder)
{
    testing_support::TempDir dir;
    std::ofstream(dir / "file") << "x";
    std::filesystem::create_directory(dir / "real");
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    std::filesystem::create_symlink(dir / "file", dir / "fileLink");
    struct Case
    {
        std::string path;
        bool folderBefore; // IsDirectory before the tree is made
        bool created;      // CreateFolderTree
    } cases[] = {
        {dir / "real", true, true},
        {dir / "missing/a/b", false, true},
        {dir / "file/sub", false, false}, // a level on the way is a file
        {dir / "file", false, false},     // the last level is a file
        {dir / "link", true, true},       // a link to a folder is a folder
        {dir / "link/new/deeper", false, true},
        {dir / "dangling", false, false},
        {dir / "dangling/sub", false, false},
        {dir / "fileLink", false, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(platform::IsDirectory(c.path), c.folderBefore) << c.path;
        EXPECT_EQ(platform::CreateFolderTree(c.path), c.created) << c.path;
        // Success means a folder stands there now.
        EXPECT_EQ(platform::IsDirectory(c.path), c.created) << c.path;
    }
    // The folders made through the link landed in the real folder it points to.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "real/new/deeper"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "file"));
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere")); // a dangling link is not followed
    // An empty path is never a folder.
    EXPECT_FALSE(platform::IsDirectory(""));
}

} // namespace
