// Renders the report list control into PNG files, to look at it as a user would: rows with
// their shading and colours and the sort arrow, a hidden column, the open edit box, the
// header menu, and the empty list with its hint. Wired the way the main window wires it:
// the sort arrows follow WM_REPORT_SORTED.
//
//   report_shots <output folder> [--stay] [--dark]   (QT_QPA_PLATFORM=offscreen when there
//                       is no display; --stay keeps the window open after; --dark draws on a
//                       dark palette, as a dark desktop theme gives one)

#include "controls/report_ctrl.h"
#include "controls/report_images.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QTest>

#include <cstdio>

namespace
{

// The data behind each row, handed to the control as a pointer; the value-column and invalid-row
// hooks cast it back to Entry.
struct Entry
{
    double sizeMB;
    unsigned sampleRate;
    unsigned channels;
    bool invalid;
};

// Titles and widths go by the same index, eight of each, as the column loop in main expects.
const char* const kTitles[] = {"Name",          "Path",     "Type",      "Size(MB)",
                               "Last Modified", "Duration", "Frequency", "Channel"};
const int kWidths[] = {150, 150, 65, 85, 120, 88, 96, 88};

struct Row
{
    const char* name;
    const char* path;
    const char* modified;
    const char* duration;
    Entry entry;
};

// Two rows are invalid, with zero rate and channels: they show an Unknown type in red and blank
// Frequency and Channel cells. The array is global, so each Entry pointer given to the control
// stays valid while the control lives.
Row g_aRows[] = {
    {"Morning Rain.wav",
     "/home/ana/Music/field",
     "2024-03-02 08:14",
     "00:04:31",
     {45.61, 44100, 2, false}},
    {"interview-part2.wav",
     "/home/ana/Recordings",
     "2024-05-19 17:40",
     "00:21:03",
     {57.81, 24000, 1, false}},
    {"Drum Loop 120.wav",
     "/home/ana/Music/loops",
     "2023-11-28 22:05",
     "00:00:16",
     {2.75, 44100, 2, false}},
    {"broken header.wav",
     "/home/ana/Downloads",
     "2024-06-01 09:00",
     "00:00:00",
     {0.01, 0, 0, true}},
    {"Choir - Evensong.wav",
     "/home/ana/Music/live",
     "2022-12-24 19:30",
     "00:07:48",
     {78.77, 44100, 2, false}},
    {"bird call.wav",
     "/home/ana/Music/field",
     "2024-04-11 05:52",
     "00:01:09",
     {5.81, 22050, 1, false}},
    {"Piano Sketch 3.wav",
     "/home/ana/Music/sketches",
     "2024-01-07 23:11",
     "00:02:44",
     {27.59, 44100, 2, false}},
    {"voice memo.wav",
     "/home/ana/Recordings",
     "2024-06-03 12:31",
     "00:00:52",
     {0.79, 8000, 1, false}},
    {"truncated take.wav",
     "/home/ana/Downloads",
     "2024-02-15 14:20",
     "00:00:00",
     {0.00, 0, 0, true}},
    {"Bass DI.wav",
     "/home/ana/Music/sessions",
     "2023-09-30 16:02",
     "00:03:58",
     {40.06, 44100, 2, false}},
};

// A failed save is only printed with its path; the remaining shots are still taken.
void Save(const QPixmap& pixmap, const QString& folder, const char* name)
{
    const QString path = folder + QStringLiteral("/") + QString::fromUtf8(name);
    std::printf("%s %s\n", pixmap.save(path) ? "wrote" : "FAILED", qPrintable(path));
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is picked when QApplication is built, so offscreen has to be set first, and
    // only when the caller set none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool bStay = false;
    // argv[1] is always the output folder, so the flags are read from the second argument on.
    for (int i = 2; i < argc; ++i)
    {
        if (qstrcmp(argv[i], "--stay") == 0)
            bStay = true;
        else if (qstrcmp(argv[i], "--dark") == 0)
        {
            // Fusion draws with the application palette, so the dark colours set below take
            // effect.
            QApplication::setStyle(QStringLiteral("Fusion"));
            QPalette dark;
            dark.setColor(QPalette::Window, QColor(53, 53, 53));
            dark.setColor(QPalette::WindowText, Qt::white);
            dark.setColor(QPalette::Base, QColor(42, 42, 42));
            dark.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
            dark.setColor(QPalette::Text, Qt::white);
            dark.setColor(QPalette::Button, QColor(53, 53, 53));
            dark.setColor(QPalette::ButtonText, Qt::white);
            dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
            dark.setColor(QPalette::HighlightedText, Qt::white);
            dark.setColor(QPalette::ToolTipBase, QColor(53, 53, 53));
            dark.setColor(QPalette::ToolTipText, Qt::white);
            QApplication::setPalette(dark);
        }
    }
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

    CReportCtrl ctrl;
    ctrl.resize(960, 330);
    ctrl.SetReportExStyle(ReportExDoubleBuffer | ReportExInfoTip | ReportExHeaderDragDrop);
    ctrl.ApplyExplorerLook();
    // Name and Path are left aligned, the other six columns right aligned.
    for (int c = 0; c < 8; ++c)
        ctrl.AddColumn(c, QString::fromUtf8(kTitles[c]), c < 2 ? FormatLeft : FormatRight,
                       kWidths[c]);
    ctrl.SetSmallImageList({QApplication::style()->standardIcon(QStyle::SP_FileIcon)});
    ctrl.SetHeaderImageList(MakeSortArrowImages());
    ctrl.EnableHeaderClicks(true);
    // Size(MB) takes its value from the sizeMB of the Entry pointer each row was inserted with.
    ctrl.SetValueColumn(3, [](const void* p) { return static_cast<const Entry*>(p)->sizeMB; });
    ctrl.SetInvalidRowHook([](const void* p) { return static_cast<const Entry*>(p)->invalid; });
    ctrl.EnableCellEditing(true);
    ctrl.AddEditableColumn(0);
    ctrl.ShowEmptyHints(true);

    // The owner's part: the arrow of the sorted column, empty images elsewhere.
    platform::CMessageReceiver owner;
    // The control reports a sort here. wParam is the sorted column, and lParam picks image 1 or 2
    // for it; every other column gets image 0. A click on Size(MB) gives column 3 its arrow and
    // clears the one on Name.
    owner.SetHandler(WM_REPORT_SORTED,
                     [&](platform::WindowMsg& msg) -> platform::LRESULT
                     {
                         for (int c = 0; c < ctrl.GetColumnCount(); ++c)
                             ctrl.SetColumnImage(
                                 c, c == static_cast<int>(msg.wParam) ? (msg.lParam ? 1 : 2) : 0,
                                 false);
                         return 0;
                     });
    ctrl.SetNotifyWindow(&owner);
    ctrl.SetSortKeys({{0, 1}});
    ctrl.show();
    // Grabbing needs a shown window. If it is never exposed, this is only reported and the shots
    // are still attempted.
    if (!QTest::qWaitForWindowExposed(&ctrl))
        std::printf("the window was not exposed\n");

    // A fixed tick makes anything the control times from its tick source come out the same in each
    // run; --stay clears it again before handing the window to the user.
    ctrl.SetTickSource([] { return 6000u; });
    // Taken before any row is inserted, so the list is empty and its hint shows.
    Save(ctrl.grab(), folder, "report_empty_hint.png");

    for (Row& row : g_aRows)
    {
        // Each row goes at the end, and r is its index for the cell calls that follow. The Entry
        // pointer becomes the row's data for the hooks set above.
        const int r = ctrl.InsertRow(ctrl.GetRowCount(), QString::fromUtf8(row.name), &row.entry);
        ctrl.SetCellImage(r, 0, 0);
        ctrl.SetCellText(r, 1, QString::fromUtf8(row.path));
        ctrl.SetCellText(r, 2,
                         row.entry.invalid ? QStringLiteral("Unknown") : QStringLiteral("WAV"));
        if (row.entry.invalid)
            ctrl.SetCellTextColor(r, 2, ReportRgb(255, 0, 0));
        // Shown with two decimals, e.g. 2.75 for the drum loop.
        ctrl.SetCellNumber(r, 3, row.entry.sizeMB, 2);
        ctrl.SetCellText(r, 4, QString::fromUtf8(row.modified));
        ctrl.SetCellText(r, 5, QString::fromUtf8(row.duration));
        ctrl.SetCellText(r, 6,
                         row.entry.invalid ? QString() : QString::number(row.entry.sampleRate));
        ctrl.SetCellText(r, 7, row.entry.invalid ? QString() : QString::number(row.entry.channels));
    }
    // Sorts the whole range, first row to last, before the header clicks.
    ctrl.SortRows(0, ctrl.GetRowCount() - 1, true);
    QApplication::processEvents();
    // Click Size(MB) as a user would: it becomes the primary key, tinted, with its arrow.
    const int sizeX = ctrl.header()->sectionViewportPosition(3) + 20;
    // The click lands 20 pixels into the Size(MB) section and 5 down inside the header, so it hits
    // that section wherever the columns were laid out.
    QTest::mouseClick(ctrl.header()->viewport(), Qt::LeftButton, {}, QPoint(sizeX, 5));
    QApplication::processEvents();
    // Row indexes here count positions after the sort, not the order of g_aRows.
    ctrl.ApplyRowStates(2, StateSelected);
    ctrl.ApplyRowStates(5, StateSelected | StateFocused);
    ctrl.setFocus();
    QApplication::processEvents();
    Save(ctrl.grab(), folder, "report_rows.png");

    // Click the Size(MB) header again: descending, the arrow turns.
    QTest::mouseClick(ctrl.header()->viewport(), Qt::LeftButton, {}, QPoint(sizeX, 5));
    QApplication::processEvents();
    Save(ctrl.grab(), folder, "report_rows_descending.png");

    // Hides Last Modified, column 4, for the hidden-column shot.
    ctrl.ShowColumn(4, false);
    QApplication::processEvents();
    Save(ctrl.grab(), folder, "report_hidden_column.png");

    // The edit box: a second click on the selected, focused row's name.
    const QPoint name = ctrl.visualRect(ctrl.model()->index(5, 0)).center();
    // Row 5 was made selected and focused above, so these clicks fall on the focused row's name
    // cell.
    QTest::mouseClick(ctrl.viewport(), Qt::LeftButton, {}, name);
    QTest::mouseClick(ctrl.viewport(), Qt::LeftButton, {}, name);
    QApplication::processEvents();
    Save(ctrl.grab(), folder, "report_edit.png");
    // The edit box is closed before the menu shot so it does not show there.
    ctrl.FinishCellEdit(false);

    // The header menu, drawn over the list where it opens.
    QMenu menu;
    ctrl.BuildHeaderMenu(menu);
    // The menu opens as its own window, which the control's grab leaves out, so it is painted onto
    // the grab at the same point.
    menu.popup(ctrl.mapToGlobal(QPoint(330, 12)));
    QApplication::processEvents();
    QPixmap composed = ctrl.grab();
    {
        // The painter is scoped so it ends before the pixmap is saved.
        QPainter painter(&composed);
        painter.drawPixmap(QPoint(330, 12), menu.grab());
    }
    menu.close();
    Save(composed, folder, "report_header_menu.png");
    // --stay clears the fixed tick and runs the event loop, leaving the window to the user;
    // otherwise the program ends after the shots.
    if (bStay)
    {
        ctrl.SetTickSource({});
        ctrl.setWindowTitle(QStringLiteral("Report list"));
        return QApplication::exec();
    }
    return 0;
}
