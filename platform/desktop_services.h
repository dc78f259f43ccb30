// What the program asks of the desktop, as one record that can be replaced as a whole: message
// boxes, opening a file or an address, the registered web-page handler, notifications and the
// file manager's properties window. The program installs its message boxes once it has windows;
// tests install what they watch or answer, once, and put the earlier record back when done.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QString;

namespace platform
{

using MessageBoxHandler =
    std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;
using ShellOpenHandler = std::function<int(const QString& target)>;
using WebPageHandler = std::function<std::optional<int>(const QString& target)>;
using DesktopNotifyHandler = std::function<bool(const QString& summary, const QString& body)>;
using ItemPropertiesHandler = std::function<bool(const QString& path)>;

// An empty member leaves the real service: standard error for message boxes, the desktop's
// opener, the x-www-browser alternative, the session bus's notification and file-manager
// services.
struct DesktopServices
{
    MessageBoxHandler messageBox;
    ShellOpenHandler shellOpen;
    WebPageHandler webPage;
    DesktopNotifyHandler notify;
    ItemPropertiesHandler itemProperties;
};

// Installs services in place of the record installed so far, which it returns. Thread-safe.
DesktopServices InstallDesktopServices(DesktopServices services);
// The record installed now.
DesktopServices InstalledDesktopServices();

} // namespace platform
