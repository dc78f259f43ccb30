// The per-user folders as the desktop names them: user-dirs.dirs, then the usual names below
// HOME; the settings folder from XDG_CONFIG_HOME.
#include "platform/user_folders.h"

#include "tests/support/user_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{

TEST(UserFolders, NamedFoldersThenTheUsualNames)
{
    testing_support::ScopedUserFolders user;
    const std::string home = user.Home();
    struct Case
    {
        const char* what;
        const char* userDirs; // nullptr: no file
        std::string music;
        std::string desktop;
    };
    const Case cases[] = {
        {"no file", nullptr, home + "/Music", home + "/Desktop"},
        {"$HOME and quotes", "XDG_MUSIC_DIR=\"$HOME/My Tunes\"\n", home + "/My Tunes",
         home + "/Desktop"},
        {"absolute, trailing slash, comments and other keys",
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"/srv/desk/\"\n"
         "XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n",
         home + "/Music", "/srv/desk"},
        {"a later line wins", "XDG_MUSIC_DIR=\"/a\"\nXDG_MUSIC_DIR=\"/b\"\n", "/b",
         home + "/Desktop"},
        {"relative and empty values are not folders",
         "XDG_MUSIC_DIR=\"Music2\"\nXDG_DESKTOP_DIR=\"\"\n", home + "/Music", home + "/Desktop"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string file = user.Config() + "/user-dirs.dirs";
        std::remove(file.c_str());
        if (c.userDirs)
            std::ofstream(file) << c.userDirs;
        EXPECT_EQ(platform::MusicFolder(), c.music);
        EXPECT_EQ(platform::DesktopFolder(), c.desktop);
    }
}

TEST(UserFolders, ConfigFolderAndHome)
{
    testing_support::ScopedUserFolders user;
    EXPECT_EQ(platform::GenericConfigFolder(), user.Config());
    EXPECT_EQ(platform::HomeFolder(), user.Home());

    // A relative XDG_CONFIG_HOME is ignored; a trailing slash on HOME is not doubled.
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    ::setenv("HOME", (user.Home() + "/").c_str(), 1);
    EXPECT_EQ(platform::GenericConfigFolder(), user.Home() + "/.config");
    EXPECT_EQ(platform::HomeFolder(), user.Home());

    // Without HOME, the account's own home folder.
    ::unsetenv("HOME");
    EXPECT_FALSE(platform::HomeFolder().empty());
    EXPECT_EQ(platform::HomeFolder().front(), '/');
}

} // namespace
