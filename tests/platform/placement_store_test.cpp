/*
 * Tests how window placements are saved to the "Position" profile section, read back and applied
 * to real Qt widgets. Each test gets a fresh temporary folder for user settings, writes records
 * with EncodePlacement and Store, and then calls RestorePlacement, SavePlacement or
 * ApplyFallbackPlacement on a widget. The empty key of the section holds the kind, which picks the
 * show state a restored window gets. The later tests show the windows and wait for the platform,
 * so they check the outer frame and the states the platform actually reaches.
 */
#include "platform/placement_store.h"

#include "platform/profile.h"
#include "tests/support/temp_dir.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace platform;

namespace
{

QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

// The one profile entry that every test reads and writes.
const QString g_entry = Q("{104A7F6F-FFA3-4293-B808-9578D46FEC55}");

// QRect keeps width and height, while a placement keeps exclusive right and bottom edges, so x +
// width is used rather than right(). For example, QRect(100, 120, 300, 200) becomes {100, 120,
// 400, 320}.
PlacementRect Rect(const QRect& r)
{
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

class PlacementStoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Points user-scope native QSettings at this test's temporary folder, so values stored by
        // one test are not seen by the next.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_dir.Path()));
        // Read once, before any test moves windows, and used by the tests to work out where a
        // centred window must land.
        m_primary = QGuiApplication::primaryScreen()->geometry();
    }

    // `bytes` cuts the record short. The default of 44 keeps the whole record, and 43 gives the
    // short value that must count as absent. The ASSERT only leaves this helper, not the calling
    // test.
    static void Store(const QString& entry, const WindowPlacement& p, int bytes = 44)
    {
        const auto record = EncodePlacement(p);
        ASSERT_TRUE(WriteProfileBinary(
            Q("Position"), entry, QByteArray(reinterpret_cast<const char*>(record.data()), bytes)));
    }

    static QByteArray Stored(const QString& entry)
    {
        // Starts empty and is returned as it is when nothing is read, which the check that a
        // failed save wrote nothing depends on.
        QByteArray bytes;
        GetProfileBinary(Q("Position"), entry, bytes);
        return bytes;
    }

    static WindowPlacement Placement(std::int32_t showCmd, std::int32_t flags, PlacementRect rect)
    {
        // Both points are -1,-1, as in the record a save is expected to produce from a plain
        // widget.
        WindowPlacement p;
        p.length = 44;
        p.showCmd = showCmd;
        p.flags = flags;
        p.ptMinPosition = {-1, -1};
        p.ptMaxPosition = {-1, -1};
        p.rcNormalPosition = rect;
        return p;
    }

    testing_support::TempDir m_dir;
    QRect m_primary;
};

TEST_F(PlacementStoreTest, SaveWritesTheWindowsRecordAndTheKind)
{
    QWidget window;
    window.setGeometry(100, 120, 300, 200);
    PlacementStore store;
    store.kind = 4;
    ASSERT_TRUE(SavePlacement(store, &window, g_entry));

    // The saved rectangle is the widget's geometry converted to exclusive edges: 100 + 300 = 400
    // and 120 + 200 = 320.
    const WindowPlacement expected = Placement(ShowNormal, 0, {100, 120, 400, 320});
    EXPECT_EQ(store.current, expected);
    const auto record = EncodePlacement(expected);
    EXPECT_EQ(Stored(g_entry), QByteArray(reinterpret_cast<const char*>(record.data()), 44));
    // The kind goes under the empty key of the same section, not with the entry.
    EXPECT_EQ(GetProfileInt(Q("Position"), QString(), 0), 4);
}

