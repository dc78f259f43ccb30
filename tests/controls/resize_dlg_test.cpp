/*
 * Drives a real Qt dialog to check CResizeDlg's layout. The test dialog registers one rule row per
 * control in OnInitDialog, and later size changes move or stretch the registered controls. The
 * fixture points user-scope settings at a temporary directory and installs a message-box hook that
 * records each box and answers OK, restoring the previous services in TearDown. The tests cover
 * the state before the first show, each rule's geometry, maximising and minimising with the size
 * grip, tracking limits, and saving the placement under a profile entry on destroy, including a
 * failing save.
 */
#include "controls/resize_dlg.h"

#include "app/dialog_templates.h"
#include "controls/size_grip_ext.h"
#include "platform/dialog_template.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "tests/controls/resize_test_dialog.h"
#include "tests/support/temp_dir.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

using namespace controls;
using namespace resize_test;
using platform::GetDlgItem;

namespace
{

QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

// What each control of the test dialog does when the dialog changes size, in the order it is
// registered. Only the done value asks to be clipped on erase.
struct Registration
{
    // Each row names a control, one rule per edge, option bits and an x ratio, passed straight to
    // AddResizeItem.
    int id;
    int left;
    int right;
    int top;
    int bottom;
    int options;
    double xRatio;
};
// IdcSourceCaption has no row, so the layout never moves it.
constexpr Registration kRegistrations[] = {
    {IdcFrame, RuleStretch, RuleStretch, RuleFixed, RuleFixed, 0, -1},
    {IdcBar, RuleStretch, RuleStretch, RuleFixed, RuleFixed, 0, -1},
    {IdcClear, RuleCenter, RuleCenter, RuleMove, RuleMove, 0, 1.0},
    {IdcPause, RuleCenter, RuleCenter, RuleMove, RuleMove, 0, 1.0},
    {IdcCancel, RuleCenter, RuleCenter, RuleMove, RuleMove, 0, 1.0},
    {IdcDoneCaption, RuleCenter, RuleCenter, RuleFixed, RuleFixed, 0, 1.0},
    {IdcDoneValue, RuleCenter, RuleCenter, RuleFixed, RuleFixed, ResizeClipOnErase, 1.0},
    {IdcSpeedCaption, RuleCenter, RuleCenter, RuleFixed, RuleFixed, 0, 1.0},
    {IdcSpeedValue, RuleCenter, RuleCenter, RuleFixed, RuleFixed, 0, 1.0},
    {IdcSource, RuleStretch, RuleStretch, RuleFixed, RuleFixed, 0, 1.0},
    {IdcLog, RuleStretch, RuleStretch, RuleStretch, RuleStretch, 0, 1.0},
};

// The test dialog, registering its controls when it is first shown.
class CTestLayoutDlg : public CResizeDlg
{
public:
    CTestLayoutDlg() : CResizeDlg(kDialog, nullptr) {}

    // Set once OnInitDialog has added every row, so tests can tell registration has happened.
    bool m_bRegistered = false;

protected:
    bool OnInitDialog() override
    {
        // The base initialisation runs before any item is added, and its result is returned
        // unchanged.
        const bool result = CResizeDlg::OnInitDialog();
        for (const Registration& r : kRegistrations)
            AddResizeItem(r.id, r.left, r.right, r.top, r.bottom, r.options, r.xRatio, -1, -1, -1);
        m_bRegistered = true;
        return result;
    }
};

class ResizeDlgTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // User-scope native settings then live in the temporary directory, keeping profile writes
        // out of the real user settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_dir.Path()));
        platform::DesktopServices services = platform::InstalledDesktopServices();
        // The hook records text, caption and flags and returns OK without showing anything, so a
        // test can count the boxes.
        services.messageBox =
            [this](const std::string& text, const std::string& caption, unsigned flags)
        {
            m_boxes.push_back({text, caption, flags});
            return int(platform::IdOk);
        };
        // InstallDesktopServices hands back the previous services; they are kept for TearDown to
        // put back.
        m_old = platform::InstallDesktopServices(std::move(services));
    }
    void TearDown() override { platform::InstallDesktopServices(std::move(m_old)); }

    static void Show(QWidget& w)
    {
        w.show();
        // An ASSERT in a helper only returns from the helper, so the calling test carries on after
        // a failure.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }

    // Resizes and waits until the dialog has the new client size.
    static void ResizeTo(QWidget& w, int width, int height)
    {
        w.resize(width, height);
        // The window system may apply a resize later, so this waits up to 5000 ms for the new
        // size.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.size() == QSize(width, height); }, 5000));
    }

    static std::map<int, QRect> Geometries(const QWidget& dlg)
    {
        std::map<int, QRect> rects;
        // Every control in the template is included, registered or not, so unmoved controls are
        // compared too.
        for (const platform::DialogControl& c : kDialog.controls)
            rects[c.id] = GetDlgItem(dlg, c.id)->geometry();
        return rects;
    }

    struct Box
    {
        std::string text;
        std::string caption;
        unsigned flags;
    };
    testing_support::TempDir m_dir;
    platform::DesktopServices m_old;
    std::vector<Box> m_boxes;
};

