// Free names for a destination: numbered variants of a taken name, and names handed out to
// runs that convert side by side.
#include "engine/destination_names.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using testing_support::TempDir;

namespace
{

void Touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

class DestinationNamesTest : public ::testing::Test
{
protected:
    TempDir m_dir;
};

TEST_F(DestinationNamesTest, UniqueNamesCountFromTwoAndTreatFoldersAsTaken)
{
    const std::string song = m_dir / "song.mp3";
    EXPECT_EQ(MakeUniqueName(song), m_dir / "song (2).mp3");
    Touch(m_dir / "song (2).mp3");
    EXPECT_EQ(MakeUniqueName(song), m_dir / "song (3).mp3");
    std::filesystem::create_directory(m_dir / "song (3).mp3");
    EXPECT_EQ(MakeUniqueName(song), m_dir / "song (4).mp3");
    // Built from the path passed in, never from a candidate; a dot in a folder is no extension.
    EXPECT_EQ(MakeUniqueName(m_dir / "a.b/c"), m_dir / "a.b/c (2)");
    EXPECT_EQ(MakeUniqueName(m_dir / "live.set.mp3"), m_dir / "live.set (2).mp3");
}

TEST(NumberedFileName, TheStemIsShortenedSoTheNameFitsAndStaysValidUtf8)
{
    struct Case
    {
        const char* what;
        std::string stem;
        int n;
        size_t maxBytes;
        std::string expected;
    } cases[] = {
        {"short ASCII: as it is", "song", 2, 255, "song (2).mp3"},
        {"ASCII that fits exactly", "abcd", 2, 12, "abcd (2).mp3"},
        {"ASCII one byte too long", "abcde", 2, 12, "abcd (2).mp3"},
        {"ASCII much too long", "abcdefghij", 2, 12, "abcd (2).mp3"},
        {"several digits take their room", "abcdefghij", 123, 14, "abcd (123).mp3"},
        {"ten thousand", "abcdefghij", 10000, 14, "ab (10000).mp3"},
        // é is two bytes, € three, 😀 four: the cut goes back to the start of the character.
        {"two-byte characters", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, 13, "\xC3\xA9\xC3\xA9 (2).mp3"},
        {"three-byte characters", "\xE2\x82\xAC\xE2\x82\xAC", 2, 12, "\xE2\x82\xAC (2).mp3"},
        {"four-byte characters", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 2, 14,
         "\xF0\x9F\x98\x80 (2).mp3"},
        {"a cut at a character's start stays there",
         "a\xC3\xA9"
         "b",
         2, 11, "a\xC3\xA9 (2).mp3"},
        // Not UTF-8 (0xFF never is): cut at the byte, whatever follows.
        {"non-UTF-8 bytes", "\xFF\xA9\xA9\xA9\xA9", 2, 10, "\xFF\xA9 (2).mp3"},
        {"a stray continuation byte", "\xA9\xA9\xA9\xA9", 2, 11, "\xA9\xA9\xA9 (2).mp3"},
        {"an overlong sequence", "\xC0\xAF\xC0\xAF", 2, 11, "\xC0\xAF\xC0 (2).mp3"},
        {"nothing of the stem fits", "abc", 2, 8, " (2).mp3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberedFileName(c.stem, c.n, ".mp3", c.maxBytes), c.expected) << c.what;

    // At the file-name limit: a stem of 248 bytes or more gives a name of at most 255 bytes.
    for (size_t length : {246u, 247u, 248u, 251u, 300u})
    {
        const std::string name = NumberedFileName(std::string(length, 'x'), 2, ".mp3");
        EXPECT_EQ(name.size(), std::min<size_t>(length + 8, 255)) << length;
        EXPECT_EQ(name.substr(name.size() - 8), " (2).mp3");
    }
    std::string wide;
    for (int i = 0; i < 124; ++i)
        wide += "\xC3\xA9"; // 248 bytes
    const std::string name = NumberedFileName(wide, 2, ".mp3");
    EXPECT_EQ(name, wide.substr(0, 246) + " (2).mp3"); // 254 bytes: 247 would split a character
}

TEST_F(DestinationNamesTest, UniqueNamesOfALongStemFitTheLimitAndKeepTheFolder)
{
    const std::string folder = m_dir / std::string(200, 'f') + "/";
    const std::string stem(250, 's');
    EXPECT_EQ(MakeUniqueName(folder + stem + ".mp3"), folder + std::string(247, 's') + " (2).mp3");
    const std::string two = folder + std::string(247, 's') + " (2).mp3";
    EXPECT_EQ(MakeUniqueName(folder + stem + ".mp3",
                             [&](const std::string& name) { return name == two; }),
              folder + std::string(247, 's') + " (3).mp3");

    // Names reserved side by side go the same way.
    std::filesystem::create_directories(m_dir / "side");
    const std::string wanted = m_dir / ("side/" + stem + ".mp3");
    CDestinationNames names;
    EXPECT_EQ(names.Reserve(wanted), wanted);
    EXPECT_EQ(names.Reserve(wanted), m_dir / ("side/" + std::string(247, 's') + " (2).mp3"));
    EXPECT_EQ(names.ReserveVariant(wanted), m_dir / ("side/" + std::string(247, 's') + " (3).mp3"));
}

TEST_F(DestinationNamesTest, NamesGivenSideBySideAreNeverGivenTwice)
{
    // Reserved names count as taken before any file exists; an existing file does too.
    const std::string wanted = m_dir / "take.mp3";
    CDestinationNames names;
    EXPECT_EQ(names.Reserve(wanted), wanted);
    EXPECT_EQ(names.Reserve(wanted), m_dir / "take (2).mp3");
    Touch(m_dir / "take (3).mp3");
    EXPECT_EQ(names.Reserve(wanted), m_dir / "take (4).mp3");
    EXPECT_FALSE(std::filesystem::exists(m_dir / "take.mp3"));
    // A variant is never the wanted name itself, even where that is free.
    CDestinationNames fresh;
    EXPECT_EQ(fresh.ReserveVariant(m_dir / "other.mp3"), m_dir / "other (2).mp3");
}

} // namespace
