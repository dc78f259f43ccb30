#include "app/kota_app.h"

#include "app/app_icons.h"
#include "app/kota_dlg.h"
#include "platform/desktop_notify.h"
#include "platform/message_box.h"
#include "platform/shell_open.h"
#include "platform/single_instance.h"
#include "platform/widget_message_box.h"
#include "platform/window_message.h"

#include "sonoria_version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <cstdio>

namespace
{

// Files for the window that arrive before it is shown or while it loads: they wait, merged
// into one load, until it can take them, so a second "Open with" during a long load does
// not cut the first short.
class CPendingFiles : public QObject
{
public:
    explicit CPendingFiles(CKOTADlg& dlg) : QObject(&dlg), m_dlg(dlg)
    {
        m_timer.setInterval(100);
        connect(&m_timer, &QTimer::timeout, this, &CPendingFiles::TryLoad);
        dlg.installEventFilter(this);
    }

    static CPendingFiles& Of(CKOTADlg& dlg)
    {
        // No meta-object of its own: findChild would take any child for it.
        for (QObject* child : dlg.children())
            if (auto* pending = dynamic_cast<CPendingFiles*>(child))
                return *pending;
        return *new CPendingFiles(dlg);
    }

    void Add(const QStringList& files)
    {
        m_files += files;
        TryLoad();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // After the show event the window initialised; the load starts once it is on screen.
        if (watched == &m_dlg && event->type() == QEvent::Show && !m_files.isEmpty())
            QTimer::singleShot(0, this, &CPendingFiles::TryLoad);
        return false;
    }

private:
    void TryLoad()
    {
        if (m_files.isEmpty() || m_dlg.IsClosing())
        {
            m_timer.stop();
            return;
        }
        // The list stops drawing during a load: it must have been drawn once on screen before,
        // or it stays an undrawn (black) area until the load ends.
        const QWindow* window = m_dlg.windowHandle();
        if (!m_dlg.isVisible() || m_dlg.IsLoading() || !window || !window->isExposed())
        {
            // Shown later: the show event brings us back. Loading or not yet on screen: ask
            // again shortly.
            if (m_dlg.isVisible())
                m_timer.start();
            return;
        }
        m_timer.stop();
        const QStringList files = std::exchange(m_files, {});
        m_dlg.StartLoad(CommandLineLoadRequest(files));
    }

    CKOTADlg& m_dlg;
    QStringList m_files;
    QTimer m_timer;
};

} // namespace

namespace
{
// An argument that CommandLineArgument turned into an address.
bool IsFileAddress(const QString& text)
{
    return text.startsWith(QLatin1String("file:///"));
}
} // namespace

QString CommandLineArgument(const char* argument)
{
    const QByteArray bytes(argument);
    const QString text = QFile::decodeName(bytes);
    if (QFile::encodeName(text) == bytes)
        return text;
    return platform::LocalFileAddress(bytes.toStdString());
}

CommandLine ParseCommandLine(const QStringList& arguments, const QString& workingFolder)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOption(version);
    parser.addOption(help);
    parser.addPositionalArgument(QStringLiteral("files"), QString());

    CommandLine result;
    const bool ok = parser.parse(arguments);
    if (parser.isSet(version))
        result.action = CommandLine::Action::Version;
    else if (parser.isSet(help))
        result.action = CommandLine::Action::Help;
    else if (!ok)
    {
        result.action = CommandLine::Action::Error;
        result.error = parser.errorText();
    }
    if (result.action != CommandLine::Action::Run)
        return result;

    const QDir base(workingFolder);
    for (const QString& arg : parser.positionalArguments())
        if (IsFileAddress(arg))
            result.files.push_back(arg);
        else if (!arg.isEmpty())
            result.files.push_back(QDir::cleanPath(base.absoluteFilePath(arg)));
    return result;
}

QString CommandLineUsage()
{
    return QStringLiteral("usage: sonoria [FILE | FOLDER]...\n"
                          "       sonoria --help | --version\n"
                          "Adds the audio files named, and those in the folders named, to the list "
                          "of the running Sonoria window, or opens one.\n");
}

