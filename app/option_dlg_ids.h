// The Options dialog's ids, shared by its table, the dialog and the tests. OK and Cancel are
// the standard platform::IdOk and platform::IdCancel.
#pragma once

namespace app
{

inline constexpr int IDD_OPTION = 172;

inline constexpr int IDC_OPT_FOLDER = 1012;
inline constexpr int IDC_OPT_BROWSE = 1047;
inline constexpr int IDC_OPT_FREQUENCY_LABEL = 1084;
inline constexpr int IDC_OPT_CHANNEL_LABEL = 1085;
inline constexpr int IDC_OPT_BIT_RATE_LABEL = 1086;
inline constexpr int IDC_OPT_FREQUENCY = 1088;
inline constexpr int IDC_OPT_CHANNEL = 1089;
inline constexpr int IDC_OPT_BIT_RATE = 1090;
inline constexpr int IDC_OPT_BIT_RATE_NOTE = 1091;
inline constexpr int IDC_OPT_FILES_LABEL = 1092;
inline constexpr int IDC_OPT_FILES = 1093;
inline constexpr int IDC_OPT_COPY_TAGS = 1094;
inline constexpr int IDC_OPT_RESET = 3;

} // namespace app
