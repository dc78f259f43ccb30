#include "platform/shell_open.h"

#include "platform/file_system.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>

namespace platform
{
namespace
{
// UI thread only, like every caller.
ShellOpenHandler g_shellOpen;
WebPageHandler g_webPage;

int RealShellOpen(const QString& target)
{
    const QUrl url = TargetUrl(target);
    if (!url.isValid() || url.isEmpty())
        return ShellErrorFileNotFound;
    if (const int missing = MissingLocalTarget(url))
        return missing;
    return QDesktopServices::openUrl(url) ? ShellOpenOk : ShellErrorNoAssociation;
}

std::optional<int> RealWebPageHandler(const QString& target)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty())
        return std::nullopt;
    // The target is one argument, never split or read by a shell, whatever it contains.
    const QUrl url = TargetUrl(target);
    const QString argument = url.isLocalFile() ? url.toLocalFile() : url.toString();
    return QProcess::startDetached(program, {argument}) ? ShellOpenOk : ShellErrorFileNotFound;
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

int ShellOpen(const QString& target)
{
    return g_shellOpen ? g_shellOpen(target) : RealShellOpen(target);
}

std::optional<int> OpenWithWebPageHandler(const QString& target)
{
    return g_webPage ? g_webPage(target) : RealWebPageHandler(target);
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler)
{
    std::swap(g_shellOpen, handler);
    return handler;
}

WebPageHandler SetWebPageHandler(WebPageHandler handler)
{
    std::swap(g_webPage, handler);
    return handler;
}

} // namespace platform
