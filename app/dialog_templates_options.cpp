#include "app/dialog_templates.h"

namespace platform
{
namespace
{

using enum ControlKind;

// In tab order: the buttons first, so OK has the focus when the dialog opens.
constexpr DialogControl g_aOptionControls[] = {
    {1, PushButton, "OK", 133, 147, 50, 14, CsDefaultButton},
    {2, PushButton, "Cancel", 212, 147, 50, 14, CsNone},
    {1012, EditBox, "", 19, 15, 262, 13, CsDisabled | CsBorder},
    {1047, PushButton, "...", 283, 15, 21, 13, CsNone, "Choose the output folder"},
    {-1, GroupBox, "Encoder Settings", 7, 33, 302, 107, CsNone},
    {1084, Label, "Sampling Frequency:", 21, 51, 75, 12, CsNone},
    {1085, Label, "Channel Mode:", 21, 74, 75, 12, CsNone},
    {1086, Label, "Bits per Second:", 21, 97, 75, 12, CsNone},
    {1088, DropDownList, "", 109, 51, 190, 12, CsNone},
    {1089, DropDownList, "", 109, 74, 190, 12, CsNone},
    {1090, DropDownList, "", 109, 97, 190, 12, CsNone},
    {1091, Label, "NOTE: The Bitrate is Estimated  for Stereo 44100 Hz.", 21, 120, 257, 12, CsNone},
    {3, PushButton, "Reset", 54, 147, 50, 14, CsNone},
    {-1, Label, "Output Folder:", 7, 3, 50, 8, CsNone},
};

} // namespace

const DialogTemplate g_tmplOption = {
    IDD_OPTION, "Options", 316, 166, "Tahoma", 8, DsNone, g_aOptionControls,
};

} // namespace platform
