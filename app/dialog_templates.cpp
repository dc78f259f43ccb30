// The progress window's template.
#include "app/dialog_templates.h"
#include "app/conv_prog_ids.h"

namespace app
{
namespace
{

using namespace platform;
using enum ControlKind;

// Each row gives the control's id, kind, initial text, then x, y, width and height in the
// template's units, its style flags and, for the log, an accessible name. The two panels are laid
// out alike, 52 units apart: each group box is 48 high, its bar sits 16 below the group's top and
// its label and value pairs 32 below. The value fields start at zero ("0.00%", "0.00x",
// "00:00:00"). The log spans the width below the file rows, and the three buttons under it sit 84
// units apart.
constexpr DialogControl g_aConvProgControls[] = {
    {IDC_PROG_CURRENT_GROUP, GroupBox, "Current Progress", 7, 4, 354, 48, CsNone},
    {IDC_PROG_CURRENT_BAR, SmoothProgress, "", 14, 20, 339, 10, CsNone},
    {IDC_PROG_CURRENT_DONE_LABEL, Label, "Done:", 24, 36, 20, 10, CsNone},
    {IDC_PROG_CURRENT_DONE, RightText, "0.00%", 48, 36, 30, 10, CsNone},
    {IDC_PROG_CURRENT_SPEED_LABEL, Label, "Speed:", 106, 36, 26, 10, CsNone},
    {IDC_PROG_CURRENT_SPEED, RightText, "0.00x", 134, 36, 27, 10, CsNone},
    {IDC_PROG_CURRENT_ELAPSED_LABEL, Label, "Elapsed:", 191, 36, 28, 10, CsNone},
    {IDC_PROG_CURRENT_ELAPSED, RightText, "00:00:00", 222, 37, 33, 10, CsNone},
    {IDC_PROG_CURRENT_ETA_LABEL, Label, "ETA:", 283, 36, 17, 10, CsNone},
    {IDC_PROG_CURRENT_ETA, RightText, "00:00:00", 302, 37, 33, 10, CsNone},
    {IDC_PROG_OVERALL_GROUP, GroupBox, "Overall Progress", 7, 56, 354, 48, CsNone},
    {IDC_PROG_OVERALL_BAR, SmoothProgress, "", 13, 72, 339, 10, CsNone},
    {IDC_PROG_OVERALL_DONE_LABEL, Label, "Done:", 24, 88, 20, 10, CsNone},
    {IDC_PROG_OVERALL_DONE, RightText, "0.00%", 48, 88, 30, 10, CsNone},
    {IDC_PROG_OVERALL_SPEED_LABEL, Label, "Speed:", 106, 88, 26, 10, CsNone},
    {IDC_PROG_OVERALL_SPEED, RightText, "0.00x", 134, 88, 27, 10, CsNone},
    {IDC_PROG_OVERALL_ELAPSED_LABEL, Label, "Elapsed:", 191, 88, 28, 10, CsNone},
    {IDC_PROG_OVERALL_ELAPSED, RightText, "00:00:00", 222, 89, 33, 10, CsNone},
    {IDC_PROG_OVERALL_ETA_LABEL, Label, "ETA:", 283, 88, 17, 10, CsNone},
    {IDC_PROG_OVERALL_ETA, RightText, "00:00:00", 302, 89, 33, 10, CsNone},
    {IDC_PROG_SOURCE_LABEL, Label, "Source:", 9, 110, 34, 10, CsNone},
    {IDC_PROG_SOURCE, Label, "", 62, 110, 298, 10, CsNone},
    {IDC_PROG_DESTINATION_LABEL, Label, "Destination:", 9, 127, 43, 10, CsNone},
    {IDC_PROG_DESTINATION, Label, "", 62, 127, 298, 10, CsNone},
    {IDC_PROG_LOG, ReportList, "", 3, 144, 362, 105, CsShowSelAlways | CsNoSortHeader, "Log"},
    {IDC_PROG_CLEAR, PushButton, "Clear", 75, 255, 48, 13, CsNone},
    {IDC_PROG_PAUSE, PushButton, "Pause", 159, 255, 48, 13, CsNone},
    {IDC_PROG_CANCEL, PushButton, "Cancel", 243, 255, 48, 13, CsNone},
};

} // namespace

// The title is empty because the window sets its own. The template is 367 by 273 units in 8-point
// Tahoma and, unlike the Options dialog, can be resized, minimised and maximised.
const DialogTemplate g_tmplConvProg = {
    IDD_CONV_PROG,       "", 367, 273, "Tahoma", 8, DsResizable | DsMinimizeBox | DsMaximizeBox,
    g_aConvProgControls,
};

} // namespace app