QString VersionLine()
{
    return QStringLiteral("sonoria " SONORIA_VERSION);
}

LoadRequest CommandLineLoadRequest(const QStringList& files)
{
    LoadRequest request;
    request.source = LoadSource::Dropped;
    for (const QString& file : files)
        request.paths.push_back(IsFileAddress(file)
                                    ? platform::LocalPathBytes(QUrl(file, QUrl::StrictMode))
                                    : QFile::encodeName(file).toStdString());
    return request;
}

void CKOTAApp::ConnectInstance(platform::CSingleInstance& instance, CKOTADlg& dlg)
{
    QObject::connect(&instance, &platform::CSingleInstance::showRequested, &dlg,
                     [&dlg](const QStringList& files, const platform::LaunchFeedback& launch)
                     {
                         platform::ActivateWindow(&dlg, launch);
                         if (!files.isEmpty())
                             LoadWhenShown(dlg, files);
                     });
}

void CKOTAApp::LoadWhenShown(CKOTADlg& dlg, const QStringList& files)
{
    if (!files.isEmpty())
        CPendingFiles::Of(dlg).Add(files);
}

int CKOTAApp::HandToFirst(platform::CSingleInstance& instance, const QStringList& files,
                          int timeoutMs, const platform::LaunchFeedback& launch)
{
    const bool handed = instance.AskFirstToShow(files, timeoutMs, launch);
    if (!instance.LaunchDelivered())
        platform::CompleteLaunch(launch);
    if (handed)
        return 0;
    if (!instance.ErrorString().isEmpty())
        std::fprintf(stderr, "sonoria: %s\n", qPrintable(instance.ErrorString()));
    else
        std::fprintf(stderr, "sonoria: the running Sonoria did not answer\n");
    return 1;
}

bool CKOTAApp::InitInstance()
{
    return InitInstance(QCoreApplication::arguments());
}

bool CKOTAApp::InitInstance(const QStringList& arguments, const platform::LaunchFeedback& launch)
{
    // The application name is the executable's file name without its extension: it names the
    // profile's group and, with the user, the single instance.
    QCoreApplication::setApplicationName(
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    // The installed entry: docks tie the window to it, and Wayland names the window by it.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(platform::DesktopEntryId));

    // Qt took its own options out of the arguments by now.
    const CommandLine cmd = ParseCommandLine(arguments, QDir::currentPath());
    if (cmd.action != CommandLine::Action::Run)
    {
        const bool failed = cmd.action == CommandLine::Action::Error;
        std::FILE* out = failed ? stderr : stdout;
        if (failed)
            std::fprintf(out, "sonoria: %s\n", qPrintable(cmd.error));
        if (cmd.action == CommandLine::Action::Version)
            std::fprintf(out, "%s\n", qPrintable(VersionLine()));
        else
            std::fputs(qPrintable(CommandLineUsage()), out);
        m_nExitCode = failed ? 2 : 0;
        return false;
    }

    QApplication::setWindowIcon(LoadAppIcon(AppIcon::Application));
    platform::InstallWidgetMessageBoxes();

    // A second copy hands its files to the first (or only asks it to show itself) and ends
    // without a window.
    platform::CSingleInstance instance(QCoreApplication::applicationName());
    if (!instance.Acquire())
    {
        // Neither the first copy nor one that can reach it: a window of its own would go
        // unseen by later starts, and their files with it.
        if (!instance.ErrorString().isEmpty())
        {
            std::fprintf(stderr, "sonoria: %s\n", qPrintable(instance.ErrorString()));
            // Started from a menu or a file manager, nobody reads standard error.
            platform::ShowMessageBox(
                "Sonoria cannot start: " + instance.ErrorString().toStdString() + '.',
                platform::MbIconError);
            m_nExitCode = 1;
            return false;
        }
        m_nExitCode = HandToFirst(instance, cmd.files, 5000, launch);
        return false;
    }

    CKOTADlg dlg;
    ConnectInstance(instance, dlg);
    LoadWhenShown(dlg, cmd.files);
    dlg.exec();
    // An orderly end after the close sequence saved everything.
    m_nExitCode = 0;
    return false;
}
