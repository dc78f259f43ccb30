/*
 * Asks the desktop file manager, over D-Bus, to open its properties window for one local file. The
 * bus overload first checks that the service is running or can be started, then calls
 * ShowItemProperties with the file's URI and waits for an answer. The path-only overload uses an
 * installed handler when there is one, and the session bus otherwise.
 */
#include "platform/file_manager.h"

#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace platform
{
namespace
{
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
} // namespace

bool ShowItemProperties(const QDBusConnection& bus, const QString& path, int timeoutMs)
{
    if (!bus.isConnected() || path.isEmpty())
        return false;
    // The presence checks never wait longer than the call itself may, nor longer than
    // DesktopBusTimeoutMs.
    const int askMs = std::min(timeoutMs, DesktopBusTimeoutMs);
    if (!BusNameHasOwner(bus, kService, askMs) && !BusNameActivatable(bus, kService, askMs))
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"),
                                       kService, QStringLiteral("ShowItemProperties"));
    // A URI, so spaces and other characters travel encoded.
    const QString uri =
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    call.setArguments({QStringList{uri}, QString() /* no startup notification id */});
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    // An error reply or a timeout gives false, so the caller falls back to its own window.
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool ShowItemProperties(const QString& path)
{
    if (const ItemPropertiesHandler handler = InstalledDesktopServices().itemProperties)
        return handler(path);
    return ShowItemProperties(DesktopSessionBus(), path);
}

} // namespace platform
