/*
 * Tests CReportCtrl, the multi-column list behind the file list, through its public calls, mouse
 * and key events and rendered pixels. The fixture builds a shown control with eight columns, hooks
 * that read numbers and the invalid flag from each row's Entry, and a CMessageReceiver that
 * records the sorted and edited notifications, while a QAbstractItemModelTester watches the model
 * throughout. The tests cover sorting by a list of column keys, row shading, cell and row state
 * access, column hiding and header menus, in-place editing, empty-list hints, colours on light and
 * dark palettes, and calls made from a worker thread.
 */
#include "controls/report_ctrl.h"

#include "controls/report_header.h"
#include "controls/report_images.h"
#include "tests/support/colour_contrast.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using platform::CMessageReceiver;
using platform::LRESULT;
using platform::WindowMsg;

// What the file list keeps per row, as far as these tests need it.
struct Entry
{
    // Rows carry only a pointer to the owner's Entry, and the hooks below read sizeMB, sampleRate
    // and invalid through that pointer.
    double sizeMB = 0;
    unsigned sampleRate = 0;
    bool invalid = false;
};

const char* const kTitles[] = {"Name",          "Path",     "Type",      "Size(MB)",
                               "Last Modified", "Duration", "Frequency", "Channel"};
// Widths in pixels for the eight columns; a hidden column remembers its width as the saved width,
// for example 120 for column 4 and 96 for column 6.
const int kWidths[] = {150, 150, 65, 85, 120, 88, 96, 88};

// A shown control with the file list's eight columns, a receiver that records the
// notifications, and the owner's hooks for the value columns and invalid rows.
class ReportCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ctrl = std::make_unique<CReportCtrl>();
        ctrl->resize(900, 400);
        // Columns 0 and 1 are left-aligned and the rest right-aligned, which the sort-arrow test
        // relies on.
        for (int c = 0; c < 8; ++c)
            ctrl->AddColumn(c, QString::fromUtf8(kTitles[c]), c < 2 ? FormatLeft : FormatRight,
                            kWidths[c]);
        ctrl->SetReportExStyle(ReportExDoubleBuffer | ReportExInfoTip | ReportExHeaderDragDrop);
        // The hooks make columns 3 and 6 compare as numbers; a row without user data yields NaN
        // for column 3 and 0 for column 6.
        ctrl->SetValueColumn(3, [](const void* p)
                             { return p ? static_cast<const Entry*>(p)->sizeMB : std::nan(""); });
        ctrl->SetValueColumn(
            6, [](const void* p)
            { return p ? static_cast<double>(static_cast<const Entry*>(p)->sampleRate) : 0.0; });
        ctrl->SetInvalidRowHook([](const void* p)
                                { return p && static_cast<const Entry*>(p)->invalid; });
        // The starting key list sorts by column 0 with direction 1, which the tests show to be
        // ascending.
        ctrl->SetSortKeys({{0, 1}});
        receiver.SetHandler(WM_REPORT_SORTED,
                            [this](WindowMsg& msg) -> LRESULT
                            {
                                // The posted message carries the sort column in wParam and the
                                // direction in lParam.
                                sorted.emplace_back(static_cast<int>(msg.wParam),
                                                    static_cast<int>(msg.lParam));
                                return 0;
                            });
        receiver.SetHandler(WM_REPORT_EDITED,
                            [this](WindowMsg& msg) -> LRESULT
                            {
                                // wParam points at the edited cell and lParam at the control
                                // itself.
                                const auto* cell = reinterpret_cast<const EditedCell*>(msg.wParam);
                                EXPECT_EQ(reinterpret_cast<CReportCtrl*>(msg.lParam), ctrl.get());
                                // The cell already shows the new text while the owner handles the
                                // message.
                                edited.push_back(
                                    {cell->nRow, cell->nColumn,
                                     ctrl->GetCellText(cell->nRow, cell->nColumn).toStdString(),
                                     ctrl->GetEditOriginal().toStdString()});
                                return 0;
                            });
        ctrl->SetNotifyWindow(&receiver);
        // Fatal mode aborts the test on any inconsistency the tester finds in the model's signals
        // and data.
        tester = std::make_unique<QAbstractItemModelTester>(
            ctrl->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        ctrl->show();
        ctrl->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ctrl.get()));
    }

    void TearDown() override
    {
        // The tester watches the control's model, so it must be destroyed before the control that
        // owns that model.
        tester.reset();
        ctrl.reset();
    }

    // Appends rows with the given names (column 0) and paths (column 1).
    void AddRows(const std::vector<std::pair<std::string, std::string>>& rows)
    {
        for (const auto& [name, path] : rows)
        {
            // Inserting at the row count appends each row; InsertRow returns the index it used.
            const int r = ctrl->InsertRow(ctrl->GetRowCount(), QString::fromStdString(name));
            ctrl->SetCellText(r, 1, QString::fromStdString(path));
        }
    }

    std::vector<std::string> Column(int c) const
    {
        std::vector<std::string> texts;
        for (int r = 0; r < ctrl->GetRowCount(); ++r)
            texts.push_back(ctrl->GetCellText(r, c).toStdString());
        return texts;
    }

    std::vector<std::string> SelectedNames() const
    {
        std::vector<std::string> names;
        // FindRow searches after the given row, so a start of -1 covers row 0, each hit is the
        // start of the next search, and -1 ends the loop.
        for (int r = ctrl->FindRow(StateSelected, -1); r >= 0; r = ctrl->FindRow(StateSelected, r))
            names.push_back(ctrl->GetCellText(r, 0).toStdString());
        return names;
    }

    QHeaderView* Header() const { return ctrl->header(); }

    void ClickHeader(int column)
    {
        // The click goes to the middle of the section in viewport coordinates, at a height inside
        // the header.
        const int x = Header()->sectionViewportPosition(column) + Header()->sectionSize(column) / 2;
        QTest::mouseClick(Header()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    }

    QPoint CellCenter(int row, int column) const
    {
        return ctrl->visualRect(ctrl->model()->index(row, column)).center();
    }

    void ClickCell(int row, int column, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(ctrl->viewport(), Qt::LeftButton, mods, CellCenter(row, column));
    }

    struct Edit
    {
        int row, column;
        std::string text, original;
    };

    std::unique_ptr<CReportCtrl> ctrl;
    std::unique_ptr<QAbstractItemModelTester> tester;
    CMessageReceiver receiver;
    std::vector<std::pair<int, int>> sorted;
    std::vector<Edit> edited;
};

// ---------------------------------------------------------------------------------------------
// Sorting

TEST_F(ReportCtrlTest, HeaderClicksSortByTheKeyListWithTiesInThePrimaryDirection)
{
    // Column 1 has ties by design, which the secondary key on column 0 has to break.
    AddRows({{"d", "y"}, {"b", "x"}, {"c", "y"}, {"a", "x"}});
    ClickHeader(1);
    // The clicked column moves to the front of the key list, ascending, and the previous primary
    // key follows it.
    EXPECT_EQ(ctrl->GetSortKeys(), (std::vector<ColumnSortInfo>{{1, 1}, {0, 1}}));
    EXPECT_EQ(Column(0), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"x", "x", "y", "y"}));

    ClickHeader(1);
    // A second click on the primary column only flips its direction.
    EXPECT_EQ(ctrl->GetSortKeys(), (std::vector<ColumnSortInfo>{{1, 0}, {0, 1}}));
    // Ties on the path fall back to the name, descending as well.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"d", "c", "b", "a"}));

    ClickHeader(0);
    // Clicking column 0 makes it the primary key, ascending, and column 1 stays behind it with the
    // direction it had.
    EXPECT_EQ(ctrl->GetSortKeys(), (std::vector<ColumnSortInfo>{{0, 1}, {1, 0}}));
    EXPECT_EQ(Column(0), (std::vector<std::string>{"a", "b", "c", "d"}));

    // Posted, so they arrive once the loop runs: column and direction of each sort.
    EXPECT_TRUE(sorted.empty());
    QCoreApplication::processEvents();
    // One message per header click, each with that click's column and direction; g_bListBusy is
    // clear once the sorts are done.
    EXPECT_EQ(sorted, (std::vector<std::pair<int, int>>{{1, 1}, {1, 0}, {0, 1}}));
    EXPECT_FALSE(g_bListBusy);
}