TEST_F(PlacementStoreTest, ReadingKnowsTheShowStateAndTheNormalGeometry)
{
    struct Case
    {
        Qt::WindowStates state;
        std::int32_t showCmd;
        std::int32_t flags;
    };
    // Full screen is read as maximised. Minimised while maximised reads as minimised with the
    // restore-to-maximised flag set.
    const Case cases[] = {
        {Qt::WindowNoState, ShowNormal, 0},
        {Qt::WindowMaximized, ShowMaximized, 0},
        {Qt::WindowFullScreen, ShowMaximized, 0},
        {Qt::WindowMinimized, ShowMinimized, 0},
        {Qt::WindowMinimized | Qt::WindowMaximized, ShowMinimized, PlacementRestoreToMaximized},
    };
    for (const Case& c : cases)
    {
        QWidget window;
        window.setGeometry(30, 40, 250, 150);
        window.setWindowState(c.state);
        WindowPlacement p;
        ASSERT_TRUE(ReadWindowPlacement(&window, p));
        EXPECT_EQ(p, Placement(c.showCmd, c.flags, {30, 40, 280, 190})) << int(c.state);
    }
    QWidget parent;
    QWidget child(&parent);
    WindowPlacement p;
    // Only top-level windows have a placement. A child widget or a null pointer fails to read,
    // apply or save, and a failed save leaves the entry empty.
    EXPECT_FALSE(ReadWindowPlacement(&child, p));
    EXPECT_FALSE(ReadWindowPlacement(nullptr, p));
    EXPECT_FALSE(ApplyWindowPlacement(&child, p));
    PlacementStore store;
    EXPECT_FALSE(SavePlacement(store, &child, g_entry));
    EXPECT_TRUE(Stored(g_entry).isEmpty());
}

TEST_F(PlacementStoreTest, NothingStoredLeavesTheWindowAndKeepsTheCentredFallback)
{
    ASSERT_TRUE(WriteProfileInt(Q("Position"), QString(), 3));
    QWidget window;
    window.setGeometry(10, 20, 301, 201);
    PlacementStore store;
    // With no record, the window keeps its geometry, but the store still reads the kind and
    // prepares the centred fallback.
    EXPECT_FALSE(RestorePlacement(store, &window, g_entry));

    EXPECT_EQ(window.geometry(), QRect(10, 20, 301, 201));
    EXPECT_EQ(store.firstUse, 0);
    EXPECT_EQ(store.kind, 3);
    const int W = m_primary.width();
    const int H = m_primary.height();
    // Each edge uses integer division. For a 1600x1000 primary at the origin and a 301x201 window,
    // this gives left (1600 - 301) / 2 = 649 and right (301 + 1600) / 2 = 950, so the width stays
    // 301.
    const PlacementRect centred{m_primary.x() + (W - 301) / 2, m_primary.y() + (H - 201) / 2,
                                m_primary.x() + (301 + W) / 2, m_primary.y() + (201 + H) / 2};
    EXPECT_EQ(store.fallback, Placement(ShowNormal, 0, centred));
    EXPECT_EQ(store.current, store.fallback);

    ASSERT_TRUE(ApplyFallbackPlacement(store, &window));
    EXPECT_EQ(Rect(window.geometry()), centred);
}

TEST_F(PlacementStoreTest, ShortValueCountsAsAbsent)
{
    // One byte short of the full record.
    Store(g_entry, Placement(ShowNormal, 0, {1, 2, 300, 400}), 43);
    QWidget window;
    window.setGeometry(10, 20, 200, 100);
    PlacementStore store;
    EXPECT_FALSE(RestorePlacement(store, &window, g_entry));
    EXPECT_EQ(window.geometry(), QRect(10, 20, 200, 100));
    EXPECT_EQ(store.current, store.fallback);
}

