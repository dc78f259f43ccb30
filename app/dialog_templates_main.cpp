// Templates of the main window, its busy dialog and its About box.
#include "app/about_dlg_ids.h"
#include "app/dialog_templates.h"
#include "app/kota_dlg_ids.h"
#include "app/processing_dlg_ids.h"
#include "platform/message_box.h"

namespace app
{
namespace
{

using namespace platform;
using enum ControlKind;

// The file list; the main window puts its own report control in this place.
constexpr DialogControl g_aMainControls[] = {
    {IDC_FILE_LIST, ReportList, "", 2, 35, 597, 336, CsBorder | CsShowSelAlways, "Files"},
};

constexpr DialogControl g_aProcessingControls[] = {
    {IDC_BUSY_MARQUEE, MarqueeProgress, "", 7, 7, 302, 12, CsNone},
    {IDC_BUSY_CANCEL, PushButton, "Cancel", 259, 24, 50, 14, CsNone},
};

// The icon and the link are empty labels the box fills in.
constexpr DialogControl g_aAboutControls[] = {
    {IDC_ABOUT_ICON, Label, "", 10, 10, 24, 24, CsNone, "Sonoria icon"},
    {IDC_ABOUT_NAME, Label, "Sonoria", 44, 10, 180, 10, CsNone},
    {IDC_ABOUT_DESCRIPTION, Label, "Converts audio files to constant-bit-rate MP3 files.", 44, 24,
     180, 10, CsNone},
    {IDC_ABOUT_COPYRIGHT, Label, "Copyright (C) Quillory Corporation", 44, 36, 180, 10, CsNone},
    {IDC_ABOUT_LINK, Label, "", 44, 50, 180, 10, CsNone},
    {IdOk, PushButton, "OK", 174, 68, 50, 14, CsDefaultButton},
};

} // namespace

const platform::DialogTemplate g_tmplMain = {
    IDD_MAIN,
    "Sonoria",
    601,
    388,
    "Tahoma",
    8,
    platform::DsResizable | platform::DsMinimizeBox | platform::DsMaximizeBox |
        platform::DsAppWindow,
    g_aMainControls,
};

const platform::DialogTemplate g_tmplProcessing = {
    IDD_PROCESSING,   "Processing Audio Files...", 316, 44, "Tahoma", 8,
    platform::DsNone, g_aProcessingControls,
};

const platform::DialogTemplate g_tmplAbout = {
    IDD_ABOUTBOX, "About Sonoria", 234, 90, "Tahoma", 8, platform::DsNone, g_aAboutControls,
};

} // namespace app
