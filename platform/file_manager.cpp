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
// UI thread only, like every caller.
ItemPropertiesHandler g_properties;

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
} // namespace

bool ShowItemProperties(const QDBusConnection& bus, const QString& path, int timeoutMs)
{
    if (!bus.isConnected() || path.isEmpty())
        return false;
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
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool ShowItemProperties(const QString& path)
{
    if (g_properties)
        return g_properties(path);
    return ShowItemProperties(DesktopSessionBus(), path);
}

ItemPropertiesHandler SetItemPropertiesHandler(ItemPropertiesHandler handler)
{
    std::swap(g_properties, handler);
    return handler;
}

} // namespace platform