TEST_F(PlacementStoreTest, KindDecidesTheShowStateOfAStoredPlacement)
{
    struct Case
    {
        int kind;
        std::int32_t showCmd;
        std::int32_t flags;
        Qt::WindowStates state;
    };
    // Kind 0 keeps what was stored, except that minimised becomes normal unless the
    // restore-to-maximised flag is set. Kinds 2, 3 and 4 force normal, maximised and minimised.
    const Case cases[] = {
        {0, ShowNormal, 0, Qt::WindowNoState},
        {0, ShowMaximized, 0, Qt::WindowMaximized},
        {0, ShowMinimized, 0, Qt::WindowNoState},
        {0, ShowMinimized, PlacementRestoreToMaximized, Qt::WindowMaximized},
        {1, ShowMinimized, PlacementRestoreToMaximized, Qt::WindowMinimized | Qt::WindowMaximized},
        {2, ShowMaximized, 0, Qt::WindowNoState},
        {3, ShowNormal, 0, Qt::WindowMaximized},
        {4, ShowNormal, 0, Qt::WindowMinimized},
        {0, ShowHide, 0, Qt::WindowNoState}, // a stored value never hides a window
    };
    const PlacementRect rect{50, 60, 450, 360};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(WriteProfileInt(Q("Position"), QString(), c.kind));
        Store(g_entry, Placement(c.showCmd, c.flags, rect));
        QWidget window;
        window.setGeometry(0, 0, 100, 100);
        PlacementStore store;
        ASSERT_TRUE(RestorePlacement(store, &window, g_entry));
        EXPECT_EQ(window.windowState(), c.state) << "kind " << c.kind << " cmd " << c.showCmd;
        // The state that is applied is the one ShowCommandForKind gives, so this test and the
        // rules test agree.
        EXPECT_EQ(store.current.showCmd, ShowCommandForKind(c.kind, c.showCmd, c.flags));
        WindowPlacement now;
        ASSERT_TRUE(ReadWindowPlacement(&window, now));
        // Whatever the state, the normal rectangle that was stored is what the window returns to.
        EXPECT_EQ(now.rcNormalPosition, rect) << "kind " << c.kind << " cmd " << c.showCmd;
    }
}

TEST_F(PlacementStoreTest, TheKindIsReadOnceAndWrittenBackUnchanged)
{
    ASSERT_TRUE(WriteProfileInt(Q("Position"), QString(), 2));
    Store(g_entry, Placement(ShowMaximized, 0, {50, 60, 450, 360}));
    QWidget window;
    PlacementStore store;
    // Kind 2 forces a normal window, although the record says maximised.
    ASSERT_TRUE(RestorePlacement(store, &window, g_entry));
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);

    ASSERT_TRUE(WriteProfileInt(Q("Position"), QString(), 3)); // changed behind our back
    // The store already has a kind, so the changed profile value is ignored, and the save below
    // writes the original kind back.
    ASSERT_TRUE(RestorePlacement(store, &window, g_entry));
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);
    ASSERT_TRUE(SavePlacement(store, &window, g_entry));
    EXPECT_EQ(GetProfileInt(Q("Position"), QString(), 0), 2);
}

TEST_F(PlacementStoreTest, PlacementOffEveryScreenComesBackOnThePrimary)
{
    Store(g_entry, Placement(ShowNormal, 0, {5000, 5000, 5400, 5300}));
    QWidget window;
    PlacementStore store;
    ASSERT_TRUE(RestorePlacement(store, &window, g_entry));
    // A 400x300 record with no screen under it comes back centred on the primary screen at its own
    // size.
    const QRect expected(m_primary.x() + (m_primary.width() - 400) / 2,
                         m_primary.y() + (m_primary.height() - 300) / 2, 400, 300);
    EXPECT_EQ(window.geometry(), expected);
    // What is stored stays as it was until the next save.
    EXPECT_EQ(store.current.rcNormalPosition, (PlacementRect{5000, 5000, 5400, 5300}));
}

// Stored at a smaller scale factor, or on a larger screen: larger than this screen and
// reaching above it. It comes back whole on the screen, title bar included.
TEST_F(PlacementStoreTest, PlacementFromALargerScreenComesBackWholeOnThisOne)
{
    // The available area excludes panels. A record twice as large and 40 pixels above it must be
    // shrunk and moved to fill exactly this area.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    Store(g_entry, Placement(ShowNormal, 0,
                             {area.x() + 100, area.y() - 40, area.x() + 100 + 2 * area.width(),
                              area.y() + 2 * area.height()}));
    QWidget window;
    PlacementStore store;
    ASSERT_TRUE(RestorePlacement(store, &window, g_entry));
    EXPECT_EQ(window.geometry(), area);
}

