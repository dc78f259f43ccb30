// The Open and Properties commands of the file list, without the list: each takes the row's
// file and tells the main window what to do with the row.
#pragma once

#include <string>

class QWidget;

inline constexpr char NoApplicationText[] =
    "There is no application associated with the given file name extension.";
inline constexpr char FileNotFoundText[] = "File NOT Found!  Remove It from the List?";

enum class OpenResult
{
    Opened,        // handed to the desktop's application
    NoApplication, // none is associated: the user was told
    Failed,        // another failure, not reported to the user
    RemoveRow,     // the file is gone and the user chose to remove its row
    KeepRow,       // the file is gone and the user kept its row
};

// Opens the file at `path` (a full local path, the system's bytes) with the desktop's default
// application. A file that is gone gets the question whether to remove its row. Messages go
// through the platform's message box.
OpenResult OpenListFile(const std::string& path);

// Shows the properties of the file at `path` (the system's bytes): the file manager's own
// window where one answers on the session bus, else, modally over `parent`, our own
// properties dialog.
void ShowFileProperties(const std::string& path, QWidget* parent);
