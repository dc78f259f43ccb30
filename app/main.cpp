// The sonoria executable: the main window as a desktop program.
#include "app/kota_app.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace
{
// Whether the environment or the arguments name a window system for Qt to connect to.
bool DisplayNamed(const QStringList& arguments)
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
        return true;
    for (const QString& argument : arguments)
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform") ||
            argument.startsWith(QLatin1String("-platform=")) ||
            argument.startsWith(QLatin1String("--platform=")))
            return true;
    return false;
}
} // namespace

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
    // An option we do not know may be one of Qt's, which only the QApplication takes out; but
    // where no display is named the QApplication would abort, so the mistake is told here.
    if (early.action == CommandLine::Action::Error && !DisplayNamed(arguments))
    {
        std::fprintf(stderr, "sonoria: %s\n", qPrintable(early.error));
        std::fputs(qPrintable(CommandLineUsage()), stderr);
        return 2;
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
