/*
 * Sends one Notify call to the freedesktop notification service over a given D-Bus connection,
 * once the bus is connected and the service name has an owner. The two-argument overload uses an
 * installed notify handler when there is one, else the session bus.
 */
#include "platform/desktop_notify.h"

#include "platform/message_box.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace platform
{
namespace
{
const QString kService = QStringLiteral("org.freedesktop.Notifications");
} // namespace

bool NotifyDesktop(const QDBusConnection& bus, const QString& summary, const QString& body,
                   int timeoutMs)
{
    if (!bus.isConnected() || !BusNameHasOwner(bus, kService, timeoutMs))
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                       kService, QStringLiteral("Notify"));
    const QString appName = QString::fromStdString(ApplicationTitle());
    const QString entry = QString::fromLatin1(DesktopEntryId);
    QVariantMap hints;
    // Lets the desktop group the notice with the program's own entry and icon.
    hints.insert(QStringLiteral("desktop-entry"), entry);
    // The spec's argument order: app name, replaces-id 0 for a new notice, app icon (the desktop
    // id), summary, body, no actions, hints, and expire timeout.
    call.setArguments({appName, 0U, entry, summary, body, QStringList(), hints,
                       -1 /* the service's own display time */});
    // Blocks the calling thread for at most timeoutMs.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    // An error reply or a timeout gives false; the returned notification id is not used.
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool NotifyDesktop(const QString& summary, const QString& body)
{
    // An installed handler takes the place of the bus entirely, and its result is returned as is.
    if (const DesktopNotifyHandler handler = InstalledDesktopServices().notify)
        return handler(summary, body);
    return NotifyDesktop(DesktopSessionBus(), summary, body);
}

} // namespace platform
