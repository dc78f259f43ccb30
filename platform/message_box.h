// One way for code below the windows (settings store, encoder stage) to show a message box.
// The program installs a handler that shows a real box on the UI thread while the caller
// waits; without one the text goes to stderr and the box counts as answered with its default.
#pragma once

#include "platform/desktop_services.h"

#include <string>

namespace platform
{

// Buttons and icons, combined with |.
enum MessageBoxFlags : unsigned
{
    MbOk = 0x0,
    MbOkCancel = 0x1,
    MbYesNo = 0x4,
    MbIconError = 0x10,
    MbIconQuestion = 0x20,
    MbIconWarning = 0x30,
    MbIconInformation = 0x40,
};

// What the user pressed.
enum MessageBoxResult : int
{
    IdOk = 1,
    IdCancel = 2,
    IdYes = 6,
    IdNo = 7,
};

// The caption every box carries.
const std::string& ApplicationTitle();

// Shows a box with the application title as caption, through the installed desktop services
// (see desktop_services.h), and returns the button pressed.
int ShowMessageBox(const std::string& text, unsigned flags);

} // namespace platform
