#include "platform/placement_store.h"

#include "platform/profile.h"
#include "platform/qt_rect.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <optional>

#include <vector>

namespace platform
{
namespace
{

PlacementRect PrimaryScreenRect()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return FromQRect(screen->geometry());
    return {};
}

QString Section()
{
    return QString::fromUtf16(PlacementSection);
}

constexpr Qt::WindowStates ShowStates =
    Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

// The window state that a show command stands for. Commands that would hide the window or that
// the record never holds come back as normal: a stored value must not make a window vanish.
Qt::WindowStates StatesForShowCommand(std::int32_t showCmd, std::int32_t flags)
{
    switch (showCmd)
    {
    case ShowMaximized:
        return Qt::WindowMaximized;
    case ShowMinimized:
    case 6:  // minimise
    case 7:  // minimised without activation
    case 11: // forced minimise
        return (flags & PlacementRestoreToMaximized) ? Qt::WindowMinimized | Qt::WindowMaximized
                                                     : Qt::WindowMinimized;
    default:
        return Qt::WindowNoState;
    }
}

// The frame a window manager puts around a window is known only once the window is mapped and
// decorated, which happens after the program asks for a geometry. This companion object
// remembers the frame margins last seen in the normal state and, when a placement was applied
// before they were known, puts the outer frame where the placement says as soon as they are.
class CFrameTracker : public QObject
{
public:
    enum class Pending
    {
        None,
        Outer,          // the outer frame takes `m_target`
        CentreKeepSize, // the frame is centred on `m_target`, the client keeps its size
    };

    static CFrameTracker* Of(QWidget* window)
    {
        for (QObject* child : window->children())
        {
            if (auto* tracker = dynamic_cast<CFrameTracker*>(child))
                return tracker;
        }
        return new CFrameTracker(window);
    }
    static const CFrameTracker* Find(const QWidget* window)
    {
        for (const QObject* child : window->children())
        {
            if (const auto* tracker = dynamic_cast<const CFrameTracker*>(child))
                return tracker;
        }
        return nullptr;
    }

    // The margins to use now: the window's own while it shows them, else the last seen.
    std::optional<QMargins> Margins() const
    {
        if (const auto now = CurrentMargins(m_pWindow))
            return now;
        return m_lastMargins;
    }

    // Only while nothing is pending; otherwise the window's geometry is still provisional.
    std::optional<QRect> PendingOuter() const
    {
        if (m_pending == Pending::None)
            return std::nullopt;
        return m_target;
    }

    void SetPending(Pending pending, const QRect& target)
    {
        m_pending = pending;
        m_target = target;
        m_shownAt.invalidate();
        Check();
    }

    // The client rectangle that puts the frame where `pending` asks, with the given margins.
    static QRect ClientFor(Pending pending, const QRect& target, const QMargins& m,
                           const QSize& clientSize)
    {
        if (pending == Pending::CentreKeepSize)
        {
            const QSize outer = clientSize.grownBy(m);
            const QPoint topLeft(target.left() + (target.width() - outer.width()) / 2,
                                 target.top() + (target.height() - outer.height()) / 2);
            return QRect(topLeft + QPoint(m.left(), m.top()), clientSize);
        }
        return target.marginsRemoved(m);
    }

