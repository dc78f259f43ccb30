#include "platform/shell_open.h"

#include "platform/file_system.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform
{
namespace
{
// The argument an opener gets: a local file as its path's bytes (any name, UTF-8 or not),
// anything else as its encoded address.
std::string OpenerArgument(const QUrl& url)
{
    if (url.isLocalFile())
        return LocalPathBytes(url);
    return url.toEncoded().toStdString();
}

// Starts `program` with one argument and waits for its exit status: at most `boundMs`,
// serving the UI thread's events meanwhile (user input waits), so the window keeps painting.
// nullopt when it is still running then (it is left running and reaped when it ends);
// -1 when it could not be started; -2 when a signal ended it.
std::optional<int> RunOpener(const QString& program, const std::string& argument, int boundMs)
{
    const QByteArray path = QFile::encodeName(program);
    char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(argument.c_str()),
                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int started = posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;

    std::optional<int> status;
    const auto reap = [pid, &status]()
    {
        int raw = 0;
        pid_t r;
        do
            r = waitpid(pid, &raw, WNOHANG);
        while (r < 0 && errno == EINTR);
        if (r == pid)
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -2;
        else if (r < 0)
            status = -2; // reaped elsewhere: nothing more to learn
        return status.has_value();
    };
    if (QCoreApplication::instance() &&
        QCoreApplication::instance()->thread() == QThread::currentThread())
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop,
                         [&]()
                         {
                             if (reap())
                                 loop.quit();
                         });
        QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
        poll.start(10);
        if (!reap())
        {
            // The pointer tells that something is being started, as a launcher's does.
            if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                QGuiApplication::restoreOverrideCursor();
        }
    }
    else
    {
        for (int waited = 0; !reap() && waited < boundMs; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!status)
    {
        // A handler that keeps running (the application itself, started in the foreground)
        // has taken the target: leave it be, and collect its status when it ends.
        std::thread([pid]() { waitpid(pid, nullptr, 0); }).detach();
    }
    return status;
}

int RealShellOpen(const QString& target)
{
    const QUrl url = TargetUrl(target);
    if (!url.isValid() || url.isEmpty())
        return ShellErrorFileNotFound;
    if (const int missing = MissingLocalTarget(url))
        return missing;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // Without the desktop's opener, Qt's own ways (the browser variables) are all there is.
    if (opener.isEmpty())
        return QDesktopServices::openUrl(url) ? ShellOpenOk : ShellErrorNoAssociation;
    const std::optional<int> status = RunOpener(opener, OpenerArgument(url), OpenerWaitMs);
    return status ? ShellResultOfOpenerStatus(*status) : ShellOpenOk;
}

std::optional<int> RealWebPageHandler(const QString& target)
{
    // The registered web browser: Debian's x-www-browser alternative.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("x-www-browser"));
    if (program.isEmpty())
        return std::nullopt;
    // The target is one argument, never split or read by a shell, whatever it contains.
    const std::optional<int> status =
        RunOpener(program, OpenerArgument(TargetUrl(target)), OpenerWaitMs);
    if (!status || *status == 0)
        return ShellOpenOk;
    return *status == -1 ? ShellErrorOutOfResources : ShellErrorAssocIncomplete;
}
} // namespace

QUrl TargetUrl(const QString& target)
{
    const QString text = target.trimmed();
    if (text.isEmpty())
        return {};
    if (text.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(text);
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        return QUrl::fromLocalFile(QDir::homePath() + text.mid(1));
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    // A scheme of two or more letters ("C:" is a drive, not a scheme) makes it an address,
    // tidied as a browser would (a space becomes %20).
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(text).hasMatch())
        return QUrl::fromUserInput(text);
    // Without a scheme it is a path, as the system would read it: a folder named "out" must
    // never become a web address.
    return QUrl::fromLocalFile(QDir::current().absoluteFilePath(text));
}

QString LocalFileAddress(const std::string& path)
{
    const QByteArray bytes = QByteArray::fromStdString(AbsolutePath(path));
    return QStringLiteral("file://") + QString::fromLatin1(bytes.toPercentEncoding("/"));
}

std::string LocalPathBytes(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // The encoded path keeps bytes that are not UTF-8 as they came; decoded text would not.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

int MissingLocalTarget(const QUrl& url)
{
    const std::string path = LocalPathBytes(url);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) == 0)
        return 0;
    const std::string folder = FolderOf(path);
    return stat(folder.empty() ? "/" : folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
               ? ShellErrorFileNotFound
               : ShellErrorPathNotFound;
}

int ShellResultOfOpenerStatus(int status)
{
    switch (status)
    {
    case 0:
        return ShellOpenOk;
    case -1:
        return ShellErrorOutOfResources;
    case 2:
        return ShellErrorFileNotFound;
    case 3:
        return ShellErrorNoAssociation;
    case 4:
        return ShellErrorAssocIncomplete;
    case 5:
        return ShellErrorAccessDenied;
    default:
        return ShellErrorOpenerFailed;
    }
}

int ShellOpen(const QString& target)
{
    const ShellOpenHandler handler = InstalledDesktopServices().shellOpen;
    return handler ? handler(target) : RealShellOpen(target);
}

std::optional<int> OpenWithWebPageHandler(const QString& target)
{
    const WebPageHandler handler = InstalledDesktopServices().webPage;
    return handler ? handler(target) : RealWebPageHandler(target);
}

} // namespace platform
