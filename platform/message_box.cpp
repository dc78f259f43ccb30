/*
 * Sends message boxes to the handler installed in the desktop services, or prints them to stderr
 * when there is none.
 */
#include "platform/message_box.h"

#include <cstdio>

namespace platform
{
namespace
{
int StderrBox(const std::string& text, const std::string& caption, unsigned flags)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    // The low four bits hold the buttons: a Yes/No box answers No, and any other box answers OK.
    return (flags & 0xF) == MbYesNo ? IdNo : IdOk;
}
} // namespace

const std::string& ApplicationTitle()
{
    static const std::string title = "Sonoria";
    return title;
}

int ShowMessageBox(const std::string& text, unsigned flags)
{
    const MessageBoxHandler handler = InstalledDesktopServices().messageBox;
    if (!handler)
        return StderrBox(text, ApplicationTitle(), flags);
    return handler(text, ApplicationTitle(), flags);
}

} // namespace platform
