// The file list commands through the real main window, offscreen: removing rows and the
// panes, renaming in place (refused names, a taken name, a free one), opening a file that is
// gone, converting through the progress window (and with nothing to convert), the commands
// refused during a load, and the settings summary after Options.
#include "app/conv_prog.h"
#include "app/kota_dlg.h"
#include "app/list_commands.h"
#include "app/option_dlg.h"
#include "app/option_dlg_ids.h"
#include "app/status_panes.h"
#include "controls/report_ctrl.h"
#include "platform/dialog_template.h"
#include "platform/message_box.h"
#include "platform/shell_open.h"
#include "platform/window_message.h"
#include "settings/app_settings.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/scoped_services.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

using namespace testing_support;
namespace fs = std::filesystem;

namespace
{

// The shared fixture: the test's own user folders and profile, boxes recorded and answered.
using MainWindowCommandsTest = MainWindowFixture;

TEST_F(MainWindowCommandsTest, RemoveSelectedTakesTheRowsOutOfTheTotalsAndPanes)
{
    WavSpec spec;
    const char* names[] = {"f1.wav", "f2.wav", "f3.wav", "f4.wav", "f5.wav"};
    for (int i = 0; i < 5; ++i)
    {
        spec.seconds = i + 1;
        WriteWav(files / names[i], spec);
    }
    auto dlg = OpenWith({names, names + 5});
    ASSERT_EQ(dlg->List().GetRowCount(), 5);

    // Three of five: what stays is counted from the files themselves.
    Select(*dlg, {0, 2, 4});
    QTest::keyClick(&dlg->List(), Qt::Key_Delete);
    EXPECT_EQ(Names(*dlg), (std::vector<std::string>{"f2.wav", "f4.wav"}));
    const FileListTotals& totals = dlg->Totals();
    EXPECT_EQ(totals.fileCount, 2);
    EXPECT_NEAR(totals.totalSec, 6.0, 1e-6);
    const double mb =
        static_cast<double>(fs::file_size(files / "f2.wav") + fs::file_size(files / "f4.wav")) /
        (1024.0 * 1024.0);
    EXPECT_NEAR(totals.totalMB, mb, 1e-9);
    // 352844 and 705644 bytes: 1.01 MB.
    EXPECT_EQ(Pane(*dlg, 0), QStringLiteral("2 file(s)   1.01 MB   00:00:06"));
    EXPECT_EQ(Pane(*dlg, 1), QStringLiteral("No file selected"));
    EXPECT_EQ(dlg->List().CountRows(StateSelected), 0) << "no other row is selected instead";

    // Nothing selected: nothing goes, the panes are refreshed all the same.
    dlg->StatusBar().SetPaneText(1, QStringLiteral("stale"));
    QTest::keyClick(&dlg->List(), Qt::Key_Delete);
    EXPECT_EQ(dlg->List().GetRowCount(), 2);
    EXPECT_EQ(Pane(*dlg, 1), QStringLiteral("No file selected"));

    // Ctrl+A, then Delete: an empty list reads "No file" whatever the rounding left.
    QTest::keyClick(&dlg->List(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Pane(*dlg, 1), QStringLiteral("2 file(s) selected, 1.01 MB   00:00:06"));
    QTest::keyClick(&dlg->List(), Qt::Key_Delete);
    EXPECT_EQ(dlg->List().GetRowCount(), 0);
    EXPECT_EQ(dlg->Totals().fileCount, 0);
    EXPECT_EQ(Pane(*dlg, 0), QStringLiteral("No file"));
    EXPECT_TRUE(fs::exists(files / "f1.wav")) << "removing a row never touches its file";
}

// F2 on the first selected row, the new name typed, Enter.
void RenameFirstSelected(CKOTADlg& dlg, const QString& name)
{
    QTest::keyClick(&dlg.List(), Qt::Key_F2);
    QLineEdit* edit = dlg.List().GetCellEdit();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(dlg.List().IsCellEditing());
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_FALSE(dlg.List().IsCellEditing());
}

TEST_F(MainWindowCommandsTest, RenameInPlaceNeverReplacesOrMovesAFile)
{
    WavSpec spec;
    WriteWav(files / "a.wav", spec);
    spec.seconds = 2;
    WriteWav(files / "b.wav", spec);
    fs::create_directory(files / "sub");
    const auto aBytes = ReadBytes(files / "a.wav");
    const auto bBytes = ReadBytes(files / "b.wav");
    auto dlg = OpenWith({"a.wav", "b.wav"});
    ASSERT_EQ(Names(*dlg), (std::vector<std::string>{"a.wav", "b.wav"}));

    // A taken name, and names that are not a name of this folder.
    for (const char* refused : {"b.wav", "sub/c.wav", ".."})
    {
        SCOPED_TRACE(refused);
        boxes.clear();
        Select(*dlg, {0});
        RenameFirstSelected(*dlg, QString::fromUtf8(refused));
        EXPECT_EQ(boxes, std::vector<std::string>{"Fail to Rename File!"});
        EXPECT_EQ(dlg->List().GetCellText(0, ColName).toStdString(), "a.wav");
        EXPECT_EQ(ReadBytes(files / "a.wav"), aBytes);
        EXPECT_EQ(ReadBytes(files / "b.wav"), bBytes);
        EXPECT_FALSE(fs::exists(files / "sub/c.wav"));
    }

    // Once b.wav is gone its name is free: the file takes it and the row shows it.
    fs::remove(files / "b.wav");
    boxes.clear();
    Select(*dlg, {0});
    RenameFirstSelected(*dlg, QStringLiteral("b.wav"));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(dlg->List().GetCellText(0, ColName).toStdString(), "b.wav");
    EXPECT_FALSE(fs::exists(files / "a.wav"));
    EXPECT_EQ(ReadBytes(files / "b.wav"), aBytes);
}

TEST_F(MainWindowCommandsTest, OpenOnAFileThatIsGoneAsksToRemoveItsRow)
{
    WavSpec spec;
    WriteWav(files / "x.wav", spec);
    WriteWav(files / "y.wav", spec);
    auto dlg = OpenWith({"x.wav", "y.wav"});
    fs::remove(files / "y.wav");
    QAction* open = nullptr;
    for (QAction* action : dlg->ContextMenu().actions())
        if (action->text() == QStringLiteral("Open"))
            open = action;
    ASSERT_NE(open, nullptr);

    struct Case
    {
        int answer;
        std::vector<std::string> rows;
        const char* totals; // one second and 176444 bytes a file
    };
    for (const Case& c :
         {Case{platform::IdNo, {"x.wav", "y.wav"}, "2 file(s)   0.34 MB   00:00:02"},
          Case{platform::IdYes, {"x.wav"}, "1 file(s)   0.17 MB   00:00:01"}})
    {
        SCOPED_TRACE(c.answer);
        boxes.clear();
        answer = c.answer;
        Select(*dlg, {1});
        open->trigger();
        EXPECT_EQ(boxes, std::vector<std::string>{"File NOT Found!  Remove It from the List?"});
        EXPECT_EQ(Names(*dlg), c.rows);
        EXPECT_EQ(dlg->Totals().fileCount, static_cast<int>(c.rows.size()));
        EXPECT_EQ(Pane(*dlg, 0), QString::fromUtf8(c.totals));
    }
}

// Does what the user does (`act`) and, once a progress window runs, waits for its finish
// state and presses Finish. Returns the run's tasks as the window got them (none when no
// window came).
std::vector<CConversionTask> ConvertThroughTheWindow(CKOTADlg& dlg,
                                                     const std::function<void()>& act)
{
    std::vector<CConversionTask> tasks;
    bool finished = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout,
                     [&]()
                     {
                         auto* w = qobject_cast<CConvProg*>(QApplication::activeModalWidget());
                         if (!w)
                             return;
                         if (tasks.empty())
                             tasks = w->Run().Tasks();
                         if (clock.elapsed() > 60000)
                         {
                             w->Run().Cancel();
                             w->done(-1);
                         }
                         else if (w->CurrentState() == CConvProg::State::Finished)
                         {
                             finished = true;
                             QTest::mouseClick(qobject_cast<QPushButton*>(
                                                   platform::GetDlgItem(*w, platform::IdCancel)),
                                               Qt::LeftButton);
                         }
                     });
    poll.start();
    // A modal window that closed leaves the main window to be activated again.
    dlg.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
    act();
    EXPECT_EQ(finished, !tasks.empty());
    return tasks;
}

// The same, for keys pressed on the list.
std::vector<CConversionTask> ConvertThroughTheWindow(CKOTADlg& dlg, QKeySequence keys)
{
    return ConvertThroughTheWindow(dlg, [&]() { QTest::keySequence(&dlg.List(), keys); });
}

TEST_F(MainWindowCommandsTest, ConvertRunsTheValidRowsInListOrderUnderTheirNewNames)
{
    WavSpec spec;
    WriteWav(files / "a.wav", spec);
    std::ofstream(files / "c.wav") << "plain text";
    spec.rate = 22050;
    spec.channels = 1;
    WriteWav(files / "d.wav", spec);
    auto dlg = OpenWith({"a.wav", "c.wav", "d.wav"});
    const std::string out = files / "out/";
    AppSettings.DesDir = out;

    // A row renamed to b.mp3 is still a WAV file: it converts, to b.mp3.
    Select(*dlg, {0});
    RenameFirstSelected(*dlg, QStringLiteral("b.mp3"));
    ASSERT_TRUE(fs::exists(files / "b.mp3"));

    const auto sources = [](const std::vector<CConversionTask>& tasks)
    {
        std::vector<std::string> paths;
        for (const CConversionTask& task : tasks)
            paths.push_back(task.source + " -> " + task.destination);
        return paths;
    };
    EXPECT_EQ(sources(ConvertThroughTheWindow(*dlg, QKeySequence(Qt::Key_F3))),
              (std::vector<std::string>{files / "b.mp3 -> " + out + "b.mp3",
                                        files / "d.wav -> " + out + "d.mp3"}));
    EXPECT_GT(fs::file_size(out + "b.mp3"), 0u);
    EXPECT_GT(fs::file_size(out + "d.mp3"), 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);

    // Only the selected row, and the invalid one alone gives no run.
    Select(*dlg, {2});
    EXPECT_EQ(ConvertThroughTheWindow(*dlg, QKeySequence(Qt::SHIFT | Qt::Key_F3)).size(), 1u);
    Select(*dlg, {1});
    EXPECT_TRUE(ConvertThroughTheWindow(*dlg, QKeySequence(Qt::SHIFT | Qt::Key_F3)).empty());
    EXPECT_EQ(dlg->List().GetRowCount(), 3);
}

// The names a folder may hold: each row keeps its file's bytes, so Convert, Open and Rename
// reach the file whatever its shown text (a name that is not UTF-8 shows decoded and lossy).
TEST_F(MainWindowCommandsTest, EveryCommandReachesFilesWhoseNamesAreNotUtf8)
{
    const std::vector<std::string> names = {
        "plain.wav",       // ASCII
        "caf\xc3\xa9.wav", // UTF-8
        "caf\xe9.wav",     // Latin-1
        "\xff\xfe.wav",    // bytes that are no text at all
        "back\\slash.wav", // an ordinary name character here
        "new\nline.wav",
    };
    WavSpec spec;
    spec.seconds = 0.5;
    for (const std::string& name : names)
        WriteWav(files / name, spec);
    const auto content = ReadBytes(files / names[0]);
    auto dlg = OpenWith(names);
    ASSERT_EQ(dlg->List().GetRowCount(), static_cast<int>(names.size()));
    // The row of each name, by the bytes its entry keeps.
    const auto rowOf = [&](const std::string& path)
    {
        for (int r = 0; r < dlg->List().GetRowCount(); ++r)
            if (static_cast<const AudioFileEntry*>(dlg->List().GetRowUserData(r))->path == path)
                return r;
        return -1;
    };
    for (const std::string& name : names)
    {
        const int row = rowOf(files / name);
        ASSERT_GE(row, 0) << name;
        EXPECT_EQ(dlg->List().GetCellText(row, ColType), QStringLiteral("WAV")) << name;
    }

    // Convert: every file is read, and its MP3 is named from the source's own bytes.
    const std::string out = files / "out/";
    AppSettings.DesDir = out;
    std::vector<std::string> expected;
    for (const std::string& name : names)
        expected.push_back(files / name + " -> " + out + name.substr(0, name.size() - 4) + ".mp3");
    const auto ran = [](const std::vector<CConversionTask>& tasks)
    {
        std::vector<std::string> paths;
        for (const CConversionTask& task : tasks)
            paths.push_back(task.source + " -> " + task.destination);
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ran(ConvertThroughTheWindow(*dlg, QKeySequence(Qt::Key_F3))), expected);
    for (const std::string& name : names)
        EXPECT_TRUE(Decode(out + name.substr(0, name.size() - 4) + ".mp3").ok) << name;
    EXPECT_TRUE(boxes.empty());

    // Open: the desktop gets an address of the file's bytes; nobody asks "File NOT Found!".
    std::vector<QString> opened;
    platform::DesktopServices desktop;
    desktop.shellOpen = [&](const QString& target)
    {
        opened.push_back(target);
        return platform::ShellOpenOk;
    };
    std::optional<ScopedDesktopServices> installed(std::in_place, desktop);
    QAction* open = nullptr;
    for (QAction* action : dlg->ContextMenu().actions())
        if (action->text() == QStringLiteral("Open"))
            open = action;
    ASSERT_NE(open, nullptr);
    for (const std::string& name : names)
    {
        opened.clear();
        Select(*dlg, {rowOf(files / name)});
        open->trigger();
        ASSERT_EQ(opened.size(), 1u) << name;
        EXPECT_EQ(platform::LocalPathBytes(platform::TargetUrl(opened[0])), files / name);
    }
    installed.reset();
    EXPECT_TRUE(boxes.empty());

    // Rename: the file with those bytes takes the typed name, and the commands follow it.
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        const std::string renamed = "renamed " + std::to_string(i) + ".wav";
        Select(*dlg, {rowOf(files / names[i])});
        RenameFirstSelected(*dlg, QString::fromStdString(renamed));
        EXPECT_FALSE(fs::exists(files / names[i])) << names[i];
        EXPECT_EQ(ReadBytes(files / renamed), content) << names[i];
        EXPECT_GE(rowOf(files / renamed), 0) << names[i];
    }
    EXPECT_TRUE(boxes.empty());
    const auto again = ConvertThroughTheWindow(*dlg, QKeySequence(Qt::Key_F3));
    ASSERT_EQ(again.size(), names.size());
    for (const CConversionTask& task : again)
        EXPECT_EQ(task.source.substr(0, files.Path().size() + 9), files / "renamed ");
}

