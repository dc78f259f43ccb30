// A small resizable dialog of the kinds of controls a resizable window lays out: a frame and a
// bar that stretch across, centred captions and values, a value that stretches right of a
// caption that stays, a log that stretches both ways and a row of buttons that moves down.
#pragma once

#include "platform/dialog_template.h"
#include "platform/message_box.h"

namespace resize_test
{

enum ControlId : int
{
    IdcFrame = 100,
    IdcBar = 101,
    IdcDoneCaption = 102,
    IdcDoneValue = 103,
    IdcSpeedCaption = 104,
    IdcSpeedValue = 105,
    IdcSourceCaption = 106,
    IdcSource = 107,
    IdcLog = 108,
    IdcClear = 109,
    IdcPause = 110,
    IdcCancel = platform::IdCancel,
};

namespace detail
{
using enum platform::ControlKind;
using platform::CsNone;
using platform::CsNoSortHeader;
using platform::CsShowSelAlways;

inline constexpr platform::DialogControl kControls[] = {
    {IdcFrame, GroupBox, "Progress", 7, 4, 226, 40, CsNone},
    {IdcBar, SmoothProgress, "", 14, 18, 212, 10, CsNone},
    {IdcDoneCaption, Label, "Done:", 24, 31, 20, 10, CsNone},
    {IdcDoneValue, RightText, "0.00%", 48, 31, 30, 10, CsNone},
    {IdcSpeedCaption, Label, "Speed:", 106, 31, 26, 10, CsNone},
    {IdcSpeedValue, RightText, "0.00x", 134, 31, 27, 10, CsNone},
    {IdcSourceCaption, Label, "Source:", 9, 50, 34, 10, CsNone},
    {IdcSource, Label, "", 50, 50, 180, 10, CsNone},
    {IdcLog, ReportList, "", 3, 66, 234, 70, CsShowSelAlways | CsNoSortHeader, "Log"},
    {IdcClear, PushButton, "Clear", 40, 142, 48, 13, CsNone},
    {IdcPause, PushButton, "Pause", 96, 142, 48, 13, CsNone},
    {IdcCancel, PushButton, "Cancel", 152, 142, 48, 13, CsNone},
};
} // namespace detail

inline constexpr platform::DialogTemplate kDialog = {
    1,
    "",
    240,
    160,
    "Tahoma",
    8,
    platform::DsResizable | platform::DsMinimizeBox | platform::DsMaximizeBox,
    detail::kControls,
};

} // namespace resize_test
