/*
 * Qt widget tests for CSizeGripExt, both as the grip of a CResizeDlg built from
 * resize_test::kDialog and as a bare grip on a plain QWidget. They check several things: that the
 * grip sits in the bottom corner matching the layout direction, that its mask is a triangle and
 * its size follows the style's scroll-bar extent, and that dragging it resizes the dialog while
 * the registered layout follows. They also check that its painted marks contrast with the window
 * colour. Mouse input is sent straight to the grip with screen coordinates, and the size checks
 * poll, since a resize may land only after events are processed.
 */
#include "controls/size_grip_ext.h"

#include "controls/resize_dlg.h"
#include "platform/dialog_template.h"
#include "tests/controls/resize_test_dialog.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QSettings>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

using namespace controls;

namespace
{

// A style whose scroll bars are `extent` pixels thick.
class CExtentStyle : public QProxyStyle
{
public:
    // The grip takes its width and height from PM_ScrollBarExtent, so this style fixes the grip's
    // size at the given number of pixels.
    explicit CExtentStyle(int extent) : m_nExtent(extent) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        if (metric == PM_ScrollBarExtent)
            return m_nExtent;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    int m_nExtent;
};

class SizeGripTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Points user-scope native QSettings at the per-test temporary directory, so any settings
        // written during a test land there.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_dir.Path()));
    }

    static void Show(QWidget& w)
    {
        w.show();
        // A failed ASSERT here returns only from Show; the calling test carries on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }

    // A mouse event at a point of the screen, delivered to the grip wherever it is by then.
    static void Send(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButton button,
                     Qt::MouseButtons buttons)
    {
        // The local position is mapped from the global point at the moment of sending, so it stays
        // right while the grip moves with the resizing dialog.
        QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // Drags the grip by `by` in two steps and lets go; the grip moves along meanwhile.
    static void Drag(CSizeGripExt* grip, QPoint by)
    {
        // Three pixels in from the grip's bottom-right corner, which lies inside the lower-right
        // triangle of its mask.
        const QPoint start = grip->mapToGlobal(QPoint(grip->width() - 3, grip->height() - 3));
        Send(grip, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        Send(grip, QEvent::MouseMove, start + by / 2, Qt::NoButton, Qt::LeftButton);
        Send(grip, QEvent::MouseMove, start + by, Qt::NoButton, Qt::LeftButton);
        Send(grip, QEvent::MouseButtonRelease, start + by, Qt::LeftButton, Qt::NoButton);
    }

    testing_support::TempDir m_dir;
};

TEST_F(SizeGripTest, SitsInTheCornerAsATriangleBeneathItsSiblings)
{
    CResizeDlg dlg(resize_test::kDialog, nullptr);
    Show(dlg);
    CSizeGripExt* grip = dlg.SizeGrip();
    ASSERT_NE(grip, nullptr);
    const int e = grip->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grip);
    EXPECT_EQ(grip->GripWidth(), e);
    EXPECT_EQ(grip->GripHeight(), e);
    EXPECT_EQ(grip->geometry(), QRect(dlg.width() - e, dlg.height() - e, e, e));
    // Index 0 puts the grip first among the dialog's children, so the other controls stack above
    // it.
    EXPECT_EQ(dlg.children().indexOf(grip), 0);
    EXPECT_EQ(grip->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(grip->HitTest(), HitBottomRight);
    EXPECT_EQ(grip->cursor().shape(), Qt::SizeFDiagCursor);
    // Lower-right half only.
    const QRegion mask = grip->mask();
    // The two inside points lie on or below the diagonal from top-right to bottom-left, and the
    // two outside points lie above it, near the top-left and the bottom-left.
    EXPECT_TRUE(mask.contains(QPoint(e - 1, e - 1)));
    EXPECT_TRUE(mask.contains(QPoint(e - 2, 2)));
    EXPECT_FALSE(mask.contains(QPoint(1, 1)));
    EXPECT_FALSE(mask.contains(QPoint(2, e - 5)));

    grip->SetTriangular(false);
    EXPECT_TRUE(grip->mask().isEmpty());
    grip->SetTriangular(true);
    EXPECT_TRUE(grip->mask().contains(QPoint(e - 1, e - 1)));
}

TEST_F(SizeGripTest, RightToLeftDialogHasItsGripBottomLeft)
{
    CResizeDlg dlg(resize_test::kDialog, nullptr);
    dlg.setLayoutDirection(Qt::RightToLeft);
    Show(dlg);
    CSizeGripExt* grip = dlg.SizeGrip();
    const int e = grip->GripWidth();
    EXPECT_EQ(grip->HitTest(), HitBottomLeft);
    EXPECT_EQ(grip->geometry(), QRect(0, dlg.height() - e, e, e));
    EXPECT_EQ(grip->cursor().shape(), Qt::SizeBDiagCursor);
    EXPECT_TRUE(grip->mask().contains(QPoint(0, e - 1)));
    EXPECT_FALSE(grip->mask().contains(QPoint(e - 2, 1)));

    const QRect before = dlg.geometry();
    Drag(grip, QPoint(-30, 20));
    // Its corner is bottom-left: the left edge follows the pointer, the right edge stays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.height() == before.height() + 20; }, 5000));
    // The right edge stays fixed while the left edge moves 30 to the left, so the width grows by
    // 30 even though the pointer moved by -30.
    EXPECT_EQ(dlg.geometry().right(), before.right());
    EXPECT_EQ(dlg.width(), before.width() + 30);
}

TEST_F(SizeGripTest, DraggingSizesTheDialogAndTheLayoutFollows)
{
    CResizeDlg dlg(resize_test::kDialog, nullptr);
    Show(dlg);
    ASSERT_TRUE(
        dlg.AddResizeItem(resize_test::IdcLog, RuleStretch, RuleStretch, RuleStretch, RuleStretch));
    const QRect log = platform::GetDlgItem(dlg, resize_test::IdcLog)->geometry();
    const QSize before = dlg.size();
    CSizeGripExt* grip = dlg.SizeGrip();

    Drag(grip, QPoint(30, 20));
    // Polls for up to five seconds for the dialog to reach the new size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.size() == before + QSize(30, 20); }, 5000))
        << dlg.width() << "x" << dlg.height();
    EXPECT_EQ(platform::GetDlgItem(dlg, resize_test::IdcLog)->geometry(),
              log.adjusted(0, 0, 30, 20));
    // The grip went along to the new corner.
    EXPECT_EQ(grip->geometry().bottomRight(), QPoint(dlg.width() - 1, dlg.height() - 1));

    Drag(grip, QPoint(-70, -50));
    // The second drag of -70 by -50 leaves the dialog 40 by 30 smaller than at the start, and the
    // log follows by the same amounts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.size() == before - QSize(40, 30); }, 5000))
        << dlg.width() << "x" << dlg.height();
    EXPECT_EQ(platform::GetDlgItem(dlg, resize_test::IdcLog)->geometry(),
              log.adjusted(0, 0, -40, -30));
}

TEST_F(SizeGripTest, KeepsItsCornerWhenTheMetricsChange)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft})
    {
        SCOPED_TRACE(int(direction));
        CExtentStyle wide(31);
        CExtentStyle narrow(9);
        CResizeDlg dlg(resize_test::kDialog, nullptr);
        dlg.setLayoutDirection(direction);
        Show(dlg);
        CSizeGripExt* grip = dlg.SizeGrip();
        const QRect before = grip->geometry();

        grip->setStyle(&wide);
        EXPECT_EQ(grip->GripWidth(), 31);
        EXPECT_EQ(grip->size(), QSize(31, 31));
        // When the metric changes, the grip resizes but keeps its bottom edge, and keeps its right
        // edge left-to-right or its left edge right-to-left.
        EXPECT_EQ(grip->geometry().bottom(), before.bottom());
        if (direction == Qt::LeftToRight)
            EXPECT_EQ(grip->geometry().right(), before.right());
        else
            EXPECT_EQ(grip->geometry().left(), before.left());
        EXPECT_TRUE(
            grip->mask().contains(direction == Qt::LeftToRight ? QPoint(30, 30) : QPoint(0, 30)));
        EXPECT_FALSE(
            grip->mask().contains(direction == Qt::LeftToRight ? QPoint(1, 1) : QPoint(29, 1)));

        grip->setStyle(&narrow);
        EXPECT_EQ(grip->size(), QSize(9, 9));
        EXPECT_EQ(grip->geometry().bottom(), before.bottom());
        if (direction == Qt::LeftToRight)
            EXPECT_EQ(grip->geometry().right(), before.right());
        else
            EXPECT_EQ(grip->geometry().left(), before.left());
        grip->setStyle(nullptr); // before the styles go
    }
}

