// Templates of the main window, its busy dialog and its About box.
#include "app/dialog_templates.h"

namespace platform
{
namespace
{

using enum ControlKind;

// The file list; the main window puts its own report control in this place.
constexpr DialogControl g_aMainControls[] = {
    {1003, ReportList, "", 2, 35, 597, 336, CsBorder | CsShowSelAlways, "Files"},
};

constexpr DialogControl g_aProcessingControls[] = {
    {1054, MarqueeProgress, "", 7, 7, 302, 12, CsNone},
    {3, PushButton, "Cancel", 259, 24, 50, 14, CsNone},
};

// 1000 shows the application icon, 1001 the link to the home page.
constexpr DialogControl g_aAboutControls[] = {
    {1000, Label, "", 10, 10, 24, 24, CsNone, "Sonoria icon"},
    {1002, Label, "Sonoria", 44, 10, 180, 10, CsNone},
    {1003, Label, "Converts WAV files to constant-bit-rate MP3 files.", 44, 24, 180, 10, CsNone},
    {1004, Label, "Copyright (C) Quillory Corporation", 44, 36, 180, 10, CsNone},
    {1001, Label, "", 44, 50, 180, 10, CsNone},
    {1, PushButton, "OK", 174, 68, 50, 14, CsDefaultButton},
};

} // namespace

const DialogTemplate g_tmplMain = {
    IDD_MAIN,
    "Sonoria",
    601,
    388,
    "Tahoma",
    8,
    DsResizable | DsMinimizeBox | DsMaximizeBox | DsAppWindow,
    g_aMainControls,
};

const DialogTemplate g_tmplProcessing = {
    IDD_PROCESSING, "Processing Audio Files...", 316, 44, "Tahoma", 8,
    DsNone,         g_aProcessingControls,
};

const DialogTemplate g_tmplAbout = {
    IDD_ABOUTBOX, "About Sonoria", 234, 90, "Tahoma", 8, DsNone, g_aAboutControls,
};

} // namespace platform