TEST_F(ReportCtrlTest, ValueColumnsCompareByTheOwnersNumbersOthersByBytes)
{
    Entry big{10.5, 44100}, small{9.75, 8000};
    AddRows({{"apple", "p"}, {"Banana", "p"}});
    ctrl->SetRowUserData(0, &big);
    ctrl->SetRowUserData(1, &small);
    // Column 3 gets text formatted from the number but sorts by the hook's sizeMB; column 6 gets
    // plain text and sorts by sampleRate.
    ctrl->SetCellNumber(0, 3, big.sizeMB, 2);
    ctrl->SetCellNumber(1, 3, small.sizeMB, 2);
    ctrl->SetCellText(0, 6, QStringLiteral("44100"));
    ctrl->SetCellText(1, 6, QStringLiteral("8000"));
    ctrl->SetCellText(0, 5, QStringLiteral("10.50"));
    ctrl->SetCellText(1, 5, QStringLiteral("9.75"));

    ctrl->SetSortKeys({{3, 1}});
    ctrl->SortRows(0, 1, true);
    // As numbers 9.75 comes before 10.5, although "10.50" would sort first as text.
    EXPECT_EQ(Column(3), (std::vector<std::string>{"9.75", "10.50"}));
    EXPECT_EQ(ctrl->GetRowUserData(0), &small); // the user data moved with its row

    ctrl->SetSortKeys({{6, 0}});
    ctrl->SortRows(0, 1, true);
    // Direction 0 is descending: 44100 before 8000.
    EXPECT_EQ(Column(6), (std::vector<std::string>{"44100", "8000"}));

    // Column 5 has no hook: by text, so "10.50" comes first.
    ctrl->SetSortKeys({{5, 1}});
    ctrl->SortRows(0, 1, true);
    EXPECT_EQ(Column(5), (std::vector<std::string>{"10.50", "9.75"}));

    ctrl->SetSortKeys({{0, 1}});
    ctrl->SortRows(0, 1, true);
    // Text compares byte by byte, so upper-case "Banana" (0x42) sorts before "apple" (0x61).
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Banana", "apple"}));
    EXPECT_EQ(ctrl->CompareRows(0, 1, 0, 0), -1);
    // A row index past the end makes CompareRows return 0 instead of an order.
    EXPECT_EQ(ctrl->CompareRows(0, 7, 0, 0), 0); // out of range: no order
}

TEST_F(ReportCtrlTest, SelectionFocusAndImagesTravelWithSortedRows)
{
    AddRows({{"e", ""}, {"c", ""}, {"a", ""}, {"d", ""}, {"b", ""}});
    ctrl->SetSmallImageList(MakeSortArrowImages());
    // Image 2 in column 0 of row 1, the row named "c", must travel with that row.
    ctrl->SetCellImage(1, 0, 2);                           // "c"
    ctrl->ApplyRowStates(0, StateSelected);                // "e"
    ctrl->ApplyRowStates(2, StateSelected | StateFocused); // "a"
    ctrl->ApplyRowStates(3, StateCheckOn);                 // "d"
    // Sorting by the starting key moves the selection, the focus mark, the check state and the
    // cell image along with their rows.
    ctrl->SortRows(0, 4, false);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"a", "e"}));
    EXPECT_EQ(ctrl->FindRow(StateFocused, -1), 0);
    EXPECT_EQ(ctrl->GetCellImage(2, 0), 2);
    // QueryRowStates reports one side of each pair, so an unselected, checked, unfocused row sets
    // three flags.
    EXPECT_EQ(ctrl->QueryRowStates(3), StateUnselected | StateCheckOn | StateUnfocused);

    // A range sort leaves the rows outside it alone; one row or a bad range is refused.
    EXPECT_TRUE(ctrl->SortRowRange(1, 3, 0, false));
    // The range is rows 1 to 3 inclusive and false sorts descending, so b, c, d become d, c, b
    // while a and e stay put.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"a", "d", "c", "b", "e"}));
    EXPECT_FALSE(ctrl->SortRowRange(2, 2, 0, true));
    // A range needs its first row below its last and its last inside the list: one row, a reversed
    // range and a last index equal to the row count are refused and change nothing.
    EXPECT_FALSE(ctrl->SortRowRange(3, 1, 0, true));
    EXPECT_FALSE(ctrl->SortRowRange(0, 5, 0, true));
    EXPECT_EQ(Column(0), (std::vector<std::string>{"a", "d", "c", "b", "e"}));
}

TEST_F(ReportCtrlTest, ClickOnAnEmptyOrOneRowListChangesKeysAndStillNotifies)
{
    // Even with no rows, the click updates the keys and posts a notification.
    ClickHeader(2);
    EXPECT_EQ(ctrl->GetSortKeys(), (std::vector<ColumnSortInfo>{{2, 1}, {0, 1}}));
    AddRows({{"only", ""}});
    ClickHeader(2);
    EXPECT_EQ(ctrl->GetSortKeys(), (std::vector<ColumnSortInfo>{{2, 0}, {0, 1}}));
    QCoreApplication::processEvents();
    EXPECT_EQ(sorted, (std::vector<std::pair<int, int>>{{2, 1}, {2, 0}}));
    // The shading ran: the single row is even, column 2 tinted.
    EXPECT_EQ(ctrl->GetCellBackColor(0, 2), ReportRgb(241, 242, 247));
    EXPECT_EQ(ctrl->GetCellBackColor(0, 0), ReportRgb(255, 255, 255));

    // No keys: nothing sorted, nothing posted, the shading still runs.
    ctrl->SetSortKeys({});
    ctrl->SortRows(0, 0, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(sorted.size(), 2u);
    // Without keys no message is posted, but the shading still runs and takes the tint away.
    EXPECT_EQ(ctrl->GetCellBackColor(0, 2), ReportRgb(255, 255, 255));

    // A header that cannot be clicked sorts nothing.
    ctrl->SetSortKeys({{0, 1}});
    // The call returns true because a header exists; the click after it leaves the keys as they
    // were.
    EXPECT_TRUE(ctrl->EnableHeaderClicks(false));
    ClickHeader(1);
    EXPECT_EQ(ctrl->GetSortKeys(), (std::vector<ColumnSortInfo>{{0, 1}}));
}

TEST_F(ReportCtrlTest, ShadingTintsTheSortColumnAndMarksInvalidRowsPink)
{
    Entry e0{1, 0, false}, e1{2, 0, false}, e2{3, 0, true};
    AddRows({{"a", ""}, {"b", ""}, {"c", ""}});
    ctrl->SetRowUserData(0, &e0);
    ctrl->SetRowUserData(1, &e1);
    ctrl->SetRowUserData(2, &e2);
    ctrl->SetCellTextColor(2, 2, ReportRgb(255, 0, 0));
    ctrl->SetSortKeys({{3, 1}});
    // Sizes 1, 2 and 3 keep the rows in place, so rows 0 and 2 are even and row 1 is odd.
    ctrl->SortRows(0, 2, true);
    EXPECT_EQ(ctrl->GetCellBackColor(0, 3), ReportRgb(241, 242, 247));
    // Odd rows are tinted in every column and more deeply in the sort column; the invalid row 2 is
    // pink in all eight columns, the sort column included.
    EXPECT_EQ(ctrl->GetCellBackColor(1, 3), ReportRgb(227, 230, 242));
    EXPECT_EQ(ctrl->GetCellBackColor(1, 0), ReportRgb(244, 245, 252));
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(ctrl->GetCellBackColor(2, c), ReportRgb(255, 225, 241)) << c;
    // Text colours are the owner's: shading leaves them.
    EXPECT_EQ(ctrl->GetCellTextColor(2, 2), ReportRgb(255, 0, 0));
    EXPECT_EQ(ctrl->GetCellTextColor(2, 1), ReportDefaultColor);

    // The colours reach the view through the model's roles.
    const QModelIndex cell = ctrl->model()->index(1, 3);
    // The model hands the stored colours to the view through the background and foreground roles.
    EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QColor>(), QColor(227, 230, 242));
    EXPECT_EQ(ctrl->model()->index(2, 2).data(Qt::ForegroundRole).value<QColor>(),
              QColor(255, 0, 0));
    // A cell left at the default colour gives no foreground role value, so the view's own palette
    // applies there.
    EXPECT_FALSE(ctrl->model()->index(2, 1).data(Qt::ForegroundRole).isValid());

    ctrl->ApplyRowShading(false);
    // Turning shading off returns every cell to white.
    EXPECT_EQ(ctrl->GetCellBackColor(0, 3), ReportRgb(255, 255, 255));
}

