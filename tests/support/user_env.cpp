/*
 * Gives a test its own HOME and XDG_CONFIG_HOME, and its own message box handler, for an object's
 * life. ScopedUserFolders saves each variable's value before pointing it into its temporary
 * folder. MessageBoxRecorder installs a handler that records and answers each box. Each destructor
 * puts the saved state back.
 */
#include "tests/support/user_env.h"

#include <cstdlib>
#include <filesystem>

namespace testing_support
{

ScopedUserFolders::ScopedUserFolders()
{
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
    {
        const char* value = std::getenv(name);
        // An unset variable is saved as nullopt, so the destructor unsets it instead of setting it
        // to an empty value.
        m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::filesystem::create_directories(Home() + "/Music");
    std::filesystem::create_directories(Config());
    ::setenv("HOME", Home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", Config().c_str(), 1);
}

ScopedUserFolders::~ScopedUserFolders()
{
    for (const auto& [name, value] : m_saved)
    {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

MessageBoxRecorder::MessageBoxRecorder()
{
    platform::DesktopServices services = platform::InstalledDesktopServices();
    services.messageBox = [this](const std::string& text, const std::string&, unsigned flags)
    {
        boxes.push_back({text, flags});
        if (onBox)
            onBox(text);
        return answer;
    };
    m_old = platform::InstallDesktopServices(std::move(services));
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    platform::InstallDesktopServices(std::move(m_old));
}

} // namespace testing_support
