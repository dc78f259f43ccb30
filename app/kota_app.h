// CKOTAApp: starts the program. Names the profile, lets only one copy run per user and
// executable name, and runs the main window until it closes.
#pragma once

class CKOTAApp
{
public:
    CKOTAApp() = default;

    // Runs the program inside an existing QApplication; false when it ends (always, as the
    // main window's close ends the program). exitCode tells the process's exit status.
    bool InitInstance();
    int ExitCode() const { return m_nExitCode; }

    // Message boxes of the program's lower layers, shown on the user-interface thread while
    // the caller (maybe a worker) waits.
    static void InstallMessageBoxHandler();

private:
    int m_nExitCode = 0;
};
