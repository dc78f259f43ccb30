#include "platform/launch_feedback.h"

#include <QApplication>
#include <QWidget>
#include <QtGui/qtguiglobal.h>
#if QT_CONFIG(xcb)
#include <QGuiApplication>
#include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <cstring>

namespace platform
{

namespace
{

#if QT_CONFIG(xcb)
xcb_connection_t* X11Connection()
{
    const auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t X11Atom(xcb_connection_t* c, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_window_t X11Root(xcb_connection_t* c)
{
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}
#endif

// The startup notification protocol's message, 20 bytes at a time, to the root window.
void X11SendStartupMessage(const QByteArray& message)
{
#if QT_CONFIG(xcb)
    xcb_connection_t* c = X11Connection();
    if (!c)
        return;
    const xcb_window_t root = X11Root(c);
    const xcb_atom_t begin = X11Atom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = X11Atom(c, "_NET_STARTUP_INFO");
    if (root == XCB_WINDOW_NONE || begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE)
        return;
    const QByteArray bytes = message + '\0';
    for (qsizetype sent = 0; sent < bytes.size(); sent += 20)
    {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = root;
        event.type = sent == 0 ? begin : more;
        std::memcpy(event.data.data8, bytes.constData() + sent,
                    static_cast<std::size_t>(std::min<qsizetype>(20, bytes.size() - sent)));
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_flush(c);
#else
    (void)message;
#endif
}

// Asks the window manager to activate `window` for a user action at `time`.
void X11ActivateAt(QWidget* window, quint32 time)
{
#if QT_CONFIG(xcb)
    xcb_connection_t* c = X11Connection();
    if (!c || !window->windowHandle())
        return;
    const xcb_window_t root = X11Root(c);
    const xcb_atom_t active = X11Atom(c, "_NET_ACTIVE_WINDOW");
    if (root == XCB_WINDOW_NONE || active == XCB_ATOM_NONE)
        return;
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window->winId());
    event.type = active;
    event.data.data32[0] = 1; // from an application
    event.data.data32[1] = time;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
#else
    (void)window;
    (void)time;
#endif
}

void Restore(QWidget* window)
{
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
}

} // namespace

bool ActivateWindow(QWidget* window, const LaunchFeedback& launch)
{
    if (!window || !window->isVisible())
    {
        CompleteLaunch(launch);
        return false;
    }
    window = window->window();
    // Wayland: Qt activates with the token it finds in the environment, and takes it out.
    if (!launch.activationToken.isEmpty() &&
        QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", launch.activationToken.toUtf8());
    Restore(window);
    window->activateWindow();
    // The modal windows up now come to the front too: the progress window of a conversion
    // (a window of its own, minimised on its own) and any message box over it. The one in
    // charge ends up in front, as it is where the user has to answer.
    QWidget* active = QApplication::activeModalWidget();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != window && top != active && top->isVisible() && top->isModal())
            Restore(top);
    if (active && active != window)
    {
        Restore(active);
        active->activateWindow();
        window = active;
    }
    // With the launch's time the window manager lets the window take the focus from whatever
    // the user did before the launch, as it would for a window the launch opened.
    if (const std::optional<quint32> time = StartupIdTime(launch.startupId))
        X11ActivateAt(window, *time);
    CompleteLaunch(launch);
    return true;
}

void CompleteLaunch(const LaunchFeedback& launch)
{
    if (!launch.startupId.isEmpty())
        X11SendStartupMessage(StartupRemoveMessage(launch.startupId));
}

QByteArray StartupRemoveMessage(const QString& startupId)
{
    const QByteArray id = startupId.toUtf8();
    bool plain = !id.isEmpty();
    for (const char c : id)
        plain = plain && c != ' ' && c != '"' && c != '\\';
    if (plain)
        return QByteArrayLiteral("remove: ID=") + id;
    QByteArray quoted = "\"";
    for (const char c : id)
    {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return QByteArrayLiteral("remove: ID=") + quoted + '"';
}

std::optional<quint32> StartupIdTime(const QString& startupId)
{
    const qsizetype at = startupId.lastIndexOf(QLatin1String("_TIME"));
    if (at < 0)
        return std::nullopt;
    bool ok = false;
    const quint32 time = startupId.mid(at + 5).toUInt(&ok);
    if (!ok || time == 0)
        return std::nullopt;
    return time;
}

LaunchFeedback LaunchFeedback::FromEnvironment()
{
    return {qEnvironmentVariable("DESKTOP_STARTUP_ID"),
            qEnvironmentVariable("XDG_ACTIVATION_TOKEN")};
}

} // namespace platform