// ---------------------------------------------------------------------------------------------
// Cells and row states

TEST_F(ReportCtrlTest, ColourSettersWidenTheirScopeForOutOfRangeIndexes)
{
    AddRows({{"a", ""}, {"b", ""}, {"c", ""}});
    const ReportColor red = ReportRgb(200, 0, 0);
    // Counts the cells of the three rows that carry the test colour.
    const auto count = [&]()
    {
        int n = 0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 8; ++c)
                n += ctrl->GetCellTextColor(r, c) == red ? 1 : 0;
        return n;
    };
    struct Case
    {
        int row, column, cells;
    } cases[] = {{1, 2, 1}, {1, 99, 8}, {-1, 2, 3}, {7, -5, 24}};
    // An out-of-range column widens the call to the whole row (8 cells), an out-of-range row to
    // the whole column (3 cells), and both to every cell (24); the reset at the top of each case
    // relies on the same rule with -1, -1.
    for (const Case& c : cases)
    {
        ctrl->SetCellTextColor(-1, -1, ReportDefaultColor);
        ctrl->SetCellTextColor(c.row, c.column, red, true);
        EXPECT_EQ(count(), c.cells) << c.row << "," << c.column;
    }
}

TEST_F(ReportCtrlTest, CellsOutOfRangeAreRefused)
{
    AddRows({{"a", ""}});
    EXPECT_FALSE(ctrl->SetCellText(1, 0, QStringLiteral("x")));
    EXPECT_FALSE(ctrl->SetCellText(0, 8, QStringLiteral("x")));
    EXPECT_FALSE(ctrl->SetCellNumber(-1, 0, 1.0, 2));
    EXPECT_FALSE(ctrl->SetCellImage(0, -1, 0));
    EXPECT_EQ(ctrl->GetRowUserData(3), nullptr);
    EXPECT_EQ(ctrl->QueryRowStates(3), 0u);
    EXPECT_FALSE(ctrl->ApplyRowStates(3, StateSelected));
    // An empty state mask changes nothing and is reported as a failure.
    EXPECT_FALSE(ctrl->ApplyRowStates(0, 0));
    EXPECT_EQ(ctrl->InsertRow(-1, QStringLiteral("x")), -1);
    EXPECT_EQ(ctrl->AddColumn(-1, QStringLiteral("x"), FormatLeft, 10), -1);
    // With -1 digits 2.0 prints with no decimals; with 2 digits 3.14159 rounds to two places.
    EXPECT_TRUE(ctrl->SetCellNumber(0, 3, 2.0, -1));
    EXPECT_EQ(ctrl->GetCellText(0, 3), QStringLiteral("2"));
    EXPECT_TRUE(ctrl->SetCellNumber(0, 3, 3.14159, 2));
    EXPECT_EQ(ctrl->GetCellText(0, 3), QStringLiteral("3.14"));
    // A row index past the end appends.
    EXPECT_EQ(ctrl->InsertRow(50, QStringLiteral("z")), 1);
}

TEST_F(ReportCtrlTest, FindCountAndRemoveByFilter)
{
    AddRows({{"r0", ""}, {"r1", ""}, {"r2", ""}, {"r3", ""}, {"r4", ""}, {"r5", ""}});
    ctrl->ApplyRowStates(2, StateSelected);
    ctrl->ApplyRowStates(5, StateSelected);
    // FindRow returns the first match after the start; a start below -1, such as -7, still begins
    // at row 0, and an empty mask finds nothing.
    EXPECT_EQ(ctrl->FindRow(StateSelected, -1), 2);
    EXPECT_EQ(ctrl->FindRow(StateSelected, 2), 5);
    EXPECT_EQ(ctrl->FindRow(StateSelected, 5), -1);
    EXPECT_EQ(ctrl->FindRow(StateAll, -7), 0);
    EXPECT_EQ(ctrl->FindRow(0, -1), -1);
    EXPECT_EQ(ctrl->CountRows(StateAll), 6);
    EXPECT_EQ(ctrl->CountRows(StateSelected), 2);
    // Combined flags require every given state, so the count is the four rows that are both
    // unselected and unchecked.
    EXPECT_EQ(ctrl->CountRows(StateUnselected | StateCheckOff), 4);
    EXPECT_EQ(ctrl->CountRows(0), 0);

    ctrl->ApplyRowStates(5, StateUnselected);
    for (int r : {1, 2, 4})
        ctrl->ApplyRowStates(r, StateSelected);
    // Rows 1, 2 and 4 are selected at this point, since row 5 was unselected just above.
    EXPECT_EQ(ctrl->RemoveRows(StateSelected), 3);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"r0", "r3", "r5"}));
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{}));
    EXPECT_EQ(ctrl->RemoveRows(0), 0);

    // Select all, then remove one row and select the next.
    EXPECT_EQ(ctrl->ApplyStatesToRows(StateAll, StateSelected), 3);
    EXPECT_EQ(ctrl->CountRows(StateSelected), 3);
    EXPECT_EQ(ctrl->ApplyStatesToRows(StateAll, 0), 0);
    // The return is the number of rows the filter matched, and the focus ends on the last row
    // changed.
    EXPECT_EQ(ctrl->ApplyStatesToRows(StateSelected, StateUnselected | StateFocused), 3);
    EXPECT_EQ(ctrl->CountRows(StateSelected), 0);
    EXPECT_EQ(ctrl->FindRow(StateFocused, -1), 2); // the last row it applied to
    ctrl->RemoveRow(0, true);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"r3", "r5"}));
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"r3"}));

    EXPECT_EQ(ctrl->RemoveRows(StateAll), 2);
    EXPECT_EQ(ctrl->GetRowCount(), 0);
}

TEST_F(ReportCtrlTest, InsertRowTakesMaskedArgumentsAndNewColumnsGetDefaultColours)
{
    int owner = 0;
    // The mask picks which arguments count, and the state argument is filtered by its own mask:
    // ItemSelected | ItemFocused under a mask of ItemSelected applies only the selection, so the
    // row stays unfocused.
    const int r = ctrl->InsertRow(RowMaskText | RowMaskParam | RowMaskState | RowMaskImage, 0,
                                  QStringLiteral("x.wav"), ItemSelected | ItemFocused, ItemSelected,
                                  4, &owner);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(ctrl->GetRowUserData(0), &owner);
    EXPECT_EQ(ctrl->GetCellImage(0, 0), 4);
    EXPECT_EQ(ctrl->QueryRowStates(0), StateSelected | StateCheckOff | StateUnfocused);
    // Without the parameter bit the row carries no user data.
    ctrl->InsertRow(RowMaskText, 1, QStringLiteral("y"), 0, 0, 0, &owner);
    EXPECT_EQ(ctrl->GetRowUserData(1), nullptr);

    ctrl->SetCellBackColor(-1, -1, ReportRgb(1, 2, 3));
    // Inserting at index 2 shifts the later columns right; cells of the new column start with the
    // default colour while the shifted columns keep theirs, as column 3 shows.
    EXPECT_EQ(ctrl->AddColumn(2, QStringLiteral("New"), FormatCenter, 40), 2);
    EXPECT_EQ(ctrl->GetColumnCount(), 9);
    EXPECT_EQ(ctrl->GetCellBackColor(0, 2), ReportDefaultColor);
    EXPECT_EQ(ctrl->GetCellBackColor(0, 3), ReportRgb(1, 2, 3));
    EXPECT_EQ(ctrl->GetCellText(0, 2), QString());
    EXPECT_TRUE(ctrl->IsColumnShown(2));
    // The new column is shown and remembers 40 as its saved width.
    EXPECT_EQ(ctrl->GetColumnState(2)->nSavedWidth, 40);
    EXPECT_TRUE(ctrl->DeleteColumn(2));
    EXPECT_EQ(ctrl->GetColumnCount(), 8);
    EXPECT_EQ(ctrl->GetColumnTitle(2), QStringLiteral("Type"));
    // Deleting index 2 brings the old titles back; index 8 is past the last column once the delete
    // is done.
    EXPECT_FALSE(ctrl->DeleteColumn(8));
}

