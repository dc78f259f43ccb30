// The sonoria executable: the main window as a desktop program.
#include "app/kota_app.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    // --version and --help answer before a display is opened, so they work without one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(QFile::decodeName(argv[i]));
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

    QApplication app(argc, argv);
    CKOTAApp theApp;
    theApp.InitInstance();
    return theApp.ExitCode();
}
