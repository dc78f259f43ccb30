// Opening a file, folder or web address with the desktop's own application, and the
// registered web-page handler as a second way. Results follow the shell's convention: above
// 32 means the target was handed over, 32 and below is an error code (ShellError...).
// Both actions are desktop services (desktop_services.h), which tests replace to watch what
// would have been opened.
#pragma once

#include "platform/desktop_services.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <string>

namespace platform
{

// What a successful hand-over reports; any value above 32 means success.
inline constexpr int ShellOpenOk = 42;

// The shell's error codes that the actions below report.
enum ShellError : int
{
    ShellErrorOutOfResources = 0,
    ShellErrorOpenerFailed = 1,
    ShellErrorFileNotFound = 2,
    ShellErrorPathNotFound = 3,
    ShellErrorAccessDenied = 5,
    ShellErrorAssocIncomplete = 27,
    ShellErrorNoAssociation = 31,
};

// How long an opener may take to tell whether it found a handler. Openers that start the
// application in the foreground are still running then, which counts as success.
inline constexpr int OpenerWaitMs = 2000;

// The desktop's "open" action: xdg-open with the target as its one argument (Qt's own
// launcher when xdg-open is missing). A local path or a file: address that does not exist
// gives ShellErrorFileNotFound (ShellErrorPathNotFound when its folder is missing too),
// without asking the desktop. Otherwise the opener's exit status tells the result
// (ShellResultOfOpenerStatus); the wait keeps the UI thread's events served.
int ShellOpen(const QString& target);

// The result for an opener's exit status (xdg-open's codes): 0 opened, 2 file missing, 3 no
// application for it, 4 the application failed, 5 no permission; -1 for an opener that could
// not be started; anything else (a signal as -2) is ShellErrorOpenerFailed.
int ShellResultOfOpenerStatus(int status);

// The registered web-page handler (the x-www-browser alternative), started with the target
// as its one argument and waited for as above: nullopt when no browser is registered; a
// browser still running at the end of the wait has the target.
std::optional<int> OpenWithWebPageHandler(const QString& target);

// The address a target text stands for: text with a scheme is taken as it is, "~/..." is in
// the home folder, anything else is a local path (a relative one from the working folder).
QUrl TargetUrl(const QString& target);

// The file: address of a local path given as the system's bytes (a relative one from the
// working folder). Every byte but plain name characters and "/" travels percent-encoded, so
// a name that is not UTF-8 reaches the desktop as it is on disk.
QString LocalFileAddress(const std::string& path);
// The local path of a file: address as the system's bytes, the inverse of the above; empty
// for an address that is not local.
std::string LocalPathBytes(const QUrl& url);
// Why a local address cannot be opened (ShellErrorFileNotFound, or ShellErrorPathNotFound
// when its folder is missing too), or 0 when it is there or is not local.
int MissingLocalTarget(const QUrl& url);

} // namespace platform
