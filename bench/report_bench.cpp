// Benchmark of the report list control with one set of generated rows: filling 10,000 rows of
// 8 cells through the public API from a worker thread and from the UI thread, sorting 100,000
// rows by a text column and by a value column, Qt's own QStandardItemModel::sort of the same
// rows beside it, and the memory that 100,000 rows take.
//
//   report_bench [rows-to-sort]      (QT_QPA_PLATFORM=offscreen when there is no display)

#include "controls/report_ctrl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The per-row values that the value columns read through each row's data pointer: sizeMB feeds
// column 3, sampleRate column 6, channels column 7.
struct Entry
{
    double sizeMB = 0;
    unsigned sampleRate = 0;
    unsigned channels = 0;
};

// cells[i] and entries[i] describe the same row. Fill hands the control the addresses of entries,
// so entries must not reallocate after filling.
struct Data
{
    std::vector<std::vector<QString>> cells; // per row, 8 texts
    std::vector<Entry> entries;
};

const char* const kTitles[] = {"Name",          "Path",     "Type",      "Size(MB)",
                               "Last Modified", "Duration", "Frequency", "Channel"};

Data Generate(int rows)
{
    static const char* const words[] = {"river", "night", "blue",  "echo",  "summer", "Piano",
                                        "live",  "demo",  "Intro", "final", "take",   "mix"};
    static const unsigned rates[] = {8000, 11025, 22050, 32000, 44100, 48000};
    // A fixed seed gives the same rows on every run, so timings can be compared between runs.
    std::mt19937 random(20240611);
    Data data;
    data.cells.reserve(static_cast<std::size_t>(rows));
    // entries is sized once up front, so the addresses later passed to the control stay valid.
    data.entries.resize(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i)
    {
        Entry& e = data.entries[static_cast<std::size_t>(i)];
        // Gives sizes from 0.000 to 199.999 MB; for example, 123456 becomes 123.456 and is shown
        // as "123.46".
        e.sizeMB = static_cast<double>(random() % 200000) / 1000.0;
        e.sampleRate = rates[random() % 6];
        e.channels = 1 + random() % 2;
        // The first arg call fills %1 and %2 with the two words, and the second fills %3 with the
        // number.
        const QString name = QStringLiteral("%1 %2 %3.wav")
                                 .arg(QString::fromUtf8(words[random() % 12]),
                                      QString::fromUtf8(words[random() % 12]))
                                 .arg(random() % 100000);
        const QString path = QStringLiteral("/home/user/Music/%1/%2")
                                 .arg(QString::fromUtf8(words[random() % 12]))
                                 .arg(random() % 500);
        // Split into minutes and seconds below; for example, 125 gives "00:02:05".
        const auto seconds = static_cast<unsigned>(random() % 4000);
        data.cells.push_back({name, path, QStringLiteral("WAV"), QString::number(e.sizeMB, 'f', 2),
                              QStringLiteral("2024-%1-%2 12:%3")
                                  .arg(1 + random() % 12, 2, 10, QChar(u'0'))
                                  .arg(1 + random() % 28, 2, 10, QChar(u'0'))
                                  .arg(random() % 60, 2, 10, QChar(u'0')),
                              QStringLiteral("00:%1:%2")
                                  .arg(seconds / 60, 2, 10, QChar(u'0'))
                                  .arg(seconds % 60, 2, 10, QChar(u'0')),
                              QString::number(e.sampleRate), QString::number(e.channels)});
    }
    return data;
}

void SetUpColumns(CReportCtrl& ctrl)
{
    const int widths[] = {150, 150, 65, 85, 120, 88, 96, 88};
    // Name and Path are left-aligned, and the other six columns are right-aligned.
    for (int c = 0; c < 8; ++c)
        ctrl.AddColumn(c, QString::fromUtf8(kTitles[c]), c < 2 ? FormatLeft : FormatRight,
                       widths[c]);
    ctrl.SetReportExStyle(ReportExDoubleBuffer | ReportExInfoTip | ReportExHeaderDragDrop);
    // These columns sort by the number that the getter reads from the row's Entry pointer, not by
    // their text.
    ctrl.SetValueColumn(3, [](const void* p) { return static_cast<const Entry*>(p)->sizeMB; });
    ctrl.SetValueColumn(6, [](const void* p)
                        { return static_cast<double>(static_cast<const Entry*>(p)->sampleRate); });
    ctrl.SetValueColumn(7, [](const void* p)
                        { return static_cast<double>(static_cast<const Entry*>(p)->channels); });
    ctrl.resize(1000, 600);
    ctrl.show();
}

// Fills rows the way the file loader does: a row, then its other cells and its entry.
void Fill(CReportCtrl& ctrl, Data& data, int rows)
{
    for (int i = 0; i < rows; ++i)
    {
        const auto& cells = data.cells[static_cast<std::size_t>(i)];
        // Each row is appended at the current count of all rows, and the returned index addresses
        // its other seven cells.
        const int r = ctrl.InsertRow(ctrl.CountRows(StateAll), cells[0],
                                     &data.entries[static_cast<std::size_t>(i)]);
        for (int c = 1; c < 8; ++c)
            ctrl.SetCellText(r, c, cells[static_cast<std::size_t>(c)]);
    }
}

// Returns the VmRSS figure in kB. substr(6) drops "VmRSS:", and stol skips the leading blanks and
// stops before " kB", so "VmRSS:   51234 kB" gives 51234. Returns -1 when no such line can be
// read.
long RssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