TEST_F(ReportCtrlTest, KeysMoveAndExtendTheSelectionButSpaceDoesNothing)
{
    AddRows({{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}});
    ClickCell(0, 1);
    QTest::keyClick(ctrl.get(), Qt::Key_Down);
    // Down from row 0 moves the selection to row 1 alone.
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"b"}));
    QTest::keyClick(ctrl.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(ctrl->FindRow(StateFocused, -1), 2);
    // Ctrl moves the focus mark alone; space would then select it in Qt's own lists.
    QTest::keyClick(ctrl.get(), Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(ctrl.get(), Qt::Key_Space);
    // Neither Space nor Ctrl+Space toggles the focused row here, unlike Qt's default list keys.
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"b", "c"}));
    QTest::keyClick(ctrl.get(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(ctrl->FindRow(StateFocused, -1), 3);
    QTest::keyClick(ctrl.get(), Qt::Key_Home);
    // Home selects only the first row and drops the extended selection.
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"a"}));
}

TEST_F(ReportCtrlTest, RowsAppendedWithRedrawOffReachTheViewInOneBatch)
{
    int inserted = 0;
    QObject::connect(ctrl->model(), &QAbstractItemModel::rowsInserted, ctrl.get(),
                     [&] { ++inserted; });
    // With redraw off the rows are stored but the model does not announce them, so its row count
    // stays 0 while the control already counts 3.
    ctrl->SetRedraw(false);
    AddRows({{"a", ""}, {"b", ""}, {"c", ""}});
    EXPECT_EQ(ctrl->CountRows(StateAll), 3);
    EXPECT_EQ(ctrl->GetCellText(2, 0), QStringLiteral("c"));
    EXPECT_EQ(ctrl->model()->rowCount(), 0);
    // Anything that needs the rows in the view brings them in first.
    EXPECT_TRUE(ctrl->ApplyRowStates(1, StateSelected));
    // Applying a state flushes the held rows into the model in one insertion.
    EXPECT_EQ(ctrl->model()->rowCount(), 3);
    AddRows({{"d", ""}});
    ctrl->SetRedraw(true);
    EXPECT_EQ(ctrl->model()->rowCount(), 4);
    // Two insertions in all: the three flushed rows, then the fourth row held until
    // SetRedraw(true).
    EXPECT_EQ(inserted, 2);
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"b"}));
    // With redrawing on, each row is announced as it comes.
    AddRows({{"e", ""}});
    EXPECT_EQ(ctrl->model()->rowCount(), 5);
}

// ---------------------------------------------------------------------------------------------
// Columns

TEST_F(ReportCtrlTest, HidingAndShowingKeepsTheDisplayOrderRules)
{
    // A hidden column moves to the front of the display order with width 0 and keeps 120 as its
    // saved width.
    EXPECT_TRUE(ctrl->ShowColumn(4, false));
    EXPECT_EQ(ctrl->GetColumnOrder(), (std::vector<int>{4, 0, 1, 2, 3, 5, 6, 7}));
    EXPECT_EQ(ctrl->GetColumnWidth(4), 0);
    EXPECT_EQ(*ctrl->GetColumnState(4), (ColumnState{0, 120, 8}));
    EXPECT_TRUE(ctrl->ShowColumn(6, false));
    // Hidden columns gather at the front, the most recently hidden first.
    EXPECT_EQ(ctrl->GetColumnOrder(), (std::vector<int>{6, 4, 0, 1, 2, 3, 5, 7}));
    EXPECT_TRUE(ctrl->ShowColumn(4, true));
    // A column shown again goes to the end of the order and gets its saved width back.
    EXPECT_EQ(ctrl->GetColumnOrder(), (std::vector<int>{6, 0, 1, 2, 3, 5, 7, 4}));
    EXPECT_EQ(ctrl->GetColumnWidth(4), 120);
    EXPECT_TRUE(ctrl->IsColumnShown(4));
    EXPECT_FALSE(ctrl->IsColumnShown(6));

    // Hiding twice keeps the width it had when first hidden.
    EXPECT_TRUE(ctrl->ShowColumn(6, false));
    // Hiding column 6 while it is already hidden must not overwrite its saved width with 0, so it
    // comes back at 96.
    EXPECT_TRUE(ctrl->ShowColumn(6, true));
    EXPECT_EQ(ctrl->GetColumnWidth(6), 96);

    // Index 8 is past the last column.
    EXPECT_FALSE(ctrl->ShowColumn(8, false));
    EXPECT_FALSE(ctrl->IsColumnShown(-1));
    EXPECT_FALSE(ctrl->GetColumnState(8).has_value());
}

TEST_F(ReportCtrlTest, HiddenColumnsRefuseWidthsAndFittingSkipsThem)
{
    AddRows({{"a rather long file name for fitting.wav", "/music"}});
    ctrl->ShowColumn(5, false);
    // A hidden column refuses a new width, so setting a width can't bring it back.
    EXPECT_FALSE(ctrl->SetColumnWidth(5, 200));
    EXPECT_EQ(ctrl->GetColumnWidth(5), 0);
    EXPECT_TRUE(ctrl->SetColumnWidth(2, 33));
    EXPECT_EQ(ctrl->GetColumnWidth(2), 33);

    ctrl->setFocus();
    // Ctrl with the keypad plus fits every shown column to its content, so column 0 grows past its
    // text while hidden column 5 stays at 0.
    QTest::keyClick(ctrl.get(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(ctrl->GetColumnWidth(5), 0);
    const int nameWidth = ctrl->GetColumnWidth(0);
    EXPECT_GT(nameWidth,
              QFontMetrics(ctrl->font())
                  .horizontalAdvance(QStringLiteral("a rather long file name for fitting.wav")));
    EXPECT_NE(nameWidth, 150);
    // Fitting with the title keeps room for it even over short content.
    EXPECT_TRUE(ctrl->FitColumn(4, true));
    EXPECT_GE(
        ctrl->GetColumnWidth(4),
        QFontMetrics(ctrl->header()->font()).horizontalAdvance(QStringLiteral("Last Modified")));
    // Index 9 is out of range.
    EXPECT_FALSE(ctrl->FitColumn(9, false));
}

TEST_F(ReportCtrlTest, DividerDragsOfHiddenColumnsAreRefusedAndDropsLandAfterThem)
{
    ctrl->ShowColumn(4, false);
    ctrl->ShowColumn(6, false);
    const int nameWidth = ctrl->GetColumnWidth(0);
    // At the left edge the divider belongs to a hidden column: pressing there drags nothing.
    QWidget* header = Header()->viewport();
    // Both hidden columns sit at the front with width 0, so their dividers are at the left edge;
    // the press at x = 1 would grab one of them and is refused, leaving every width as it was.
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(1, 5));
    QTest::mouseMove(header, QPoint(60, 5));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(60, 5));
    EXPECT_EQ(ctrl->GetColumnWidth(4), 0);
    EXPECT_EQ(ctrl->GetColumnWidth(6), 0);
    EXPECT_EQ(ctrl->GetColumnWidth(0), nameWidth);

    // A shown column's divider still drags.
    const int edge = Header()->sectionViewportPosition(0) + nameWidth - 1;
    // The last pixel of column 0 is its divider, and dragging it 40 pixels widens the column by
    // exactly 40.
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(edge, 5));
    QTest::mouseMove(header, QPoint(edge + 40, 5));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(edge + 40, 5));
    EXPECT_EQ(ctrl->GetColumnWidth(0), nameWidth + 40);

    // The user drops column 7 at display position 0: it lands right of the hidden two.
    Header()->moveSection(Header()->visualIndex(7), 0);
    // The drop at position 0 is moved past the hidden columns so they stay at the front.
    EXPECT_EQ(ctrl->GetColumnOrder(), (std::vector<int>{6, 4, 7, 0, 1, 2, 3, 5}));

    // A divider double-click fits the column to its content.
    AddRows({{"x", ""}});
    const int typeEdge = Header()->sectionViewportPosition(2) + ctrl->GetColumnWidth(2) - 1;
    QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(typeEdge, 5));
    // Column 2 holds only empty text, so fitting shrinks it below the 65 it started with.
    EXPECT_LT(ctrl->GetColumnWidth(2), 65);
}

