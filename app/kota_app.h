// CKOTAApp: starts the program. Names the profile, lets only one copy run per user and
// executable name, and runs the main window until it closes.
#pragma once

#include "app/file_loader.h"
#include "platform/single_instance.h"

#include <QString>
#include <QStringList>

class CKOTADlg;

// What the command line asks for.
struct CommandLine
{
    enum class Action
    {
        Run,     // open the window (or hand the files to the running one)
        Version, // print the version and end
        Help,    // print the usage and end
        Error,   // print `error` and the usage, end with a failure
    };
    Action action = Action::Run;
    // Files and folders named, made absolute against the working folder: a running copy
    // that takes them has a working folder of its own.
    QStringList files;
    QString error;
};

// One argument as main() hands it on: its text, or, where the bytes are not text (a name
// that is not UTF-8), a file: address of those bytes made absolute against the working
// folder, so that the name survives the trip through text and to a running copy.
QString CommandLineArgument(const char* argument);

// Reads the arguments (the program's name first). "--version" wins over everything, then
// "--help"/"-h"; an unknown option is an error; "--" ends the options.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& workingFolder);

// The lines --help prints.
QString CommandLineUsage();
// What --version prints, without the line end.
QString VersionLine();

// The load of files named on the command line or handed over by a later copy: as a drop,
// so folders are walked and only audio files taken.
LoadRequest CommandLineLoadRequest(const QStringList& files);

class CKOTAApp
{
public:
    CKOTAApp() = default;

    // Runs the program inside an existing QApplication with its command line; false when it
    // ends (always, as the main window's close ends the program). exitCode tells the
    // process's exit status.
    bool InitInstance();
    // The same with the arguments Qt left, as CommandLineArgument gives them (main() passes
    // these: Qt's own decoded list loses names that are not UTF-8), and the desktop's launch
    // feedback read before the QApplication existed.
    bool InitInstance(const QStringList& arguments, const platform::LaunchFeedback& launch = {});

    // The window raised (completing the later copy's launch), and handed files loaded into it,
    // whenever a later copy asks.
    static void ConnectInstance(platform::CSingleInstance& instance, CKOTADlg& dlg);
    // Loads `files` into `dlg` as soon as it is shown and initialised (at once when it is).
    static void LoadWhenShown(CKOTADlg& dlg, const QStringList& files);
    // A later copy's part: asks the first to show itself and take `files` and `launch`. The
    // process's exit status: 0 when the first copy took them, 1 (with a line on standard
    // error) when it did not answer or its socket is another user's, so a file manager's
    // "Open with" does not pass for done. A launch the first copy did not take is completed
    // here, so the desktop stops showing a start in progress.
    static int HandToFirst(platform::CSingleInstance& instance, const QStringList& files,
                           int timeoutMs = 5000, const platform::LaunchFeedback& launch = {});
    int ExitCode() const { return m_nExitCode; }

private:
    int m_nExitCode = 0;
};