// Before the first show nothing is registered and there is no grip: a size change only
// clears the sizing edge, and a control the dialog does not have is refused.
TEST_F(ResizeDlgTest, SizeChangesBeforeTheFirstShowOnlyClearTheSizingEdge)
{
    CTestLayoutDlg dlg;
    dlg.HideSizeGrip(); // no grip yet: nothing to do
    dlg.OnSizing(SizingBottomRight);
    dlg.OnSize(SizeRestored);
    // The sizing edge set by OnSizing is cleared by OnSize even though nothing is laid out yet.
    EXPECT_EQ(dlg.SizingEdge(), 0);
    EXPECT_EQ(dlg.SizeGrip(), nullptr);
    EXPECT_TRUE(dlg.ResizeItems().empty());
    // 4242 is not a control of kDialog, so AddResizeItem refuses it.
    EXPECT_FALSE(dlg.AddResizeItem(4242, RuleMove, RuleMove, RuleMove, RuleMove));

    // The first show registers the controls and lays out against the shown size.
    Show(dlg);
    EXPECT_TRUE(dlg.m_bRegistered);
    EXPECT_EQ(dlg.ResizeItems().size(), std::size(kRegistrations));
    EXPECT_EQ(dlg.InitialClientRect().Width(), dlg.width());
    EXPECT_EQ(dlg.InitialClientRect().Height(), dlg.height());
    EXPECT_EQ(dlg.LastClientRect(), dlg.InitialClientRect());
}

TEST_F(ResizeDlgTest, ControlsFollowTheirRules)
{
    CTestLayoutDlg dlg;
    Show(dlg);
    const std::map<int, QRect> before = Geometries(dlg);
    const int W0 = dlg.width();
    const int H0 = dlg.height();
    const int dx = 203;
    const int dy = 151;
    ResizeTo(dlg, W0 + dx, H0 + dy);
    const std::map<int, QRect> after = Geometries(dlg);

    // Where a centred control goes: its centre at the fraction of the width it had when it was
    // registered (its template place), truncated toward zero.
    const platform::DialogBaseUnits base = platform::DialogUnits(dlg);
    const auto centred = [&](int id)
    {
        for (const platform::DialogControl& c : kDialog.controls)
            if (c.id == id)
            {
                const QRect t = platform::MapDialogRect(QRect(c.x, c.y, c.cx, c.cy), base);
                // The ratio is the control's template centre over the first width. Trace: a
                // 100-wide control at x 150 in a 400 width has ratio 0.5; after +203 its left is
                // int(603 × 0.5 − 50) = 251.
                const double ratio = (t.left() + t.left() + t.width()) * 0.5 / W0;
                return int((W0 + dx) * ratio - t.width() * 0.5);
            }
        ADD_FAILURE() << "no control " << id;
        return 0;
    };
    for (int id : {IdcFrame, IdcBar, IdcSource})
    {
        SCOPED_TRACE(id);
        // Stretch left and right with fixed top and bottom: only the right edge grows by dx.
        EXPECT_EQ(after.at(id), before.at(id).adjusted(0, 0, dx, 0));
    }
    // Stretch on all four rules grows the log by dx and dy, with its top-left fixed.
    EXPECT_EQ(after.at(IdcLog), before.at(IdcLog).adjusted(0, 0, dx, dy));
    for (int id : {IdcClear, IdcPause, IdcCancel})
    {
        SCOPED_TRACE(id);
        // Move rules on top and bottom shift the buttons down by dy without resizing them.
        EXPECT_EQ(after.at(id),
                  QRect(QPoint(centred(id), before.at(id).y() + dy), before.at(id).size()));
    }
    for (int id : {IdcDoneCaption, IdcDoneValue, IdcSpeedCaption, IdcSpeedValue})
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(after.at(id),
                  QRect(QPoint(centred(id), before.at(id).y()), before.at(id).size()));
    }
    // Not registered: the caption stays.
    EXPECT_EQ(after.at(IdcSourceCaption), before.at(IdcSourceCaption));
    // The buttons keep their order and do not overlap.
    EXPECT_LT(after.at(IdcClear).right(), after.at(IdcPause).left());
    EXPECT_LT(after.at(IdcPause).right(), after.at(IdcCancel).left());

    // Back to the first size: every control is exactly where it started.
    ResizeTo(dlg, W0, H0);
    // Growing then shrinking back leaves every rectangle exactly as it began, so no rounding error
    // builds up.
    EXPECT_EQ(Geometries(dlg), before);
}