TEST_F(ReportCtrlTest, HeaderMenuListsTheColumnsAndTogglesThem)
{
    QMenu menu;
    ctrl->ShowColumn(4, false);
    ctrl->BuildHeaderMenu(menu);
    std::vector<std::string> items;
    for (QAction* a : menu.actions())
        items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    // The menu lists every column in index order, hidden ones included, with a separator after the
    // first three.
    EXPECT_EQ(items,
              (std::vector<std::string>{"Name", "Path", "Type", "-", "Size(MB)", "Last Modified",
                                        "Duration", "Frequency", "Channel"}));
    const QList<QAction*> actions = menu.actions();
    // Columns 0 and 1 can't be hidden, so their entries are disabled; a check mark means the
    // column is shown, and index 5 is "Last Modified" because the separator takes index 3.
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isEnabled());
    EXPECT_TRUE(actions[2]->isChecked());
    EXPECT_FALSE(actions[5]->isChecked()); // "Last Modified" is hidden

    // A right click on the header opens the menu; unticking "Duration" hides it.
    const QPoint inHeader = Header()->viewport()->mapToGlobal(QPoint(20, 5));
    QContextMenuEvent onHeader(QContextMenuEvent::Mouse, QPoint(20, 5), inHeader);
    // The event is sent straight to the header viewport, where a mouse right click on the header
    // arrives.
    QApplication::sendEvent(Header()->viewport(), &onHeader);
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    QAction* duration = nullptr;
    for (QAction* a : popup->actions())
        if (a->text() == QStringLiteral("Duration"))
            duration = a;
    ASSERT_NE(duration, nullptr);
    // Unticking hides column 5, which moves it to the front of the display order.
    duration->trigger();
    popup->close();
    EXPECT_FALSE(ctrl->IsColumnShown(5));
    EXPECT_EQ(ctrl->GetColumnOrder().front(), 5);

    // Neither a right click on the rows nor a keyboard request opens it.
    AddRows({{"a", ""}});
    const QPoint onRow = CellCenter(0, 0);
    QContextMenuEvent rowClick(QContextMenuEvent::Mouse, onRow,
                               ctrl->viewport()->mapToGlobal(onRow));
    QApplication::sendEvent(ctrl->viewport(), &rowClick);
    // A right click on the rows opens no header menu.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // A keyboard request sent to the header opens nothing; the keyboard reaches the header menu
    // through the list, as the next test shows.
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(20, 5), inHeader);
    QApplication::sendEvent(Header()->viewport(), &keyboard);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The keyboard reaches what the mouse does: the row menu, a column to sort by, the header menu.
