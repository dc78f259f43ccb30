/*
 * Covers the dialog template layer: MulDiv's rounding and error results, mapping template
 * rectangles from dialog units to pixels with base units measured from a font, falling back to one
 * font family, and BuildDialog turning a constant table of controls into Qt widgets. The builder
 * returns the base units it used, and the test maps template values with them to predict every
 * pixel size. Widgets are found by their template id through GetDlgItem.
 */
#include "platform/dialog_template.h"

#include <QAccessible>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <climits>

using namespace platform;

namespace
{

TEST(DialogUnits, MulDivRoundsHalfAwayFromZero)
{
    // Each row is a, b, c and the expected a*b/c.
    struct Case
    {
        int a, b, c, expected;
    };
    // Worked rows: 9/2 = 4.5 rounds to 5 and -4.5 to -5, 5/4 = 1.25 to 1; dividing by 0 and a
    // result past INT_MAX both give -1, while INT_MAX*2/2 stays INT_MAX, so the product must not
    // overflow on its way to the division.
    const Case cases[] = {
        {5, 4, 4, 5},
        {3, 3, 2, 5},
        {5, 1, 4, 1},
        {-3, 3, 2, -5},
        {3, -3, 2, -5},
        {-3, -3, 2, 5},
        {3, 3, -2, -5},
        {7, 1, 0, -1},
        {0, 9, 4, 0},
        {INT_MAX, 2, 1, -1},
        {INT_MAX, 2, 2, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

// The expected values follow x and widths as base.cx/4 pixels per unit and y and heights as
// base.cy/8, with each edge mapped and rounded on its own and the size taken as the difference.
TEST(DialogUnits, EdgesAreMappedSoNeighboursStayAdjacent)
{
    const DialogBaseUnits base{6, 13};
    // x 7 -> 10.5 -> 11, y 4 -> 6.5 -> 7, right 361 -> 541.5 -> 542, bottom 52 -> 84.5 -> 85
    EXPECT_EQ(MapDialogRect(QRect(7, 4, 354, 48), base), QRect(11, 7, 531, 78));
    // Two controls side by side in units share an edge in pixels.
    const QRect a = MapDialogRect(QRect(1, 1, 3, 3), base);
    const QRect b = MapDialogRect(QRect(4, 1, 3, 3), base);
    // Here a's right edge at 4 units and b's left edge at 4 units both map to 6 pixels, so no gap
    // or overlap appears.
    EXPECT_EQ(a.x() + a.width(), b.x());
    // 367 * 7 / 4 = 642.25 rounds to 642 and 273 * 15 / 8 = 511.875 to 512.
    EXPECT_EQ(MapDialogRect(QRect(0, 0, 367, 273), {7, 15}).size(), QSize(642, 512));
}

TEST(DialogUnits, FontFallsBackToOneFamilyWhenMissing)
{
    const QFont tahoma = DialogFont("Tahoma", 8);
    EXPECT_EQ(tahoma.pointSize(), 8);
    const QString family = QFontInfo(tahoma).family();
    // A family that is installed keeps its own name; otherwise the font must carry the fallback
    // family, and either way the point size stays as asked.
    EXPECT_TRUE(family == QStringLiteral("Tahoma") || tahoma.family() == DialogFallbackFamily())
        << family.toStdString();

    const QFont missing = DialogFont("No Such Family For Sonoria", 8);
    EXPECT_EQ(missing.family(), DialogFallbackFamily());
    EXPECT_EQ(missing.pointSize(), 8);

    // Base units come from the font's measured size: both grow with the point size, and a
    // character cell is taller than it is wide.
    const DialogBaseUnits small = BaseUnitsForFont(DialogFont("Tahoma", 8));
    const DialogBaseUnits large = BaseUnitsForFont(DialogFont("Tahoma", 16));
    EXPECT_GT(small.cx, 0);
    EXPECT_GT(small.cy, small.cx);
    EXPECT_GT(large.cx, small.cx);
    EXPECT_GT(large.cy, small.cy);
}

// One control of each remaining kind; the group box comes last on purpose, and -1 is its id, used
// to find it below.
constexpr DialogControl g_aFixedControls[] = {
    {1054, ControlKind::MarqueeProgress, "", 7, 7, 302, 10, CsNone},
    {1012, ControlKind::EditBox, "/music", 7, 20, 200, 13, CsDisabled | CsBorder},
    {1088, ControlKind::DropDownList, "", 7, 36, 200, 60, CsNone},
    {1, ControlKind::PushButton, "OK", 210, 24, 50, 14, CsDefaultButton},
    {3, ControlKind::PushButton, "Cancel", 259, 24, 50, 14, CsNone},
    {-1, ControlKind::GroupBox, "Frame listed last", 2, 2, 312, 40, CsNone},
};

constexpr DialogTemplate g_tmplFixed = {
    1, "Processing Audio Files...", 316, 44, "Tahoma", 8, DsNone, g_aFixedControls,
};

// The client size is the template's 316 by 44 units mapped with the returned base units, and equal
// minimum and maximum sizes fix the dialog at that size.
TEST(DialogTemplate, FixedDialogWithEachRemainingKind)
{
    QDialog dialog;
    const DialogBaseUnits base = BuildDialog(dialog, g_tmplFixed);
    const QSize client = MapDialogRect(QRect(0, 0, 316, 44), base).size();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Processing Audio Files..."));
    EXPECT_EQ(dialog.minimumSize(), client);
    EXPECT_EQ(dialog.maximumSize(), client);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);

    auto* marquee = qobject_cast<QProgressBar*>(GetDlgItem(dialog, 1054));
    ASSERT_NE(marquee, nullptr);
    // A maximum of 0 makes the progress bar a busy indicator.
    EXPECT_EQ(marquee->maximum(), 0); // busy, no percentage
    auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(dialog, 1012));
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_TRUE(edit->hasFrame());
    auto* combo = qobject_cast<QComboBox*>(GetDlgItem(dialog, 1088));
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    // The template height of a drop-down list is its open list; closed, it is as tall as Qt
    // draws it.
    EXPECT_EQ(combo->height(), combo->sizeHint().height());
    EXPECT_EQ(combo->y(), MapDialogRect(QRect(7, 36, 200, 60), base).y());
    auto* ok = qobject_cast<QPushButton*>(GetDlgItem(dialog, 1));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_FALSE(qobject_cast<QPushButton*>(GetDlgItem(dialog, 3))->isDefault());
    // A frame listed after the controls it frames is still beneath them.
    QWidget* frame = GetDlgItem(dialog, -1);
    ASSERT_NE(frame, nullptr);
    // Index 0 among the dialog's children puts the frame beneath the others, and childAt finding
    // the OK button at its centre shows the frame does not cover it.
    EXPECT_EQ(dialog.children().indexOf(frame), 0);
    EXPECT_EQ(dialog.childAt(ok->geometry().center()), ok);
}

} // namespace