// A double click converts the row it lands on (it selects that row first), and only it.
TEST_F(MainWindowCommandsTest, DoubleClickConvertsTheClickedRow)
{
    WavSpec spec;
    spec.seconds = 0.5;
    for (const char* name : {"x.wav", "y.wav", "z.wav"})
        WriteWav(files / name, spec);
    auto dlg = OpenWith({"x.wav", "y.wav", "z.wav"});
    const std::string out = files / "out/";
    AppSettings.DesDir = out;
    Select(*dlg, {0});

    CReportCtrl& list = dlg->List();
    // On the Path cell, which is not edited in place.
    const QPoint onZ = list.visualRect(list.model()->index(2, ColPath)).center();
    const auto tasks = ConvertThroughTheWindow(
        *dlg, [&]() { QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, onZ); });
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].source, files / "z.wav");
    EXPECT_EQ(tasks[0].destination, out + "z.mp3");
    EXPECT_GT(fs::file_size(out + "z.mp3"), 0u);
    EXPECT_FALSE(fs::exists(out + "x.mp3"));
}

TEST_F(MainWindowCommandsTest, ConvertSelectedWithNothingSelectedDoesNothing)
{
    WavSpec spec;
    WriteWav(files / "x.wav", spec);
    WriteWav(files / "y.wav", spec);
    auto dlg = OpenWith({"x.wav", "y.wav"});
    AppSettings.DesDir = files / "out/";
    Select(*dlg, {});
    const auto before = QApplication::topLevelWidgets().size();

    QTest::keyClick(&dlg->List(), Qt::Key_F3, Qt::ShiftModifier);
    QTest::mouseDClick(dlg->List().viewport(), Qt::LeftButton, {}, QPoint(5, 200));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before) << "no window was made";
    EXPECT_FALSE(fs::exists(files / "out")) << "not even the output folder";
    EXPECT_EQ(dlg->List().GetRowCount(), 2);
}