TEST_F(SizeGripTest, CreatesOnAnyParentAndRepositionNeedsOne)
{
    QWidget parent;
    parent.resize(200, 100);
    CSizeGripExt grip(&parent);
    // A bare grip stays hidden at the origin until Create.
    EXPECT_FALSE(grip.isVisibleTo(&parent));
    EXPECT_EQ(grip.pos(), QPoint(0, 0));
    ASSERT_TRUE(grip.Create(true, false, true));
    EXPECT_TRUE(grip.isVisibleTo(&parent));
    // Create puts the grip in the parent's bottom-right corner, at (199, 99) for a 200 x 100
    // parent, and with these arguments it has no mask and a transparent background.
    EXPECT_EQ(grip.geometry().bottomRight(), QPoint(199, 99));
    EXPECT_TRUE(grip.mask().isEmpty());
    EXPECT_TRUE(grip.IsTransparent());
    EXPECT_FALSE(grip.autoFillBackground());
    grip.setParent(nullptr);
    grip.Reposition(); // no parent: stays put, no crash
    EXPECT_EQ(grip.geometry().bottomRight(), QPoint(199, 99));
}

TEST_F(SizeGripTest, MarksStandOutFromTheGroundOnLightAndDarkPalettes)
{
    struct Case
    {
        const char* what;
        QColor window, shadow, dark, text;
    };
    const Case cases[] = {
        {"light theme, faint shadow", QColor(0xEF, 0xEF, 0xEF), QColor(0xC0, 0xC0, 0xC0),
         QColor(0x80, 0x80, 0x80), Qt::black},
        {"light theme, strong shadow", QColor(0xEF, 0xEF, 0xEF), QColor(0x76, 0x76, 0x76),
         QColor(0xA0, 0xA0, 0xA0), Qt::black},
        {"dark theme", QColor(0x30, 0x30, 0x30), Qt::black, QColor(0x20, 0x20, 0x20),
         QColor(0xE0, 0xE0, 0xE0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        QPalette palette;
        palette.setColor(QPalette::Window, c.window);
        palette.setColor(QPalette::Shadow, c.shadow);
        palette.setColor(QPalette::Dark, c.dark);
        palette.setColor(QPalette::WindowText, c.text);
        // A contrast of at least 3:1 against the window colour is the test's bar for the mark
        // colour, in all three palettes.
        EXPECT_GE(ContrastRatio(GripMarkColor(palette), c.window), 3.0);

        // And the painted grip shows that colour inside its triangle.
        QWidget parent;
        parent.setPalette(palette);
        parent.resize(200, 100);
        CSizeGripExt grip(&parent);
        ASSERT_TRUE(grip.Create(true, true, false));
        const QImage image = grip.grab().toImage();
        int marks = 0;
        // Every pixel that passes the 3:1 contrast bar must lie inside the mask, and there must be
        // at least GripWidth such pixels for the grip to count as visible.
        for (int y = 0; y < image.height(); ++y)
        {
            for (int x = 0; x < image.width(); ++x)
            {
                if (ContrastRatio(image.pixelColor(x, y), c.window) >= 3.0)
                {
                    ++marks;
                    EXPECT_TRUE(grip.mask().contains(QPoint(x, y))) << x << "," << y;
                }
            }
        }
        EXPECT_GE(marks, grip.GripWidth()) << "too little of the grip can be seen";
    }
}

} // namespace