    // The margins of a shown window (in the normal state unless `anyState`); nullopt while
    // they cannot be known.
    static std::optional<QMargins> CurrentMargins(const QWidget* window, bool anyState = false)
    {
        if (!window->isVisible() || (!anyState && (window->windowState() & ShowStates)) ||
            !window->testAttribute(Qt::WA_WState_Created))
            return std::nullopt;
        const QRect frame = window->frameGeometry();
        const QRect client = window->geometry();
        const QMargins m(client.left() - frame.left(), client.top() - frame.top(),
                         frame.right() - client.right(), frame.bottom() - client.bottom());
        if (m.isNull())
            return std::nullopt; // not decorated yet, or never will be (see Check)
        return m;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_pWindow)
        {
            switch (event->type())
            {
            case QEvent::Show:
                if (!m_shownAt.isValid())
                    m_shownAt.start();
                // A window manager that never decorates leaves the margins at zero: give it
                // a moment, then take zero as the answer.
                QTimer::singleShot(SettleMs + 50, this, &CFrameTracker::Check);
                [[fallthrough]];
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowStateChange:
                // The window manager redecorates a window some time after its state changes
                // (a maximised window has no side borders): measure once things are quiet.
                m_quiet.start();
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    static constexpr int SettleMs = 1000;
    static constexpr int QuietMs = 150;

    explicit CFrameTracker(QWidget* window) : QObject(window), m_pWindow(window)
    {
        m_quiet.setSingleShot(true);
        m_quiet.setInterval(QuietMs);
        connect(&m_quiet, &QTimer::timeout, this, &CFrameTracker::Check);
        window->installEventFilter(this);
    }

    void Check()
    {
        const auto now = CurrentMargins(m_pWindow);
        if (now)
            m_lastMargins = now;
        if (m_pending == Pending::None || !m_pWindow->isVisible() ||
            (m_pWindow->windowState() & ShowStates))
            return;
        if (now)
        {
            const Pending pending = m_pending;
            m_pending = Pending::None;
            m_pWindow->setGeometry(ClientFor(pending, m_target, *now, m_pWindow->size()));
        }
        else if (m_shownAt.isValid() && m_shownAt.elapsed() >= SettleMs)
        {
            // No frame: the provisional geometry is already right.
            m_pending = Pending::None;
        }
    }

    QWidget* m_pWindow;
    std::optional<QMargins> m_lastMargins;
    Pending m_pending = Pending::None;
    QRect m_target;
    QElapsedTimer m_shownAt;
    QTimer m_quiet;
};

// Puts the window's normal geometry so that its outer frame lands as `pending` asks for
// `target`; while the frame is unknown, the client takes the place and the tracker corrects it.
void PlaceFrame(QWidget* window, CFrameTracker::Pending pending, const QRect& target)
{
    CFrameTracker* tracker = CFrameTracker::Of(window);
    const std::optional<QMargins> margins = tracker->Margins();
    window->setGeometry(
        CFrameTracker::ClientFor(pending, target, margins.value_or(QMargins()), window->size()));
    tracker->SetPending(margins ? CFrameTracker::Pending::None : pending, target);
}

} // namespace

bool ReadWindowPlacement(const QWidget* window, WindowPlacement& placement)
{
    if (!window || !window->isWindow())
        return false;
    const Qt::WindowStates state = window->windowState();
    WindowPlacement p;
    p.length = static_cast<std::int32_t>(PlacementRecordSize);
    if (state & Qt::WindowMinimized)
    {
        p.showCmd = ShowMinimized;
        if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
            p.flags = PlacementRestoreToMaximized;
    }
    else
    {
        p.showCmd = (state & ShowStates) ? ShowMaximized : ShowNormal;
    }
    // Neither position is tracked here; -1 is the record's "not set".
    p.ptMinPosition = {-1, -1};
    p.ptMaxPosition = {-1, -1};
    // The outer frame, as the desktop shows and places windows.
    const CFrameTracker* tracker = CFrameTracker::Find(window);
    QRect normal = window->geometry();
    if (state & ShowStates)
    {
        const QRect remembered = window->normalGeometry();
        if (remembered.isValid())
            normal = remembered;
    }
    if (const auto pending = tracker ? tracker->PendingOuter() : std::nullopt)
        normal = *pending;
    else if (const auto now = CFrameTracker::CurrentMargins(window))
        normal = normal.marginsAdded(*now);
    else if (const auto seen = tracker ? tracker->Margins() : std::nullopt)
        normal = normal.marginsAdded(*seen);
    else if (const auto maximised = CFrameTracker::CurrentMargins(window, true))
        normal = normal.marginsAdded(*maximised); // the closest guess left
    p.rcNormalPosition = FromQRect(normal);
    placement = p;
    return true;
}

namespace
{

bool ApplyPlacement(QWidget* window, const WindowPlacement& placement, CFrameTracker::Pending mode)
{
    if (!window || !window->isWindow())
        return false;
    // The work areas: a panel over the title bar leaves it out of reach as well.
    std::vector<PlacementRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back(FromQRect(screen->availableGeometry()));
    PlacementRect normal = placement.rcNormalPosition;
    if (const QScreen* primary = QGuiApplication::primaryScreen(); primary && !screens.empty())
        normal = KeepOnScreen(normal, screens, FromQRect(primary->availableGeometry()));

    // The normal geometry is set while the window is in the normal state, so that Qt records it
    // as the geometry to return to from the state applied after it.
    const Qt::WindowStates others = window->windowState() & ~ShowStates;
    window->setWindowState(others);
    PlaceFrame(window, mode, ToQRect(normal));
    window->setWindowState(others | StatesForShowCommand(placement.showCmd, placement.flags));
    return true;
}

} // namespace

bool ApplyWindowPlacement(QWidget* window, const WindowPlacement& placement)
{
    return ApplyPlacement(window, placement, CFrameTracker::Pending::Outer);
}

bool SavePlacement(PlacementStore& store, const QWidget* window, const QString& entry)
{
    if (!ReadWindowPlacement(window, store.current))
        return false;
    const auto bytes = EncodePlacement(store.current);
    if (!WriteProfileBinary(Section(), entry,
                            QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                       static_cast<qsizetype>(bytes.size()))))
        return false;
    return WriteProfileInt(Section(), QString(), store.kind);
}

bool RestorePlacement(PlacementStore& store, QWidget* window, const QString& entry)
{
    if (store.firstUse)
    {
        store.firstUse = 0;
        // From now on the window's frame is watched, so that saving it later knows its size.
        if (window && window->isWindow())
            CFrameTracker::Of(window);
        if (!ReadWindowPlacement(window, store.fallback))
            return false;
        store.fallback.rcNormalPosition =
            CentreOnScreen(store.fallback.rcNormalPosition, PrimaryScreenRect());
        store.kind = GetProfileInt(Section(), QString(), 0);
    }

    QByteArray stored;
    std::optional<WindowPlacement> placement;
    if (GetProfileBinary(Section(), entry, stored))
        placement = DecodePlacement(std::span(reinterpret_cast<const std::uint8_t*>(stored.data()),
                                              static_cast<std::size_t>(stored.size())));
    if (!placement)
    {
        store.current = store.fallback;
        return false;
    }
    store.current = *placement;
    store.current.showCmd = ShowCommandForKind(store.kind, placement->showCmd, placement->flags);
    return ApplyWindowPlacement(window, store.current);
}

bool ApplyFallbackPlacement(PlacementStore& store, QWidget* window)
{
    store.current = store.fallback;
    // The fallback was measured before the frame may have been known: it centres the window
    // at the size it has rather than squeezing it into that rectangle.
    return ApplyPlacement(window, store.current, CFrameTracker::Pending::CentreKeepSize);
}

} // namespace platform