TEST_F(ResizeDlgTest, MaximiseHidesTheGripAndRestoreBringsBackLayoutAndGrip)
{
    CTestLayoutDlg dlg;
    Show(dlg);
    const std::map<int, QRect> before = Geometries(dlg);
    const QSize normal = dlg.size();

    dlg.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isMaximized() && dlg.size() != normal; }, 5000));
    const QSize maxi = dlg.size();
    // While maximised the grip is hidden, the log grows by the whole size difference and the last
    // client rect follows the new width.
    EXPECT_FALSE(dlg.SizeGrip()->isVisible());
    EXPECT_EQ(GetDlgItem(dlg, IdcLog)->geometry(),
              before.at(IdcLog).adjusted(0, 0, maxi.width() - normal.width(),
                                         maxi.height() - normal.height()));
    EXPECT_EQ(dlg.LastClientRect().Width(), maxi.width());

    dlg.showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isMaximized() && dlg.size() == normal; }, 5000));
    EXPECT_TRUE(dlg.SizeGrip()->isVisible());
    EXPECT_EQ(Geometries(dlg), before);
}

TEST_F(ResizeDlgTest, MinimisingMovesNothing)
{
    CTestLayoutDlg dlg;
    Show(dlg);
    ResizeTo(dlg, dlg.width() + 40, dlg.height() + 30);
    const std::map<int, QRect> before = Geometries(dlg);
    const LayoutRect last = dlg.LastClientRect();

    dlg.OnSizing(SizingBottom);
    dlg.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.isMinimized(); }, 5000));
    // Minimising changes neither layout, last rect nor sizing edge, and the grip still wishes to
    // be visible for the restore.
    dlg.OnSize(SizeMinimized); // also when the platform reports a size with it
    EXPECT_EQ(Geometries(dlg), before);
    EXPECT_EQ(dlg.LastClientRect(), last);
    EXPECT_EQ(dlg.SizingEdge(), SizingBottom);
    EXPECT_TRUE(dlg.SizeGrip()->WishedVisible());

    dlg.showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isMinimized(); }, 5000));
    EXPECT_EQ(Geometries(dlg), before);
    // The restore's size event clears the sizing edge and leaves the layout as it was before
    // minimising.
    EXPECT_EQ(dlg.SizingEdge(), 0);
}

TEST_F(ResizeDlgTest, HiddenGripReturnsWithTheNextSizeChange)
{
    CTestLayoutDlg dlg;
    Show(dlg);
    dlg.HideSizeGrip();
    EXPECT_FALSE(dlg.SizeGrip()->isVisible());
    // A one-pixel widening counts as a size change and brings the hidden grip back.
    ResizeTo(dlg, dlg.width() + 1, dlg.height());
    EXPECT_TRUE(dlg.SizeGrip()->isVisible());
}

TEST_F(ResizeDlgTest, SizingEdgeFromAPlatformLaysOutByThatEdge)
{
    CTestLayoutDlg dlg;
    Show(dlg);
    const QRect log = GetDlgItem(dlg, IdcLog)->geometry();
    const QRect clear = GetDlgItem(dlg, IdcClear)->geometry();
    ResizeTo(dlg, dlg.width() + 50, dlg.height() + 20);
    dlg.OnSizing(SizingRight);
    // The controls keep the places from the earlier resize: the log grown by 50×20 and Clear moved
    // down 20.
    dlg.OnSize(SizeMaxShow); // the size did not change since: nothing moves
    EXPECT_EQ(dlg.SizingEdge(), 0);
    EXPECT_EQ(GetDlgItem(dlg, IdcLog)->geometry(), log.adjusted(0, 0, 50, 20));
    EXPECT_EQ(GetDlgItem(dlg, IdcClear)->geometry().y(), clear.y() + 20);
}

