// A test's own user folders and message boxes: nothing a test does reaches the real user's
// settings, music folder or screen.
#pragma once

#include "platform/message_box.h"
#include "tests/support/temp_dir.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support
{

// HOME (with a Music folder) and XDG_CONFIG_HOME in a temporary folder for the object's life;
// the old values come back afterwards.
class ScopedUserFolders
{
public:
    ScopedUserFolders();
    ~ScopedUserFolders();
    ScopedUserFolders(const ScopedUserFolders&) = delete;
    ScopedUserFolders& operator=(const ScopedUserFolders&) = delete;

    const std::string& Root() const { return m_dir.Path(); }
    std::string Home() const { return m_dir / "home"; }
    std::string Config() const { return m_dir / "config"; }

private:
    TempDir m_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Answers every message box with `answer` and records it; `onBox` sees each text as it is
// shown. The previous handler comes back with the object's end.
class MessageBoxRecorder
{
public:
    struct Box
    {
        std::string text;
        unsigned flags = 0;
    };

    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<Box> boxes;
    int answer = platform::IdOk;
    std::function<void(const std::string&)> onBox;

private:
    platform::DesktopServices m_old;
};

} // namespace testing_support
