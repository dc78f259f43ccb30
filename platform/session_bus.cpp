/*
 * Reaches the user's D-Bus session bus only when an address or per-user socket exists, and asks
 * the bus daemon itself about service names. Both queries go through one helper that sends a
 * blocking call with a timeout; a missing connection, an error or no reply all read as false.
 */
#include "platform/session_bus.h"

#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QVariant>

namespace platform
{
namespace
{
QDBusMessage CallBus(const QDBusConnection& bus, const QString& method, const QVariantList& args,
                     int timeoutMs)
{
    // A default-constructed message is not a ReplyMessage, so both callers return false without
    // touching the bus.
    if (!bus.isConnected())
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(args);
    return bus.call(call, QDBus::Block, timeoutMs);
}
} // namespace

QDBusConnection DesktopSessionBus()
{
    // libdbus would otherwise try to start a bus daemon of its own ("autolaunch"), which
    // outlives us and, on a machine without one, can keep the caller waiting.
    const bool hasAddress = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Either way of reaching a bus is enough; only when both are absent is an unconnected, unnamed
    // connection returned.
    const bool hasUserBus =
        !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"));
    if (!hasAddress && !hasUserBus)
        return QDBusConnection(QString());
    return QDBusConnection::sessionBus();
}

bool BusNameHasOwner(const QDBusConnection& bus, const QString& service, int timeoutMs)
{
    const QDBusMessage reply = CallBus(bus, QStringLiteral("NameHasOwner"), {service}, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toBool();
}

bool BusNameActivatable(const QDBusConnection& bus, const QString& service, int timeoutMs)
{
    // The reply's first argument is the list of activatable names, and the service must match one
    // of them exactly.
    const QDBusMessage reply = CallBus(bus, QStringLiteral("ListActivatableNames"), {}, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toStringList().contains(service);
}

} // namespace platform