TEST_F(ResizeDlgTest, TrackingLimits)
{
    CTestLayoutDlg dlg;
    Show(dlg);
    dlg.SetMinTrackSize(300, 200);
    EXPECT_EQ(dlg.minimumSize(), QSize(300, 200));
    EXPECT_EQ(dlg.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // Width is pinned to the 300 minimum while the height stays unbounded.
    dlg.SetResizable(false, true);
    EXPECT_EQ(dlg.maximumWidth(), 300);
    EXPECT_EQ(dlg.maximumHeight(), QWIDGETSIZE_MAX);
    dlg.SetMinTrackSize(0, 0);
    dlg.SetResizable(true, false);
    // No minimum height to pin to: the height stays as it is instead of collapsing.
    EXPECT_EQ(dlg.maximumHeight(), dlg.height());
    EXPECT_EQ(dlg.maximumWidth(), QWIDGETSIZE_MAX);
}

TEST_F(ResizeDlgTest, PlacementIsSavedOnDestroyUnderItsEntry)
{
    const QString entry = Q("{08498238-9FCE-4F3C-861C-BE77C5E25FD5}");
    QRect geometry;
    {
        CTestLayoutDlg dlg;
        dlg.SetPlacementEntry(entry);
        Show(dlg);
        dlg.setGeometry(40, 50, dlg.width() + 10, dlg.height() + 10);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return dlg.geometry().topLeft() == QPoint(40, 50); }, 5000));
        // The frame geometry, window frame included, is what ends up in the stored normal
        // position.
        geometry = dlg.frameGeometry(); // the outer frame is what is stored
        dlg.DestroyWindow();
        // A second DestroyWindow must neither save again nor raise a box; m_boxes is checked
        // below.
        dlg.DestroyWindow(); // once only
    }
    QByteArray stored;
    ASSERT_TRUE(platform::GetProfileBinary(Q("Position"), entry, stored));
    ASSERT_EQ(stored.size(), 44);
    const auto placement = platform::DecodePlacement(
        std::span(reinterpret_cast<const std::uint8_t*>(stored.data()), 44));
    ASSERT_TRUE(placement);
    // The stored rect is left, top, right, bottom, with right and bottom as x + width and y +
    // height.
    EXPECT_EQ(placement->rcNormalPosition,
              (platform::PlacementRect{geometry.x(), geometry.y(), geometry.x() + geometry.width(),
                                       geometry.y() + geometry.height()}));
    EXPECT_TRUE(m_boxes.empty());

    // Without an entry, or never shown, nothing is saved.
    ASSERT_TRUE(platform::WriteProfileBinary(Q("Position"), entry, QByteArray("keep")));
    {
        CTestLayoutDlg never;
        never.SetPlacementEntry(entry);
    }
    {
        CTestLayoutDlg unnamed;
        Show(unnamed);
    }
    ASSERT_TRUE(platform::GetProfileBinary(Q("Position"), entry, stored));
    EXPECT_EQ(stored, QByteArray("keep"));
}

TEST_F(ResizeDlgTest, FailedSaveOnDestroyTellsTheUser)
{
    // A plain file named blocker becomes a directory in the settings path, so the save on destroy
    // fails.
    const std::string blocker = m_dir / "blocker";
    std::ofstream(blocker) << "x";
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(blocker + "/profile"));
    {
        CTestLayoutDlg dlg;
        dlg.SetPlacementEntry(Q("{08498238-9FCE-4F3C-861C-BE77C5E25FD5}"));
        Show(dlg);
    } // destroyed here
    // Exactly one warning box with OK appears, titled with the application name.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Fail to Save!");
    EXPECT_EQ(m_boxes[0].caption, platform::ApplicationTitle());
    EXPECT_EQ(m_boxes[0].flags, unsigned(platform::MbOk | platform::MbIconWarning));
}

} // namespace