TEST_F(ReportCtrlTest, KeyboardOpensTheMenusChoosesAColumnAndSortsByIt)
{
    AddRows({{"b", "2"}, {"a", "3"}, {"c", "1"}});
    auto* header = static_cast<CReportHeader*>(Header());
    std::vector<std::pair<int, QPoint>> rowMenus;
    QObject::connect(ctrl.get(), &CReportCtrl::RowRightClicked,
                     [&](int row, const QPoint& pos) { rowMenus.emplace_back(row, pos); });
    ctrl->setFocus();
    // Key events act only once the list really has focus, which can take a moment after the window
    // is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ctrl->hasFocus(); }, 2000));
    ctrl->setCurrentIndex(ctrl->model()->index(0, 0));
    ctrl->ApplyRowStates(2, StateSelected);
    // A focus section of -1 means the keyboard has not chosen a column yet.
    EXPECT_EQ(header->FocusSection(), -1) << "no frame before the keyboard chose a column";

    // Shift+F10: the owner's row menu, under the current row.
    QTest::keyClick(ctrl.get(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(rowMenus.size(), 1u);
    EXPECT_EQ(rowMenus[0].first, 0);
    // The point arrives in global coordinates; mapped back, it sits on the bottom edge of the
    // current row.
    EXPECT_EQ(ctrl->viewport()->mapFromGlobal(rowMenus[0].second).y(),
              ctrl->visualRect(ctrl->model()->index(0, 0)).bottom());

    // Right chooses the Path column: the selection stays, the header frames the column.
    QTest::keyClick(ctrl.get(), Qt::Key_Right);
    EXPECT_EQ(ctrl->FocusedColumn(), 1);
    // Right and Left move the chosen column without touching the selection.
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(header->FocusSection(), 1);

    // Ctrl+Shift+S sorts by it as a click on its header does; again reverses it.
    QTest::keyClick(ctrl.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Shift+S acts like a header click on the chosen column: primary key ascending first,
    // then flipped.
    EXPECT_EQ(ctrl->GetSortKeys(), (std::vector<ColumnSortInfo>{{1, 1}, {0, 1}}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"1", "2", "3"}));
    QTest::keyClick(ctrl.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ctrl->GetSortKeys(), (std::vector<ColumnSortInfo>{{1, 0}, {0, 1}}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"3", "2", "1"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(sorted, (std::vector<std::pair<int, int>>{{1, 1}, {1, 0}}));

    // A hidden column is passed over both ways, and Left stops at the first shown column.
    ctrl->ShowColumn(2, false);
    // With column 2 hidden, Right goes from 1 to 3, Left goes from 3 to 1 and then to 0, and Left
    // at 0 stays there.
    for (const auto& [key, column] :
         {std::pair{Qt::Key_Right, 3}, {Qt::Key_Left, 1}, {Qt::Key_Left, 0}, {Qt::Key_Left, 0}})
    {
        QTest::keyClick(ctrl.get(), key);
        EXPECT_EQ(ctrl->FocusedColumn(), column);
    }
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"b", "c"}));

    // Ctrl+Shift+F10, or Ctrl with the menu key: the header menu, under the chosen column.
    const auto takeHeaderMenu = [&]()
    {
        // Returns the titles of the open popup without separators and closes it, or an empty list
        // when no popup is open.
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (popup == nullptr)
            return QStringList();
        QStringList titles;
        for (QAction* a : popup->actions())
            if (!a->isSeparator())
                titles << a->text();
        popup->close();
        return titles;
    };
    const QStringList titles{QStringLiteral("Name"),          QStringLiteral("Path"),
                             QStringLiteral("Type"),          QStringLiteral("Size(MB)"),
                             QStringLiteral("Last Modified"), QStringLiteral("Duration"),
                             QStringLiteral("Frequency"),     QStringLiteral("Channel")};
    QTest::keyClick(ctrl.get(), Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(takeHeaderMenu(), titles);
    // The menu key with Ctrl held delivers this event to the list.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint(), Qt::ControlModifier);
    QApplication::sendEvent(ctrl.get(), &menuKey);
    EXPECT_EQ(takeHeaderMenu(), titles);
    EXPECT_TRUE(rowMenus.size() == 1u) << "the header menu keys open no row menu";

    // A click on another column takes the frame away.
    ClickCell(1, 4);
    // A mouse click in another column clears the frame the keyboard put on the header.
    EXPECT_EQ(header->FocusSection(), -1);
}

TEST(ReportCtrlCreate, CreateReportTakesTheParentsAreaAndItsStyle)
{
    QWidget parent;
    parent.resize(500, 300);
    CReportCtrl list;
    // With no rectangle given, the list takes the parent's whole area.
    ASSERT_TRUE(list.CreateReport(&parent, 1003, nullptr,
                                  ReportStyleSmallIcon | ReportStyleNoColumnHeader |
                                      ReportStyleSingleSel | WindowStyleVisible));
    EXPECT_EQ(list.parentWidget(), &parent);
    EXPECT_EQ(list.geometry(), QRect(0, 0, 500, 300));
    EXPECT_EQ(list.GetCtrlId(), 1003);
    // The small-icon bit is dropped from the style.
    EXPECT_EQ(list.GetReportStyle() & ReportStyleSmallIcon, 0u);
    EXPECT_TRUE(list.isHeaderHidden());
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
    // With the header hidden there is nothing to enable, so the call fails.
    EXPECT_FALSE(list.EnableHeaderClicks(true)); // no header to click
    // The return value is the extended style from before the call, which already holds
    // ReportExAlways, and that bit stays set next to any style given.
    EXPECT_EQ(list.SetReportExStyle(ReportExGridLines), ReportExAlways);
    EXPECT_EQ(list.GetReportExStyle(), ReportExGridLines | ReportExAlways);
    list.setParent(nullptr); // the list is not the parent's to delete here

    const QRect rect(10, 20, 200, 100);
    CReportCtrl framed;
    // A given rectangle becomes the geometry, and style 0 keeps the header.
    ASSERT_TRUE(framed.CreateReport(&parent, 1004, &rect, 0));
    EXPECT_EQ(framed.geometry(), rect);
    EXPECT_FALSE(framed.isHeaderHidden());
    EXPECT_TRUE(framed.EnableHeaderClicks(true));
    framed.setParent(nullptr);
}

TEST_F(ReportCtrlTest, TheSortArrowStandsRightOfTheTitle)
{
    ctrl->SetHeaderImageList(MakeSortArrowImages());
    AddRows({{"b", ""}, {"a", ""}});
    // The owner's answer to WM_REPORT_SORTED: the arrow on the sorted column.
    receiver.SetHandler(WM_REPORT_SORTED,
                        [this](WindowMsg& msg) -> LRESULT
                        {
                            // Image 1 for an ascending sort, 2 for a descending one, 0 for every
                            // other column.
                            for (int c = 0; c < 8; ++c)
                                ctrl->SetColumnImage(
                                    c, c == static_cast<int>(msg.wParam) ? (msg.lParam ? 1 : 2) : 0,
                                    false);
                            return 0;
                        });
    ClickHeader(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(ctrl->GetColumnImage(3), 1);
    EXPECT_EQ(ctrl->GetColumnImage(0), 0);
    // An index past the last column reads as -1.
    EXPECT_EQ(ctrl->GetColumnImage(8), -1);

    const QImage header = Header()->grab().toImage();
    const auto arrowColumns = [&](int column)
    {
        std::vector<int> xs;
        const int left = Header()->sectionViewportPosition(column);
        // For each x in the section, records its offset once if any pixel in that pixel column has
        // the arrow's colour, which gives the arrow's horizontal extent.
        for (int x = left; x < left + Header()->sectionSize(column); ++x)
            for (int y = 0; y < header.height(); ++y)
                if (header.pixelColor(x, y) == QColor(96, 104, 120))
                {
                    xs.push_back(x - left);
                    break;
                }
        return xs;
    };
    const std::vector<int> arrow = arrowColumns(3);
    // Column 3 is right-aligned, so the arrow has to start past the section's middle, after the
    // title.
    ASSERT_FALSE(arrow.empty());
    // Right-aligned column: the title first, then the arrow at the right end.
    EXPECT_GT(arrow.front(), Header()->sectionSize(3) / 2);
    EXPECT_TRUE(arrowColumns(0).empty()) << "the empty image draws nothing";
}

// ---------------------------------------------------------------------------------------------
// In-place editing

TEST_F(ReportCtrlTest, SecondClickEditsTheNameWithTheStemSelectedAndEnterCommits)
{
    AddRows({{"first.take.wav", "/a"}, {"second.wav", "/b"}});
    ctrl->EnableCellEditing(true);
    // Editing needs both switches: cell editing on and the column listed as editable.
    ctrl->AddEditableColumn(0);

    ClickCell(0, 0);
    EXPECT_FALSE(ctrl->IsCellEditing()) << "the first click only selects";
    ClickCell(0, 1);
    EXPECT_FALSE(ctrl->IsCellEditing()) << "the path column is not editable";
    // A click on the focused row's editable cell opens the edit; the first click only focused the
    // row.
    ClickCell(0, 0);
    ASSERT_TRUE(ctrl->IsCellEditing());
    QLineEdit* edit = ctrl->GetCellEdit();
    EXPECT_TRUE(edit->isVisible());
    // Only the stem before the last dot is selected, so typing replaces the name and keeps ".wav".
    EXPECT_EQ(edit->selectedText(), QStringLiteral("first.take"));
    EXPECT_EQ(ctrl->GetEditOriginal(), QStringLiteral("first.take.wav"));

    QTest::keyClicks(edit, QStringLiteral("renamed"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(ctrl->IsCellEditing());
    EXPECT_FALSE(edit->isVisible());
    // The handler reads the cell while the message is handled, so the recorded text proves the
    // cell already shows "renamed.wav".
    EXPECT_EQ(ctrl->GetCellText(0, 0), QStringLiteral("renamed.wav"));
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].row, 0);
    EXPECT_EQ(edited[0].column, 0);
    EXPECT_EQ(edited[0].text, "renamed.wav");
    EXPECT_EQ(edited[0].original, "first.take.wav");
}

TEST_F(ReportCtrlTest, EscapeAndUnchangedCommitsSendNothing)
{
    AddRows({{"noext", ""}});
    ctrl->EnableCellEditing(true);
    ctrl->AddEditableColumn(0);
    ASSERT_TRUE(ctrl->BeginCellEdit(0, 0));
    QLineEdit* edit = ctrl->GetCellEdit();
    // With no dot the whole text is selected.
    EXPECT_EQ(edit->selectedText(), QStringLiteral("noext"));
    QTest::keyClicks(edit, QStringLiteral("other"));
    QTest::keyClick(edit, Qt::Key_Escape);
    // Escape discards the typed text and sends no message.
    EXPECT_EQ(ctrl->GetCellText(0, 0), QStringLiteral("noext"));

    ASSERT_TRUE(ctrl->BeginCellEdit(0, 0));
    // Committing unchanged text returns false and sends nothing.
    EXPECT_FALSE(ctrl->FinishCellEdit(true));
    EXPECT_FALSE(ctrl->FinishCellEdit(true)); // nothing open any more
    EXPECT_TRUE(edited.empty());

    // Row 1 does not exist and column 8 is past the last.
    EXPECT_FALSE(ctrl->BeginCellEdit(1, 0));
    EXPECT_FALSE(ctrl->BeginCellEdit(0, 8));
    EXPECT_FALSE(ctrl->AddEditableColumn(0)); // already listed
    EXPECT_FALSE(ctrl->AddEditableColumn(8));
}

TEST_F(ReportCtrlTest, EditKeysWrapRowsAndTabStaysInTheOnlyEditableColumn)
{
    AddRows({{"a", ""}, {"b", ""}, {"c", ""}});
    ctrl->EnableCellEditing(true);
    ctrl->AddEditableColumn(0);
    ASSERT_TRUE(ctrl->BeginCellEdit(0, 0));
    QTest::keyClick(ctrl->GetCellEdit(), Qt::Key_Up);
    // Up from the first row wraps to the last, and the row moved to becomes the only selected row.
    EXPECT_EQ(ctrl->GetEditRow(), 2);
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"c"}));
    QTest::keyClick(ctrl->GetCellEdit(), Qt::Key_Down);
    EXPECT_EQ(ctrl->GetEditRow(), 0);
    QTest::keyClick(ctrl->GetCellEdit(), Qt::Key_Tab);
    // With only one editable column, Tab keeps the edit where it is.
    EXPECT_EQ(ctrl->GetEditRow(), 0);
    EXPECT_EQ(ctrl->GetEditColumn(), 0);
    // Moving on commits the text typed so far.
    QTest::keyClicks(ctrl->GetCellEdit(), QStringLiteral("z"));
    QTest::keyClick(ctrl->GetCellEdit(), Qt::Key_Down);
    // Typing "z" replaced the selected "a", and moving down committed it with one message before
    // the edit opened on row 1.
    EXPECT_EQ(ctrl->GetCellText(0, 0), QStringLiteral("z"));
    EXPECT_EQ(ctrl->GetEditRow(), 1);
    ASSERT_EQ(edited.size(), 1u);

    ctrl->AddEditableColumn(2);
    QTest::keyClick(ctrl->GetCellEdit(), Qt::Key_Tab);
    // Once column 2 is listed, Tab moves right to it and Backtab goes back to column 0.
    EXPECT_EQ(ctrl->GetEditColumn(), 2);
    QTest::keyClick(ctrl->GetCellEdit(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(ctrl->GetEditColumn(), 0);
}

TEST_F(ReportCtrlTest, EditClosesOnScrollAndClicksButNotOnFocusLoss)
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < 60; ++i)
        rows.push_back({"row" + std::to_string(i), ""});
    AddRows(rows);
    ctrl->EnableCellEditing(true);
    ctrl->AddEditableColumn(0);

    // Focus moving away leaves the edit open.
    QLineEdit other;
    other.show();
    ASSERT_TRUE(ctrl->BeginCellEdit(1, 0));
    other.setFocus();
    // Losing focus alone neither commits nor discards.
    EXPECT_TRUE(ctrl->IsCellEditing());

    // The mouse wheel discards.
    QTest::keyClicks(ctrl->GetCellEdit(), QStringLiteral("lost"));
    // One wheel step of -120 over the viewport, sent directly to it.
    QWheelEvent wheel(QPointF(50, 50), ctrl->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(ctrl->viewport(), &wheel);
    EXPECT_FALSE(ctrl->IsCellEditing());
    // The discarded text never reaches the cell.
    EXPECT_EQ(ctrl->GetCellText(1, 0), QStringLiteral("row1"));

    // So does the scroll bar.
    ctrl->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(ctrl->BeginCellEdit(1, 0));
    // A page step through the scroll bar discards as well.
    ctrl->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_FALSE(ctrl->IsCellEditing());

    // A click elsewhere commits, and does not open a new edit at once.
    ctrl->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(ctrl->BeginCellEdit(1, 0));
    ctrl->GetCellEdit()->setText(QStringLiteral("kept"));
    ClickCell(3, 0);
    EXPECT_EQ(ctrl->GetCellText(1, 0), QStringLiteral("kept"));
    EXPECT_FALSE(ctrl->IsCellEditing());
    // The click commits "kept" to row 1 and selects row 3 without opening an edit there.
    EXPECT_EQ(SelectedNames(), (std::vector<std::string>{"row3"}));

    // Removing the edited row discards its edit; cell editing off commits.
    ASSERT_TRUE(ctrl->BeginCellEdit(2, 0));
    ctrl->GetCellEdit()->setText(QStringLiteral("gone"));
    ctrl->RemoveRow(2, false);
    EXPECT_FALSE(ctrl->IsCellEditing());
    // Row 2 was removed with its edit, so the old row 3 now sits at index 2 with its text
    // untouched.
    EXPECT_EQ(ctrl->GetCellText(2, 0), QStringLiteral("row3"));
    ASSERT_TRUE(ctrl->BeginCellEdit(2, 0));
    ctrl->GetCellEdit()->setText(QStringLiteral("done"));
    ctrl->EnableCellEditing(false);
    EXPECT_EQ(ctrl->GetCellText(2, 0), QStringLiteral("done"));
    // Two messages in all, for "kept" and "done"; the discarded edits sent none.
    EXPECT_EQ(edited.size(), 2u);
}

TEST_F(ReportCtrlTest, EditingOffOrAClickOnAnUnfocusedRowOpensNoEdit)
{
    AddRows({{"a", ""}, {"b", ""}});
    ctrl->AddEditableColumn(0);
    ClickCell(0, 0);
    ClickCell(0, 0);
    EXPECT_FALSE(ctrl->IsCellEditing()) << "cell editing is off";
    ctrl->EnableCellEditing(true);
    // Selected but not focused: the click only moves the focus.
    ctrl->ApplyRowStates(1, StateSelected);
    ctrl->ApplyRowStates(0, StateUnfocused);
    // Row 1 is selected but does not hold the focus, so the first click only moves the focus there
    // and the second click opens the edit.
    ClickCell(1, 0);
    EXPECT_FALSE(ctrl->IsCellEditing());
    ClickCell(1, 0);
    EXPECT_TRUE(ctrl->IsCellEditing());
}

// ---------------------------------------------------------------------------------------------
// Hints

int CountHintPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor(106, 106, 255))
                ++n;
    return n;
}

