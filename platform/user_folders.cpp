#include "platform/user_folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform
{
namespace
{
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The folder the user names in user-dirs.dirs for `name` ("MUSIC", "DESKTOP"), as the desktop's
// file managers write it: XDG_<NAME>_DIR="$HOME/..." or an absolute path; "" when not named.
std::string NamedUserFolder(std::string_view name)
{
    std::ifstream file(GenericConfigFolder() + "/user-dirs.dirs");
    const std::string key = "XDG_" + std::string(name) + "_DIR=";
    std::string line;
    std::string found;
    while (std::getline(file, line))
    {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
            value = HomeFolder() + value.substr(5);
        // Later lines win, as the shell that reads the file would have it.
        if (!value.empty() && value.front() == '/')
            found = value;
    }
    while (found.size() > 1 && found.back() == '/')
        found.pop_back();
    return found;
}
} // namespace

std::string GenericConfigFolder()
{
    // A relative value is not meant for us (the base directory rules ignore it).
    const std::string config = Environment("XDG_CONFIG_HOME");
    if (!config.empty() && config.front() == '/')
        return config;
    return HomeFolder() + "/.config";
}

std::string MusicFolder()
{
    const std::string named = NamedUserFolder("MUSIC");
    return named.empty() ? HomeFolder() + "/Music" : named;
}

std::string DesktopFolder()
{
    const std::string named = NamedUserFolder("DESKTOP");
    return named.empty() ? HomeFolder() + "/Desktop" : named;
}

std::string HomeFolder()
{
    std::string home = Environment("HOME");
    if (home.empty())
    {
        // No HOME (a service, a stripped environment): the account's own home.
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* result = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
            result && result->pw_dir)
            home = result->pw_dir;
    }
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home.empty() ? std::string("/") : home;
}

bool FolderExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(std::filesystem::path(path), ec);
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(std::filesystem::path(path), ec);
}

} // namespace platform
