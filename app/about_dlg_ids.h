// The About box's ids, shared by its table, the box and the tests. OK is the standard
// platform::IdOk.
#pragma once

namespace app
{

inline constexpr int IDD_ABOUTBOX = 100;

inline constexpr int IDC_ABOUT_ICON = 1000;
inline constexpr int IDC_ABOUT_LINK = 1001;
inline constexpr int IDC_ABOUT_NAME = 1002;
inline constexpr int IDC_ABOUT_DESCRIPTION = 1003;
inline constexpr int IDC_ABOUT_COPYRIGHT = 1004;

} // namespace app
