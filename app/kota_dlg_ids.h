// The main window's ids: its template, the parts that take a place in it and the commands of
// its toolbar, keys and menu. Shared by its table, the window and the tests.
#pragma once

namespace app
{

inline constexpr int IDD_MAIN = 102;

// The file list; the window's report control takes the template's plain list's place and id.
inline constexpr int IDC_FILE_LIST = 1003;
// Parts the window adds itself: they have no row in the table.
inline constexpr int IDC_STATUS_BAR = 0xE801;
inline constexpr int IDC_REBAR = 0xE804;

// Command ids of the toolbar, the accelerators and the context menu.
enum MainCommand : int
{
    ID_FILE_OPEN = 32780,
    ID_REMOVE_SELECTED = 32788,
    ID_SELECT_ALL = 32823,
    ID_RENAME = 32853,
    ID_PROPERTIES = 32855,
    ID_ADD_FILES = 32861,
    ID_CONVERT_SELECTED = 32873,
    ID_CONVERT_ALL = 32874,
    ID_OPTIONS = 32875,
    ID_DOWNLOAD_LINK = 32886,
    ID_APP_ABOUT = 32889,
};

} // namespace app