TEST_F(ReportCtrlTest, HintsRotateWithTheTickCountAndOnlyOnAnEmptyList)
{
    uint32_t ticks = 5999;
    // The test owns the tick source, so it sets the hint timing directly instead of waiting.
    ctrl->SetTickSource([&] { return ticks; });
    EXPECT_EQ(ctrl->CurrentHintIndex(), -1) << "hints are off until switched on";
    ctrl->ShowEmptyHints(true);
    EXPECT_EQ(ctrl->CurrentHintIndex(), 0);
    EXPECT_GT(CountHintPixels(ctrl->grab().toImage()), 20);
    ticks = 6000;
    // Each hint stays for 6000 ticks: 5999 is still hint 0, 6000 brings hint 1, and 24000 is back
    // at hint 0.
    EXPECT_EQ(ctrl->CurrentHintIndex(), 1);
    ticks = 24000;
    EXPECT_EQ(ctrl->CurrentHintIndex(), 0);

    AddRows({{"a", ""}});
    // Any row turns the hints off: the index is -1 and nothing is drawn.
    EXPECT_EQ(ctrl->CurrentHintIndex(), -1);
    EXPECT_EQ(CountHintPixels(ctrl->grab().toImage()), 0);
    ctrl->RemoveRows(StateAll);
    ctrl->ShowEmptyHints(false);
    // An empty list with hints switched off draws none.
    EXPECT_EQ(CountHintPixels(ctrl->grab().toImage()), 0);
}

// ---------------------------------------------------------------------------------------------
// Colours on light and dark palettes, read from the rendered pixels

double Contrast(const QColor& a, const QColor& b)
{
    return testing_support::ContrastRatio(a, b);
}

// The highest contrast any pixel of `rect` has against `ground`: what the sharpest stroke of
// a text drawn there reaches.
double BestContrast(const QImage& image, const QRect& rect, const QColor& ground)
{
    double best = 1.0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            best = std::max(best, Contrast(image.pixelColor(x, y), ground));
    return best;
}

QPalette MakePalette(QColor base, QColor text, QColor highlight, QColor highlightedText)
{
    QPalette palette;
    // Both groups are set so the colours stay the same whether or not the window is active.
    for (const auto group : {QPalette::Active, QPalette::Inactive})
    {
        // Window matches Base so areas painted with either role show the same ground.
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::Window, base);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Highlight, highlight);
        palette.setColor(group, QPalette::HighlightedText, highlightedText);
    }
    return palette;
}

