// The desktop file manager's own windows for a file, over org.freedesktop.FileManager1.
#pragma once

#include "platform/desktop_services.h"
#include "platform/session_bus.h"

#include <QDBusConnection>
#include <QString>

namespace platform
{

// The longest wait for a file manager that the bus has to start first.
inline constexpr int FileManagerStartTimeoutMs = 5000;

// Asks the file manager to show its properties window for the local file at `path`. True when
// it answered; false where there is no session bus, no file manager runs or can be started,
// it refused (one without the call, say), or it gave no answer within timeoutMs. A caller then
// shows what it can itself.
bool ShowItemProperties(const QString& path);
bool ShowItemProperties(const QDBusConnection& bus, const QString& path,
                        int timeoutMs = FileManagerStartTimeoutMs);

} // namespace platform
