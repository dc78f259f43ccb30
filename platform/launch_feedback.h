// The desktop's launch feedback (X11's startup notification, Wayland's activation token) and
// bringing a window to the front for a launch: what a start hands over with its files, and
// what the copy that shows a window does with it.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QWidget;

namespace platform
{

// What the desktop gave a start so that the window it brings up ends the launch feedback (the
// spinning pointer, the busy task-bar entry) and may take the focus: X11's startup id and
// Wayland's activation token. Either may be empty.
struct LaunchFeedback
{
    QString startupId;       // DESKTOP_STARTUP_ID
    QString activationToken; // XDG_ACTIVATION_TOKEN

    bool IsEmpty() const { return startupId.isEmpty() && activationToken.isEmpty(); }
    // Read before the application object exists: Qt takes DESKTOP_STARTUP_ID out of the
    // environment when it connects to the X server.
    static LaunchFeedback FromEnvironment();
};

// Brings a top-level window to the front: restored when minimised, raised and activated, then
// the modal dialogs open over it or beside it (a progress window, a message box), restored
// too, with the one in charge in front. The launch that asked for it is completed (see
// CompleteLaunch) and lends the activation its right to take the focus.
// False (nothing done) for a missing or hidden window.
bool ActivateWindow(QWidget* window, const LaunchFeedback& launch = {});

// Ends the desktop's launch feedback for `launch` without a window of this copy: on X11 the
// startup notification's "remove" message. Nothing on other window systems (an activation
// token that is not used expires by itself).
void CompleteLaunch(const LaunchFeedback& launch);

// The X11 startup notification's "remove" message for `startupId`, its value quoted when it
// needs to be.
QByteArray StartupRemoveMessage(const QString& startupId);
// The time stamp a startup id carries ("..._TIME<number>"), the launch's user time.
std::optional<quint32> StartupIdTime(const QString& startupId);

} // namespace platform