TEST_F(ReportCtrlTest, RowsSelectionAndHintReadOnLightAndDarkPalettes)
{
    struct Case
    {
        const char* what;
        bool dark;
        QPalette palette;
    };
    const Case cases[] = {
        {"light", false, MakePalette(Qt::white, Qt::black, QColor(48, 140, 198), Qt::white)},
        {"dark", true, MakePalette(QColor(42, 42, 42), Qt::white, QColor(42, 130, 218), Qt::white)},
        {"dark, grey text", true,
         MakePalette(QColor(30, 30, 30), QColor(200, 200, 200), QColor(70, 70, 160),
                     QColor(200, 200, 200))},
    };
    Entry valid{1.0, 44100, false};
    Entry invalid{0.0, 0, true};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ctrl->setPalette(c.palette);
        const QColor base = c.palette.color(QPalette::Base);
        const QColor text = c.palette.color(QPalette::Text);

        // Rows 0 and 1 valid, row 2 invalid with its type in red, row 3 selected; column 3
        // sorted and tinted. Column 4 stays empty, so its cells show their ground only.
        ctrl->RemoveRows(StateAll);
        AddRows({{"first", ""}, {"second", ""}, {"broken", ""}, {"chosen", ""}});
        for (int r = 0; r < 4; ++r)
            ctrl->SetRowUserData(r, r == 2 ? &invalid : &valid);
        ctrl->SetCellText(2, 2, QStringLiteral("Unknown"));
        ctrl->SetCellTextColor(2, 2, ReportRgb(255, 0, 0));
        ctrl->SetSortKeys({{3, 1}});
        // Shading is applied by hand here, since no sort runs.
        ctrl->ApplyRowShading(true);
        ctrl->ApplyRowStates(3, StateSelected);
        // Lets the view repaint with the new palette and states before the grab.
        QApplication::processEvents();

        const QImage image = ctrl->grab().toImage();
        const auto cell = [&](int r, int col)
        {
            const QRect rect = ctrl->visualRect(ctrl->model()->index(r, col));
            // visualRect is in viewport coordinates; mapping its corner to the control matches the
            // grabbed image.
            return QRect(ctrl->viewport()->mapTo(ctrl.get(), rect.topLeft()), rect.size());
        };
        // Column 4 stays empty, so the centre of its cell shows only the row's ground.
        const auto ground = [&](int r, int col) { return image.pixelColor(cell(r, col).center()); };

        if (!c.dark)
        {
            // Today's colours, exactly.
            EXPECT_EQ(ground(0, 4), QColor(255, 255, 255));
            EXPECT_EQ(ground(0, 3), QColor(241, 242, 247));
            EXPECT_EQ(ground(1, 4), QColor(244, 245, 252));
            EXPECT_EQ(ground(1, 3), QColor(227, 230, 242));
            EXPECT_EQ(ground(2, 4), QColor(255, 225, 241));
            // The selected row takes the palette's highlight colour.
            EXPECT_EQ(ground(3, 4), QColor(48, 140, 198));
        }
        else
        {
            EXPECT_EQ(ground(0, 4), base);
            for (const auto& [r, col] : {std::pair{0, 3}, {1, 4}, {1, 3}, {2, 4}, {2, 3}})
            {
                // On dark palettes each tinted ground must keep text readable at 4.5 while staying
                // below 3 against the base, so the shading stays a tint and never a bright patch.
                EXPECT_GE(Contrast(ground(r, col), text), 4.5) << r << "," << col;
                EXPECT_LT(Contrast(ground(r, col), base), 3.0) << r << "," << col;
            }
            EXPECT_NE(ground(1, 4), ground(0, 4)) << "rows still alternate";
            EXPECT_NE(ground(1, 3), ground(1, 4)) << "the sort column is still tinted";
            const QColor pink = ground(2, 4);
            // Red at least 40 above green keeps the invalid row plainly pink on a dark ground.
            EXPECT_GE(pink.red() - pink.green(), 40) << "the invalid row is plainly marked";
            EXPECT_GE(Contrast(ground(3, 4), c.palette.color(QPalette::HighlightedText)), 4.5)
                << "selected row";
        }
        // Every text reads on its ground: the plain names, the red type, the selected name.
        for (const auto& [r, col] : {std::pair{0, 0}, {1, 0}, {2, 0}, {2, 2}, {3, 0}})
            EXPECT_GE(BestContrast(image, cell(r, col), ground(r, 4)), c.dark ? 4.5 : 3.0)
                << r << "," << col;

        // The empty list's hint: white box and blue text on light, no white glare on dark.
        ctrl->RemoveRows(StateAll);
        // A fixed tick count of 0 shows the first hint.
        ctrl->SetTickSource([] { return 0u; });
        ctrl->ShowEmptyHints(true);
        const QImage hint = ctrl->grab().toImage();
        const QRect area(ctrl->viewport()->mapTo(ctrl.get(), QPoint(0, 0)),
                         ctrl->viewport()->size());
        int white = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                white += hint.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
        if (!c.dark)
        {
            EXPECT_GT(CountHintPixels(hint), 20);
            // On the light palette the hint keeps its white box and blue text.
            EXPECT_GT(white, 1000);
        }
        else
        {
            // On dark palettes not one pure white pixel may appear, and the hint text must still
            // reach 4.5 against the base.
            EXPECT_EQ(white, 0);
            EXPECT_GE(BestContrast(hint, area, base), 4.5);
        }
        // Hints go off again so the next case starts from a plain list.
        ctrl->ShowEmptyHints(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Worker threads

TEST_F(ReportCtrlTest, WorkerThreadCallsRunOnTheUiThreadWhileTheWorkerWaits)
{
    QThread* const uiThread = QThread::currentThread();
    // Counts model signals emitted on any thread other than the UI thread; zero shows that every
    // change the worker asked for ran on the UI thread.
    std::atomic<int> offThreadChanges{0};
    QObject::connect(ctrl->model(), &QAbstractItemModel::dataChanged, ctrl.get(),
                     [&]
                     {
                         if (QThread::currentThread() != uiThread)
                             ++offThreadChanges;
                     });
    QObject::connect(ctrl->model(), &QAbstractItemModel::rowsInserted, ctrl.get(),
                     [&]
                     {
                         if (QThread::currentThread() != uiThread)
                             ++offThreadChanges;
                     });
    std::vector<Entry> entries(40);
    std::atomic<bool> done{false};
    int counted = -1;
    // counted and dataBack are plain variables written by the worker; join() orders those writes
    // before the reads below.
    bool dataBack = true;
    std::thread loader(
        [&]
        {
            for (int i = 0; i < 40; ++i)
            {
                // Rows are appended at the current count and named in reverse (file39 first), so
                // the final ascending sort by name reverses them.
                const int r =
                    ctrl->InsertRow(ctrl->CountRows(StateAll),
                                    QStringLiteral("file%1").arg(39 - i, 2, 10, QChar(u'0')));
                entries[static_cast<std::size_t>(i)].sizeMB = i;
                entries[static_cast<std::size_t>(i)].invalid = i % 10 == 0;
                ctrl->SetRowUserData(r, &entries[static_cast<std::size_t>(i)]);
                ctrl->SetCellNumber(r, 3, i, 2);
                ctrl->SetCellText(r, 1, QStringLiteral("/music"));
                ctrl->SetCellImage(r, 0, 1);
                if (i % 10 == 0)
                    ctrl->SetCellTextColor(r, 2, ReportRgb(255, 0, 0));
                // Each getter must return what the setter just stored, even though both were
                // called from the worker.
                dataBack =
                    dataBack && ctrl->GetRowUserData(r) == &entries[static_cast<std::size_t>(i)];
            }
            counted = ctrl->CountRows(StateAll);
            ctrl->SortRows(0, counted - 1, true);
            done = true;
        });
    // The UI thread keeps serving messages while it waits up to 30 seconds for done, so the calls
    // the worker hands over can run there.
    const bool finished = platform::WaitServingMessages([&] { return done.load(); }, 30000);
    loader.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(offThreadChanges.load(), 0);
    EXPECT_TRUE(dataBack);
    EXPECT_EQ(counted, 40);
    EXPECT_EQ(ctrl->GetCellText(0, 0), QStringLiteral("file00"));
    // Row 0 is file00, written for i = 39, so its size shows as 39.00.
    EXPECT_EQ(ctrl->GetCellText(0, 3), QStringLiteral("39.00"));
    EXPECT_EQ(ctrl->GetCellTextColor(0, 2), ReportDefaultColor);
    // The invalid rows were i = 0, 10, 20 and 30, named file39, file29, file19 and file09; after
    // the sort file09 sits at row 9.
    EXPECT_EQ(ctrl->GetCellTextColor(9, 2), ReportRgb(255, 0, 0)); // entry 30
    EXPECT_EQ(ctrl->GetCellBackColor(9, 0), ReportRgb(255, 225, 241));
    // Row 1 is odd, so column 0, the sort column, gets the deeper tint and column 1 the plain
    // odd-row tint.
    EXPECT_EQ(ctrl->GetCellBackColor(1, 0), ReportRgb(227, 230, 242)); // the sort column
    EXPECT_EQ(ctrl->GetCellBackColor(1, 1), ReportRgb(244, 245, 252));
    QCoreApplication::processEvents();
    // Only the final SortRows posted a notification: column 0, ascending.
    EXPECT_EQ(sorted, (std::vector<std::pair<int, int>>{{0, 1}}));
}

} // namespace