TEST_F(PlacementStoreTest, MaximisedWindowComesBackMaximisedAndRestoresToItsNormalPlace)
{
    {
        QWidget window;
        window.setGeometry(70, 80, 320, 240);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.showMaximized();
        // Maximising is asynchronous on a real platform, so the test waits for it for up to five
        // seconds before saving.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }, 5000));
        PlacementStore store;
        ASSERT_TRUE(SavePlacement(store, &window, g_entry));
        EXPECT_EQ(store.current.showCmd, ShowMaximized);
    }
    QWidget window;
    window.setGeometry(0, 0, 100, 100);
    PlacementStore store;
    // Restored before the window is shown, so the maximised state and the normal rectangle must
    // both survive the first show.
    ASSERT_TRUE(RestorePlacement(store, &window, g_entry));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.isMaximized());
    window.showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isMaximized(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.geometry() == QRect(70, 80, 320, 240); }, 5000))
        << window.geometry().x() << "," << window.geometry().y() << " " << window.geometry().width()
        << "x" << window.geometry().height();
}

// The offscreen platform draws a frame of a few pixels around a window, which is enough to
// tell the frame from the client area.
QMargins FrameOf(const QWidget& window)
{
    // QRect right() and bottom() are both inclusive, so subtracting them gives the true bottom and
    // right frame widths.
    const QRect f = window.frameGeometry();
    const QRect g = window.geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

TEST_F(PlacementStoreTest, TheOuterFrameIsStoredAndComesBackWhereItWas)
{
    QByteArray saved;
    QRect frame;
    {
        QWidget window;
        window.setGeometry(100, 120, 300, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (FrameOf(window).isNull())
            GTEST_SKIP() << "this platform draws no window frame";
        frame = window.frameGeometry();
        PlacementStore store;
        ASSERT_TRUE(SavePlacement(store, &window, g_entry));
        // The stored rectangle is the outer frame, not the client geometry that was set.
        EXPECT_EQ(store.current.rcNormalPosition, Rect(frame));
        saved = Stored(g_entry);
    }
    // Restored before the window is shown, as a dialog does while it initialises.
    QWidget window;
    window.resize(50, 50);
    PlacementStore store;
    // The window is restored while it has no frame yet. The test then expects the frame to land
    // where it was and the client area to regain its saved size.
    ASSERT_TRUE(RestorePlacement(store, &window, g_entry));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry() == frame; }, 5000))
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();
    EXPECT_EQ(window.size(), QSize(300, 200));
    // Saving again changes nothing: the window neither grows nor creeps down at every start.
    ASSERT_TRUE(SavePlacement(store, &window, g_entry));
    // The bytes match those from the first save, so the restored frame and size produce the same
    // record again.
    EXPECT_EQ(Stored(g_entry), saved);
}

TEST_F(PlacementStoreTest, TheFallbackCentresTheFrameAndKeepsTheWindowsSize)
{
    QWidget window;
    window.resize(301, 201);
    PlacementStore store;
    ASSERT_FALSE(RestorePlacement(store, &window, g_entry));
    ASSERT_TRUE(ApplyFallbackPlacement(store, &window));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    if (FrameOf(window).isNull())
        GTEST_SKIP() << "this platform draws no window frame";
    const QPoint centre = m_primary.center();
    // The frame centre may be a pixel off the screen centre, because both centres are rounded to
    // whole pixels.
    const auto centred = [&]
    {
        const QRect f = window.frameGeometry();
        return std::abs(f.center().x() - centre.x()) <= 1 &&
               std::abs(f.center().y() - centre.y()) <= 1;
    };
    EXPECT_TRUE(QTest::qWaitFor(centred, 5000))
        << window.frameGeometry().x() << "," << window.frameGeometry().y();
    // Centring only moves the window, so its client size stays as it was set.
    EXPECT_EQ(window.size(), QSize(301, 201));
}

} // namespace
