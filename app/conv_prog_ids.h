// The progress window's ids, shared by its table, the window and the tests. Cancel is the
// standard platform::IdCancel.
#pragma once

namespace app
{

inline constexpr int IDD_CONV_PROG = 170;

// The current task's panel.
inline constexpr int IDC_PROG_CURRENT_GROUP = 1071;
inline constexpr int IDC_PROG_CURRENT_BAR = 1073;
inline constexpr int IDC_PROG_CURRENT_DONE_LABEL = 1076;
inline constexpr int IDC_PROG_CURRENT_DONE = 1080;
inline constexpr int IDC_PROG_CURRENT_SPEED_LABEL = 1078;
inline constexpr int IDC_PROG_CURRENT_SPEED = 1082;
inline constexpr int IDC_PROG_CURRENT_ELAPSED_LABEL = 1085;
inline constexpr int IDC_PROG_CURRENT_ELAPSED = 1087;
inline constexpr int IDC_PROG_CURRENT_ETA_LABEL = 1090;
inline constexpr int IDC_PROG_CURRENT_ETA = 1088;
// The whole run's panel.
inline constexpr int IDC_PROG_OVERALL_GROUP = 1072;
inline constexpr int IDC_PROG_OVERALL_BAR = 1074;
inline constexpr int IDC_PROG_OVERALL_DONE_LABEL = 1077;
inline constexpr int IDC_PROG_OVERALL_DONE = 1081;
inline constexpr int IDC_PROG_OVERALL_SPEED_LABEL = 1079;
inline constexpr int IDC_PROG_OVERALL_SPEED = 1083;
inline constexpr int IDC_PROG_OVERALL_ELAPSED_LABEL = 1084;
inline constexpr int IDC_PROG_OVERALL_ELAPSED = 1086;
inline constexpr int IDC_PROG_OVERALL_ETA_LABEL = 1089;
inline constexpr int IDC_PROG_OVERALL_ETA = 1091;
// The task's files.
inline constexpr int IDC_PROG_SOURCE_LABEL = 1094;
inline constexpr int IDC_PROG_SOURCE = 1092;
inline constexpr int IDC_PROG_DESTINATION_LABEL = 1095;
inline constexpr int IDC_PROG_DESTINATION = 1093;
// The log and the buttons below it ("Pause" turns into "Resume" and "Open Dir").
inline constexpr int IDC_PROG_LOG = 1003;
inline constexpr int IDC_PROG_CLEAR = 1096;
inline constexpr int IDC_PROG_PAUSE = 1075;
inline constexpr int IDC_PROG_CANCEL = 2;

} // namespace app
