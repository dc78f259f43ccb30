/*
 * Tests the file operations: which names count as a single plain file name, and two rename
 * functions that must agree. Both renames are run by one set of parameterized tests, which check
 * the errno-style result and that nothing existing is ever replaced or followed.
 */
#include "platform/file_ops.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::ReadText;
using testing_support::TempDir;

namespace
{

void WriteText(const std::string& path, const std::string& text)
{
    // Writes the text as raw bytes, replacing any earlier content.
    std::ofstream(path, std::ios::binary) << text;
}

bool Exists(const std::string& path)
{
    struct stat st;
    // lstat, so a dangling link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

TEST(FileOps, PlainFileNames)
{
    // From these rows, a name is plain unless it is empty, "." or "..", holds a slash or holds a
    // NUL byte; a backslash or a leading dot alone does not disqualify it.
    struct Case
    {
        std::string name;
        bool plain;
    } cases[] = {
        {"b.wav", true},
        {"no extension", true},
        {"..hidden", true},
        {"back\\slash.wav", true},
        {".wav", true},
        {"", false},
        {".", false},
        {"..", false},
        {"sub/b.wav", false},
        {"../b.wav", false},
        {"/", false},
        {"b.wav/", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::IsPlainFileName(c.name), c.plain) << '"' << c.name << '"';
}

// Both ways of renaming must behave alike: the flag where the filesystem has it, the link
// where it does not.
class RenameWays : public testing::TestWithParam<int (*)(const std::string&, const std::string&)>
{
protected:
    // Calls the rename under test; it returns 0 on success and an errno value on failure.
    int Rename(const std::string& from, const std::string& to) { return GetParam()(from, to); }
    TempDir m_dir;
};

TEST_P(RenameWays, MovesTheFileToAFreeName)
{
    WriteText(m_dir / "a.wav", "source bytes");
    EXPECT_EQ(Rename(m_dir / "a.wav", m_dir / "b.mp3"), 0);
    EXPECT_FALSE(Exists(m_dir / "a.wav"));
    EXPECT_EQ(ReadText(m_dir / "b.mp3"), "source bytes");
}

TEST_P(RenameWays, NeverReplacesWhatIsThere)
{
    WriteText(m_dir / "a.wav", "a bytes");
    WriteText(m_dir / "b.wav", "b bytes");
    ASSERT_EQ(mkdir((m_dir / "folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink((m_dir / "nowhere").c_str(), (m_dir / "dangling").c_str()), 0);

    // Every kind of occupied target fails with EEXIST: a file, a folder, a dangling link and the
    // source itself, and the source keeps its bytes each time.
    for (const char* target : {"b.wav", "folder", "dangling", "a.wav"})
    {
        EXPECT_EQ(Rename(m_dir / "a.wav", m_dir / target), EEXIST) << target;
        EXPECT_EQ(ReadText(m_dir / "a.wav"), "a bytes") << target;
    }
    EXPECT_EQ(ReadText(m_dir / "b.wav"), "b bytes");
    struct stat st;
    ASSERT_EQ(stat((m_dir / "folder").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(lstat((m_dir / "dangling").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The dangling link's target was not created, so the link was not followed.
    EXPECT_FALSE(Exists(m_dir / "nowhere"));
}

TEST_P(RenameWays, MissingSourceOrFolderFails)
{
    EXPECT_EQ(Rename(m_dir / "missing.wav", m_dir / "b.wav"), ENOENT);
    WriteText(m_dir / "a.wav", "a bytes");
    EXPECT_EQ(Rename(m_dir / "a.wav", m_dir / "no folder/b.wav"), ENOENT);
    // An empty target fails with some nonzero code, and the source is left as it was.
    EXPECT_NE(Rename(m_dir / "a.wav", ""), 0);
    EXPECT_EQ(ReadText(m_dir / "a.wav"), "a bytes");
}

INSTANTIATE_TEST_SUITE_P(FileOps, RenameWays,
                         testing::Values(&platform::RenameNoReplace, &platform::RenameByLink),
                         [](const auto& param) {
                             // Names the instances after the parameter index: index 0 is
                             // RenameNoReplace and index 1 is RenameByLink.
                             return param.index == 0 ? std::string("NoReplaceFlag")
                                                     : std::string("LinkThenUnlink");
                         });

} // namespace