TEST_F(MainWindowCommandsTest, CommandsThatChangeTheListWaitForALoadToEnd)
{
    WavSpec spec;
    for (const char* name : {"x.wav", "y.wav", "z.wav"})
        WriteWav(files / name, spec);
    std::ofstream(files / "a_refused.wav") << "plain text";
    auto dlg = OpenWith({"x.wav", "y.wav"});
    AppSettings.DesDir = files / "out/";

    // The refused file's box holds the second load: the commands come meanwhile.
    bool editing = true;
    onBox = [&](const std::string&)
    {
        editing = platform::CallOnThreadOf(
            dlg.get(),
            [&]()
            {
                EXPECT_TRUE(dlg->IsLoading());
                dlg->List().ApplyStatesToRows(StateAll, StateSelected);
                dlg->List().setCurrentIndex(dlg->List().model()->index(0, ColPath));
                QTest::keyClick(&dlg->List(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
                QTest::keyClick(&dlg->List(), Qt::Key_Delete);
                QTest::keyClick(&dlg->List(), Qt::Key_F2);
                QTest::keyClick(&dlg->List(), Qt::Key_F3);
                return dlg->List().IsCellEditing();
            });
    };
    LoadRequest request{{files / "a_refused.wav", files / "z.wav"}, LoadSource::Picked};
    dlg->StartLoad(std::move(request));
    ASSERT_TRUE(WaitLoaded(*dlg));

    EXPECT_FALSE(editing);
    EXPECT_EQ(dlg->List().GetSortKeys(), (std::vector<ColumnSortInfo>{{0, 1}}))
        << "the sort key waits too";
    EXPECT_EQ(Names(*dlg), (std::vector<std::string>{"a_refused.wav", "x.wav", "y.wav", "z.wav"}))
        << "nothing removed, and the load was not stopped";
    EXPECT_EQ(dlg->Totals().fileCount, 4);
    EXPECT_FALSE(fs::exists(files / "out")) << "no run was planned";
}

TEST_F(MainWindowCommandsTest, OptionsRefreshesTheSettingsSummary)
{
    auto dlg = OpenWith({});
    // Ctrl+O on the active window; `drive` runs inside the dialog's modal loop.
    const auto runOptions = [&](const std::function<void(COption&)>& drive)
    {
        bool driven = false;
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        // A timer of this scope: should the dialog never open, it cannot fire later.
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout,
                         [&]()
                         {
                             auto* options =
                                 qobject_cast<COption*>(QApplication::activeModalWidget());
                             ASSERT_NE(options, nullptr);
                             QTimer::singleShot(5000, options, &QDialog::reject);
                             drive(*options);
                             driven = true;
                         });
        timer.start(0);
        QTest::keyClick(dlg.get(), Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(driven);
    };
    const auto press = [](COption& options, int id)
    {
        QTest::mouseClick(qobject_cast<QPushButton*>(platform::GetDlgItem(options, id)),
                          Qt::LeftButton);
    };

    // OK with 320 kbps.
    runOptions(
        [&](COption& options)
        {
            qobject_cast<QComboBox*>(platform::GetDlgItem(options, app::IDC_OPT_BIT_RATE))
                ->setCurrentIndex(16);
            press(options, platform::IdOk);
        });
    EXPECT_EQ(AppSettings.LameBits, 16);
    EXPECT_EQ(Pane(*dlg, 2), QString::fromStdString(AppSettings.SettingsSummaryText()));
    EXPECT_TRUE(Pane(*dlg, 2).contains(QStringLiteral("320 kbps")));

    // Reset, then Cancel: the defaults stand and the summary shows them.
    answer = platform::IdYes;
    runOptions(
        [&](COption& options)
        {
            press(options, app::IDC_OPT_RESET);
            press(options, platform::IdCancel);
        });
    EXPECT_EQ(boxes, std::vector<std::string>{"Reset ALL Options, Are You Sure?"});
    EXPECT_NE(AppSettings.LameBits, 16);
    EXPECT_EQ(Pane(*dlg, 2), QString::fromStdString(AppSettings.SettingsSummaryText()));
    EXPECT_FALSE(Pane(*dlg, 2).contains(QStringLiteral("320 kbps")));
}

} // namespace
