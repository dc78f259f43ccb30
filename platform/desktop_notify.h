// A desktop notification (org.freedesktop.Notifications), for news the user may miss because
// another window is in front, such as the end of a long run. Where no notification service
// runs nothing is shown and nothing waits.
#pragma once

#include "platform/desktop_services.h"
#include "platform/session_bus.h"

#include <QDBusConnection>
#include <QString>

namespace platform
{

// The desktop id the package installs: the name of the desktop entry (without ".desktop") and
// of the application icon. The window system and notifications tie the program to them.
inline constexpr char DesktopEntryId[] = "com.quillory.Sonoria";

// Shows `summary` and `body` as a notification from the application. True when the service
// took it; false, without calling it, where there is no session bus or no program owns the
// service name (a service that is merely startable is not started), and false when the
// service refuses or does not answer within timeoutMs.
bool NotifyDesktop(const QString& summary, const QString& body);
bool NotifyDesktop(const QDBusConnection& bus, const QString& summary, const QString& body,
                   int timeoutMs = DesktopBusTimeoutMs);

} // namespace platform
