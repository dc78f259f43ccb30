// A small properties window of our own for one file of the list, for desktops where no file
// manager shows its own: name, folder, size, modified time and what the probe learns.
#pragma once

#include <QDialog>
#include <QString>

#include <string>

// The texts the dialog shows; "Unknown" where a value cannot be learnt (a file that is gone,
// or that libsndfile cannot read).
struct FilePropertiesTexts
{
    QString name;
    QString folder; // ends with "/", as the list's Path column
    QString size;   // "1.25 MB (1310764 bytes)"
    QString modified;
    QString duration; // "00:03:25"
    QString rate;     // "44100 Hz"
    QString channels;
};

// The texts for the file at `path`, the system's bytes.
FilePropertiesTexts ReadFileProperties(const std::string& path);

class CFilePropertiesDlg : public QDialog
{
    Q_OBJECT
public:
    // The value labels are named after the fields above ("name", "folder", ...).
    explicit CFilePropertiesDlg(const std::string& path, QWidget* parent = nullptr);
};