double Ms(const QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A non-numeric argument makes atoi return 0, which gives 2 rows. An optional second argument
    // sets the rows to fill. Data is generated for the larger of the two counts, so both the fills
    // and the sorts index valid rows.
    const int sortRows = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100000;
    const int fillRows = argc > 2 ? std::atoi(argv[2]) : 10000;
    Data data = Generate(std::max(sortRows, fillRows));
    std::printf("report_bench: %d rows to fill, %d rows to sort, 8 columns\n", fillRows, sortRows);

    // Filling from a worker thread: every call waits for the UI thread, as the loader does.
    {
        CReportCtrl ctrl;
        SetUpColumns(ctrl);
        QElapsedTimer t;
        t.start();
        std::atomic<bool> done{false};
        std::thread worker(
            [&]
            {
                Fill(ctrl, data, fillRows);
                done = true;
            });
        // The UI thread keeps serving events until the worker sets done, which the worker's
        // waiting calls need in order to move on. The second argument bounds the wait.
        platform::WaitServingMessages([&] { return done.load(); }, 600000);
        // If the wait ended at its bound, join blocks here until Fill returns.
        worker.join();
        // Runs the pending layout and paint work, so that it counts in the timing.
        QApplication::processEvents();
        // The row count shows whether every row arrived through the worker's calls.
        std::printf("fill %d rows from a worker thread:    %9.1f ms  (%d rows)\n", fillRows, Ms(t),
                    ctrl.GetRowCount());
    }
    {
        CReportCtrl ctrl;
        SetUpColumns(ctrl);
        QElapsedTimer t;
        t.start();
        Fill(ctrl, data, fillRows);
        QApplication::processEvents();
        std::printf("fill %d rows from the UI thread:      %9.1f ms\n", fillRows, Ms(t));
    }

    double oursText = 0, oursValue = 0;
    {
        // The RSS growth between before and after covers the control, its rows and anything else
        // allocated in between. It is divided by 1024 to give MB.
        const long before = RssKb();
        CReportCtrl ctrl;
        SetUpColumns(ctrl);
        QElapsedTimer fill;
        fill.start();
        // With redraw off, the fill is timed without a repaint per row. Redraw is turned back on
        // before processEvents, so the one final repaint is included.
        ctrl.SetRedraw(false);
        Fill(ctrl, data, sortRows);
        ctrl.SetRedraw(true);
        QApplication::processEvents();
        std::printf("fill %d rows from the UI thread, redraw off: %6.1f ms\n", sortRows, Ms(fill));
        const long after = RssKb();
        std::printf("memory for %d rows (RSS growth):      %9.1f MB\n", sortRows,
                    static_cast<double>(after - before) / 1024.0);

        QElapsedTimer t;
        // The keys are set before the timer starts, so only SortRows and the repaint it causes are
        // timed. Column 0 is text, and column 3 is a value column.
        ctrl.SetSortKeys({{0, 1}});
        t.start();
        // The range runs from 0 to GetRowCount()-1 inclusive, which is the whole list.
        ctrl.SortRows(0, ctrl.GetRowCount() - 1, true);
        QApplication::processEvents();
        oursText = Ms(t);
        // This sort starts from the order that the text sort left.
        ctrl.SetSortKeys({{3, 1}});
        t.start();
        ctrl.SortRows(0, ctrl.GetRowCount() - 1, true);
        QApplication::processEvents();
        oursValue = Ms(t);
    }

    double qtText = 0, qtValue = 0;
    {
        const long before = RssKb();
        QElapsedTimer build;
        build.start();
        // Never deleted: tearing down 100,000 standard items takes Qt minutes, and the process
        // ends right after the figures are printed.
        auto* standard = new QStandardItemModel(0, 8);
        QStandardItemModel& model = *standard;
        for (int r = 0; r < sortRows; ++r)
        {
            const auto& cells = data.cells[static_cast<std::size_t>(r)];
            QList<QStandardItem*> items;
            for (int c = 0; c < 8; ++c)
            {
                auto* item = new QStandardItem();
                // The value column holds the number itself, so Qt too sorts it by value.
                if (c == 3)
                    item->setData(data.entries[static_cast<std::size_t>(r)].sizeMB,
                                  Qt::DisplayRole);
                else
                    item->setText(cells[static_cast<std::size_t>(c)]);
                items.push_back(item);
            }
            // The model takes ownership of the row's items.
            model.appendRow(items);
        }
        // Never deleted either; like the model, it is left for the process end to reclaim.
        auto* view = new QTreeView;
        view->setModel(&model);
        view->setUniformRowHeights(true);
        view->setRootIsDecorated(false);
        view->resize(1000, 600);
        view->show();
        QApplication::processEvents();
        const long after = RssKb();
        std::printf("build %d rows of QStandardItemModel:  %9.1f ms\n", sortRows, Ms(build));
        std::printf("memory for %d rows, QStandardItemModel:%8.1f MB\n", sortRows,
                    static_cast<double>(after - before) / 1024.0);
        QElapsedTimer t;
        t.start();
        // Column 0 compares the display strings, while column 3 compares the doubles stored there.
        model.sort(0, Qt::AscendingOrder);
        QApplication::processEvents();
        qtText = Ms(t);
        t.start();
        model.sort(3, Qt::AscendingOrder);
        QApplication::processEvents();
        qtValue = Ms(t);
    }

    std::printf("sort %d rows by text:   SortRows %9.1f ms   QStandardItemModel::sort %9.1f ms"
                "   ratio %.2f\n",
                sortRows, oursText, qtText, oursText / qtText);
    std::printf("sort %d rows by value:  SortRows %9.1f ms   QStandardItemModel::sort %9.1f ms"
                "   ratio %.2f\n",
                sortRows, oursValue, qtValue, oursValue / qtValue);
    // _Exit runs no destructors or atexit handlers and does not flush stdio, so stdout is flushed
    // by hand first. It also skips tearing down the model and the view.
    std::fflush(stdout);
    std::_Exit(0);
}
