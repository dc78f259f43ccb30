// The Options dialog's template.
#include "app/dialog_templates.h"
#include "app/option_dlg_ids.h"
#include "platform/message_box.h"

namespace app
{
namespace
{

using namespace platform;
using enum ControlKind;

// In tab order: the buttons first, so OK has the focus when the dialog opens.
constexpr DialogControl g_aOptionControls[] = {
    {IdOk, PushButton, "OK", 133, 193, 50, 14, CsDefaultButton},
    {IdCancel, PushButton, "Cancel", 212, 193, 50, 14, CsNone},
    {IDC_OPT_FOLDER, EditBox, "", 19, 15, 262, 13, CsDisabled | CsBorder},
    {IDC_OPT_BROWSE, PushButton, "...", 283, 15, 21, 13, CsNone, "Choose the output folder"},
    {-1, GroupBox, "Encoder Settings", 7, 33, 302, 153, CsNone},
    {IDC_OPT_FREQUENCY_LABEL, Label, "Sampling Frequency:", 21, 51, 75, 12, CsNone},
    {IDC_OPT_CHANNEL_LABEL, Label, "Channel Mode:", 21, 74, 75, 12, CsNone},
    {IDC_OPT_BIT_RATE_LABEL, Label, "Bits per Second:", 21, 97, 75, 12, CsNone},
    {IDC_OPT_FILES_LABEL, Label, "Files at Once:", 21, 143, 75, 12, CsNone},
    {IDC_OPT_FREQUENCY, DropDownList, "", 109, 51, 190, 12, CsNone},
    {IDC_OPT_CHANNEL, DropDownList, "", 109, 74, 190, 12, CsNone},
    {IDC_OPT_BIT_RATE, DropDownList, "", 109, 97, 190, 12, CsNone},
    {IDC_OPT_FILES, DropDownList, "", 109, 143, 190, 12, CsNone},
    {IDC_OPT_BIT_RATE_NOTE, Label, "NOTE: The Bitrate is Estimated  for Stereo 44100 Hz.", 21, 120,
     257, 12, CsNone},
    {IDC_OPT_COPY_TAGS, CheckBox, "Copy tags from the source file", 21, 163, 257, 12, CsNone},
    {IDC_OPT_RESET, PushButton, "Reset", 54, 193, 50, 14, CsNone},
    {-1, Label, "Output Folder:", 7, 3, 50, 8, CsNone},
};

} // namespace

// Fixed in size: DsNone gives none of the resize, minimise or maximise flags the progress window
// has. Its 316 by 212 units hold the folder row at the top, the Encoder Settings group from 33 to
// 186 with its drop-down rows at 23-unit steps, the bit-rate note taking the step between the
// third and fourth, and the Reset, OK and Cancel buttons in one row at 193. The folder box is
// disabled, so it cannot be typed into.
const platform::DialogTemplate g_tmplOption = {
    IDD_OPTION, "Options", 316, 212, "Tahoma", 8, platform::DsNone, g_aOptionControls,
};

} // namespace app
