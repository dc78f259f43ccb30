// The user's session bus as the desktop services below reach it: every round trip has a bound,
// and where there is no bus nothing is started and nothing waits.
#pragma once

#include <QDBusConnection>
#include <QString>

namespace platform
{

// The longest any one round trip to a desktop service may take before it counts as no answer.
inline constexpr int DesktopBusTimeoutMs = 2000;

// The session bus; a connection that is not connected where there is none. Without a bus
// address in the environment and without the per-user bus socket there is no bus: no bus
// daemon is ever started on demand for us.
QDBusConnection DesktopSessionBus();

// Whether a program owns `service` on the bus now. False on any error or without an answer
// within timeoutMs.
bool BusNameHasOwner(const QDBusConnection& bus, const QString& service, int timeoutMs);

// Whether the bus would start a program for `service` when it is called. False on any error or
// without an answer within timeoutMs.
bool BusNameActivatable(const QDBusConnection& bus, const QString& service, int timeoutMs);

} // namespace platform
