// The sonoria executable: the main window as a desktop program.
#include "app/kota_app.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    // --version and --help answer before a display is opened, so they work without one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(CommandLineArgument(argv[i]));
    const CommandLine early = ParseCommandLine(arguments, QDir::currentPath());
    if (early.action == CommandLine::Action::Version)
    {
        std::printf("%s\n", qPrintable(VersionLine()));
        return 0;
    }
    if (early.action == CommandLine::Action::Help)
    {
        std::fputs(qPrintable(CommandLineUsage()), stdout);
        return 0;
    }

    // Qt's X11 support takes the startup id out of the environment when it connects; a copy
    // that hands its files to the running one passes it on.
    const platform::LaunchFeedback launch = platform::LaunchFeedback::FromEnvironment();
    QApplication app(argc, argv);
    // Qt has taken its own options out of argv by now.
    arguments.clear();
    for (int i = 0; i < argc; ++i)
        arguments.push_back(CommandLineArgument(argv[i]));
    CKOTAApp theApp;
    theApp.InitInstance(arguments, launch);
    return theApp.ExitCode();
}
