// The real main window, offscreen: first start, loads through the loader API (valid,
// invalid, a dropped folder), Cancel in the busy dialog, a second load during a load, panes,
// captions, header sort arrows and the close sequence.
#include "app/about_dlg.h"
#include "app/about_dlg_ids.h"
#include "app/home_page.h"
#include "app/kota_dlg.h"
#include "app/kota_dlg_ids.h"
#include "app/processing_dlg.h"
#include "app/processing_dlg_ids.h"
#include "app/status_panes.h"
#include "controls/hyper_link.h"
#include "controls/report_ctrl.h"
#include "platform/dialog_template.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/widget_message_box.h"
#include "platform/window_message.h"
#include "settings/app_settings.h"
#include "settings/settings_store.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/wait.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>

using namespace testing_support;

namespace
{

// The shared fixture: the test's own user folders and profile, boxes recorded.
using MainWindowTest = MainWindowFixture;

// A first start, with an empty profile: each test below is one thing the user finds.
TEST_F(MainWindowTest, FirstStartOpensMaximisedUnderTheProgramsName)
{
    auto dlg = Open();
    EXPECT_TRUE(dlg->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Sonoria"));
    EXPECT_FALSE(dlg->windowIcon().isNull());
}

TEST_F(MainWindowTest, FirstStartShowsEightColumnsInProportionSortedByName)
{
    auto dlg = Open();
    const char* titles[] = {"Name",          "Path",     "Type",      "Size(MB)",
                            "Last Modified", "Duration", "Frequency", "Channel"};
    ASSERT_EQ(dlg->List().GetColumnCount(), 8);
    for (int c = 0; c < 8; ++c)
    {
        EXPECT_EQ(dlg->List().GetColumnTitle(c), QString::fromUtf8(titles[c]));
        EXPECT_TRUE(dlg->List().IsColumnShown(c));
    }
    // The widths keep their proportions (made for one font, scaled to the list's).
    const int widths[] = {150, 150, 65, 85, 120, 88, 96, 88};
    for (int c = 1; c < 8; ++c)
        EXPECT_NEAR(double(dlg->List().GetColumnWidth(c)) / dlg->List().GetColumnWidth(0),
                    widths[c] / 150.0, 0.02)
            << c;
    EXPECT_EQ(dlg->List().GetSortKeys(), (std::vector<ColumnSortInfo>{{0, 1}}));
}

TEST_F(MainWindowTest, FirstStartPanesAreEmptyButTheSettingsSummary)
{
    auto dlg = Open();
    const QString summary =
        QStringLiteral("  MP3:  CBR 128 kbps; Automatic Frequency; Automatic Channel;");
    EXPECT_EQ(dlg->StatusBar().PaneText(0), QString());
    EXPECT_EQ(dlg->StatusBar().PaneText(1), QString());
    EXPECT_EQ(dlg->StatusBar().PaneText(2), summary);
    EXPECT_EQ(dlg->StatusBar().PaneTip(2), summary);
}

TEST_F(MainWindowTest, FirstStartToolbarHasFiveCommandsInOrderWithTipsAndIcons)
{
    auto dlg = Open();
    const QList<QAction*> actions = dlg->ToolBar().actions();
    const int ids[] = {app::ID_ADD_FILES, app::ID_CONVERT_ALL, app::ID_OPTIONS,
                       app::ID_DOWNLOAD_LINK, app::ID_APP_ABOUT};
    const char* const tips[] = {
        "Add audio files to the current file list",
        "Convert the files in the list",
        "Open the option dialog",
        "Visit the Sonoria home page to download the newest version",
        "About Sonoria",
    };
    ASSERT_EQ(actions.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(actions[i]->data().toInt(), ids[i]);
        EXPECT_EQ(actions[i]->toolTip(), QString::fromUtf8(tips[i]));
        EXPECT_FALSE(actions[i]->icon().pixmap(48, 48).isNull()) << i;
    }
}

TEST_F(MainWindowTest, RowMenuLeadsWithConvertSelectedOnShiftF3)
{
    auto dlg = Open();
    const QList<QAction*> menu = dlg->ContextMenu().actions();
    ASSERT_EQ(menu.size(), 3);
    EXPECT_EQ(menu[0]->text(), QStringLiteral("Convert Selected"));
    EXPECT_EQ(menu[0]->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    EXPECT_EQ(dlg->ContextMenu().defaultAction(), menu[0]);
}

// The bold default item gets the room its bold text needs; its name is the plain command.
TEST_F(MainWindowTest, RowMenusBoldDefaultItemFitsAndIsNamedPlainly)
{
    auto dlg = Open();
    QMenu& menu = dlg->ContextMenu();
    QAction* first = menu.actions().value(0);
    ASSERT_NE(first, nullptr);
    menu.popup(dlg->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QFont bold = menu.font();
    bold.setBold(true);
    EXPECT_GT(menu.actionGeometry(first).width(),
              QFontMetrics(bold).horizontalAdvance(QStringLiteral("Convert Selected")) +
                  QFontMetrics(bold).horizontalAdvance(QStringLiteral("Shift+F3")));
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(&menu)->child(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(QAccessible::Name), QStringLiteral("Convert Selected"));
    menu.hide();
}

TEST_F(MainWindowTest, EscapeAndEnterDoNotCloseTheWindow)
{
    auto dlg = Open();
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->IsClosing());
}

TEST_F(MainWindowTest, LoadsValidAndInvalidFilesSortedWithPanes)
{
    WavSpec spec;
    spec.seconds = 10.5;
    WriteWav(files / "b.wav", spec);
    spec.seconds = 0.4;
    spec.channels = 6;
    spec.rate = 22050;
    WriteWav(files / "a.wav", spec);
    std::ofstream(files / "c.wav") << "plain text";
    std::ofstream(files / "notes") << "no extension";

    auto dlg = Open();
    dlg->StartLoad(
        {{files / "c.wav", files / "notes", files / "b.wav", files / "a.wav"}, LoadSource::Picked});
    EXPECT_TRUE(dlg->IsLoading());
    EXPECT_EQ(dlg->windowTitle(),
              QStringLiteral("Loading files, this may takes up to minutes, please wait..."));
    ASSERT_TRUE(WaitLoaded(*dlg));

    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Sonoria"));
    EXPECT_FALSE(dlg->BusyDialog().isVisible()); // a short load never shows it
    EXPECT_EQ(Column(*dlg, ColName), (Texts{"a.wav", "b.wav", "c.wav", "notes"}));
    EXPECT_EQ(Column(*dlg, ColType), (Texts{"WAV", "WAV", "Unknown", "Unknown"}));
    EXPECT_EQ(Column(*dlg, ColDuration), (Texts{"", "00:00:10", "", ""}));
    EXPECT_EQ(Column(*dlg, ColFrequency), (Texts{"22050 Hz", "44100 Hz", "", ""}));
    EXPECT_EQ(Column(*dlg, ColChannel), (Texts{"6", "2 (Stereo)", "", ""}));
    const std::string folder = files.Path() + "/";
    EXPECT_EQ(Column(*dlg, ColPath), (Texts{folder, folder, folder, folder}));
    // The default width of Last Modified holds a timestamp in the list's font.
    const int defaultWidth = dlg->List().GetColumnWidth(ColModified);
    dlg->List().SetColumnWidth(ColModified, ColumnAutoSize);
    EXPECT_GE(defaultWidth, dlg->List().GetColumnWidth(ColModified));
    EXPECT_EQ(dlg->List().GetCellTextColor(2, ColType), ReportRgb(255, 0, 0));
    EXPECT_EQ(dlg->List().GetCellTextColor(1, ColType), ReportDefaultColor);
    EXPECT_EQ(boxes,
              std::vector<std::string>{"Error : could not open file : " + (files / "c.wav")});

    // Pane 0 follows the totals, pane 1 waits for a selection change.
    const FileListTotals& totals = dlg->Totals();
    EXPECT_EQ(totals.fileCount, 4);
    EXPECT_NEAR(totals.totalSec, 10.9, 1e-9);
    // 1852244 bytes of b.wav, a.wav's 105840 bytes of samples behind its header, and the two
    // small files: 1.87 MB; 10.9 seconds cut to 10.
    EXPECT_EQ(dlg->StatusBar().PaneText(0), QStringLiteral("4 file(s)   1.87 MB   00:00:10"));
    EXPECT_EQ(dlg->StatusBar().PaneTip(0), dlg->StatusBar().PaneText(0));
    EXPECT_EQ(dlg->StatusBar().PaneText(1), QStringLiteral(" No file selected"));
    EXPECT_EQ(dlg->StatusBar().PaneTip(1), QStringLiteral("No file selected"));
    dlg->List().ApplyRowStates(0, StateSelected);
    dlg->List().ApplyRowStates(1, StateSelected);
    EXPECT_EQ(dlg->StatusBar().PaneText(1),
              QStringLiteral("2 file(s) selected, 1.87 MB   00:00:10"));

    // Panes at 25 % and 50 % of a normal window's width.
    dlg->setWindowState(Qt::WindowNoState);
    dlg->resize(1000, 600);
    QApplication::processEvents();
    const int w = dlg->StatusBar().width();
    EXPECT_EQ(dlg->StatusBar().Pane(1)->x(), w / 4);
    EXPECT_EQ(dlg->StatusBar().Pane(2)->x(), w / 2);
    EXPECT_EQ(dlg->StatusBar().y() + dlg->StatusBar().height(), dlg->height());
}

TEST_F(MainWindowTest, BusyCaptionNamesTheFileItsBoxIsAbout)
{
    // Files read within moments of each other: the box of each refused one must find its own
    // name in the busy dialog's caption, not the one read before it.
    WavSpec spec;
    spec.seconds = 0.1;
    WriteWav(files / "a.wav", spec);
    std::ofstream(files / "b.wav") << "plain text";
    WriteWav(files / "c.wav", spec);
    std::ofstream(files / "d.wav") << "plain text";
    auto dlg = Open();
    std::vector<std::string> captions;
    onBox = [&](const std::string&)
    {
        captions.push_back(
            OnUi(*dlg, [&]() { return dlg->BusyDialog().windowTitle(); }).toStdString());
    };
    dlg->StartLoad(
        {{files / "a.wav", files / "b.wav", files / "c.wav", files / "d.wav"}, LoadSource::Picked});
    ASSERT_TRUE(WaitLoaded(*dlg));
    EXPECT_EQ(captions, (Texts{"Reading  " + (files / "b.wav"), "Reading  " + (files / "d.wav")}));
}

TEST_F(MainWindowTest, NameTypedWithoutExtensionPicksTheWavFile)
{
    WavSpec spec;
    spec.seconds = 0.5;
    WriteWav(files / "u8_8k_mono.wav", spec);
    auto dlg = Open();

    // Typed into the open-file dialog as a user does; the dialog is closed after a bound, so
    // a fault fails the test instead of leaving it waiting.
    bool typed = false;
    QString refusal;
    QTimer driver;
    QElapsedTimer since;
    since.start();
    QObject::connect(&driver, &QTimer::timeout,
                     [&]()
                     {
                         QWidget* modal = QApplication::activeModalWidget();
                         if (auto* box = qobject_cast<QMessageBox*>(modal))
                         {
                             refusal = box->text();
                             box->accept();
                             return;
                         }
                         auto* picker = qobject_cast<QFileDialog*>(modal);
                         if (!picker)
                             return;
                         if (!refusal.isEmpty() || since.elapsed() > WaitMs)
                         {
                             picker->reject();
                             return;
                         }
                         auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                         if (typed || !name)
                             return;
                         typed = true;
                         // Typed outside this timer's call: a box the dialog opens must not stop
                         // the driver.
                         QTimer::singleShot(
                             0, name,
                             [this, picker, name]()
                             {
                                 picker->setDirectory(QString::fromStdString(files.Path()));
                                 QTest::keyClicks(name, QStringLiteral("u8_8k_mono"));
                                 QTest::keyClick(name, Qt::Key_Return);
                             });
                     });
    driver.start(20);
    dlg->OnAddFiles();
    driver.stop();
    ASSERT_TRUE(WaitLoaded(*dlg));
    EXPECT_TRUE(typed);
    EXPECT_EQ(refusal.toStdString(), "");
    EXPECT_EQ(Column(*dlg, ColName), Texts{"u8_8k_mono.wav"});
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, HeaderClicksTurnTheSortArrow)
{
    WavSpec spec;
    for (const char* name : {"x.wav", "y.wav"})
    {
        spec.seconds += 1;
        WriteWav(files / name, spec);
    }
    auto dlg = Open();
    dlg->StartLoad({{files.Path()}, LoadSource::Dropped});
    ASSERT_TRUE(WaitLoaded(*dlg));
    QApplication::processEvents();
    EXPECT_EQ(dlg->List().GetColumnImage(0), 1); // Name, ascending

    QHeaderView* header = dlg->List().header();
    const QPoint size(header->sectionViewportPosition(ColSize) + 10, header->height() / 2);
    const int arrows[] = {1, 2}; // first click ascending, second descending
    for (const int arrow : arrows)
    {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, size);
        QApplication::processEvents();
        EXPECT_EQ(dlg->List().GetColumnImage(ColSize), arrow);
        EXPECT_EQ(dlg->List().GetColumnImage(0), 0);
    }
    EXPECT_EQ(Column(*dlg, ColName), (Texts{"y.wav", "x.wav"})); // larger first
}

// Takes the URLs the program opens, so that no browser starts.
class CUrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void Open(const QUrl& url) { urls << url; }
};

TEST_F(MainWindowTest, KeyboardReachesEveryToolbarCommandTheRowMenuAndSorting)
{
    WavSpec spec;
    for (const char* name : {"x.wav", "y.wav"})
    {
        spec.seconds += 1;
        WriteWav(files / name, spec);
    }
    CUrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
    auto dlg = Open();
    dlg->StartLoad({{files.Path()}, LoadSource::Dropped});
    ASSERT_TRUE(WaitLoaded(*dlg));
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    CReportCtrl& list = dlg->List();
    list.setFocus();

    // The download link, the one toolbar command without a key before, has Ctrl+D.
    QTest::keyClick(&list, Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(QString::fromUtf8(kHomePageUrl))});

    // Tab walks from the list over the five buttons in order and back; Space presses one.
    std::vector<QWidget*> buttons;
    for (QAction* action : dlg->ToolBar().actions())
        buttons.push_back(dlg->ToolBar().widgetForAction(action));
    std::vector<QWidget*> reached;
    for (int i = 0; i < 12 && (reached.empty() || reached.back() != &list); ++i)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget());
    }
    std::vector<QWidget*> reachedButtons;
    std::copy_if(reached.begin(), reached.end(), std::back_inserter(reachedButtons),
                 [&](QWidget* w)
                 { return std::find(buttons.begin(), buttons.end(), w) != buttons.end(); });
    EXPECT_EQ(reachedButtons, buttons);
    EXPECT_EQ(reached.back(), &list) << "Tab comes back to the list";
    buttons[3]->setFocus();
    QTest::keyClick(buttons[3], Qt::Key_Space);
    EXPECT_EQ(catcher.urls.size(), 2);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    // Shift+F10 opens the row menu, as the menu key does.
    list.setFocus();
    list.setCurrentIndex(list.model()->index(1, 0));
    QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(dlg->ContextMenu().isVisible());
    dlg->ContextMenu().hide();

    // Right to Path, Ctrl+Shift+S: sorted by it, its header shows the arrow.
    QTest::keyClick(&list, Qt::Key_Right);
    QTest::keyClick(&list, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(list.GetSortKeys().front(), (ColumnSortInfo{ColPath, 1}));
    EXPECT_EQ(list.GetColumnImage(ColPath), 1);
    EXPECT_EQ(list.GetColumnImage(ColName), 0);
}

TEST_F(MainWindowTest, DroppedFolderAddsItsWavFilesOnly)
{
    namespace fs = std::filesystem;
    fs::create_directories(files / "inner");
    WavSpec spec;
    spec.seconds = 0.5;
    for (const char* name : {"one.wav", "inner/two.WAV"})
        WriteWav(files / name, spec);
    std::ofstream(files / "cover.jpg") << "x";
    fs::create_directory_symlink(files.Path(), files / "inner/back");

    // Dropped as a file manager drops: the folder and a picture beside it.
    auto dlg = Open();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(files.Path())),
                  QUrl::fromLocalFile(QString::fromStdString(files / "cover.jpg"))});
    const QPoint at = dlg->List().geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &drop);
    EXPECT_TRUE(dlg->IsLoading());
    ASSERT_TRUE(WaitLoaded(*dlg));
    EXPECT_EQ(Column(*dlg, ColName), (Texts{"one.wav", "two.WAV"}));
    EXPECT_TRUE(boxes.empty());

    // The context menu shows over a row only.
    QMenu& menu = dlg->ContextMenu();
    emit dlg->List().RowRightClicked(-1, dlg->mapToGlobal(at));
    EXPECT_FALSE(menu.isVisible());
    emit dlg->List().RowRightClicked(0, dlg->mapToGlobal(at));
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

TEST_F(MainWindowTest, DroppedNameThatIsNotUtf8KeepsItsBytes)
{
    WavSpec spec;
    spec.seconds = 0.5;
    const std::string path = files / "caf\xe9.wav"; // Latin-1
    WriteWav(path, spec);
    // A file manager sends the name's bytes percent-encoded: "caf%E9.wav".
    auto dlg = Open();
    QMimeData data;
    data.setUrls(
        {QUrl(QStringLiteral("file://") +
              QString::fromLatin1(QByteArray::fromStdString(path).toPercentEncoding("/")))});
    const QPoint at = dlg->List().geometry().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.get(), &drop);
    EXPECT_TRUE(dlg->IsLoading());
    ASSERT_TRUE(WaitLoaded(*dlg));
    ASSERT_EQ(dlg->List().GetRowCount(), 1);
    EXPECT_EQ(static_cast<const AudioFileEntry*>(dlg->List().GetRowUserData(0))->path, path);
    EXPECT_EQ(dlg->List().GetCellText(0, ColType), QStringLiteral("WAV"));
    EXPECT_TRUE(boxes.empty());
}

// Many files with a refused one early in name order: its message box is where the test acts
// while the load runs.
class LongLoadTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        WavSpec spec;
        spec.seconds = 0.1;
        spec.rate = 8000;
        spec.channels = 1;
        std::ofstream(files / "a_refused.wav") << "plain text";
        for (int i = 0; i < 200; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof name, "b_%03d.wav", i);
            WriteWav(files / name, spec);
        }
    }
};

TEST_F(LongLoadTest, CancelStopsBetweenFilesAndKeepsTheRows)
{
    auto dlg = Open();
    bool shownDuringLoad = false;
    bool closeRefused = false;
    bool headerClickRefused = false;
    QString captionDuringLoad;
    QString busyCaption;
    onBox = [&](const std::string&)
    {
        // On the loader thread, which the box holds: the busy dialog comes after its delay.
        shownDuringLoad = WaitUntil(
            [&]() { return OnUi(*dlg, [&]() { return dlg->BusyDialog().isVisible(); }); }, WaitMs);
        captionDuringLoad = OnUi(*dlg, [&]() { return dlg->windowTitle(); });
        busyCaption = OnUi(*dlg, [&]() { return dlg->BusyDialog().windowTitle(); });
        closeRefused = !OnUi(*dlg, [&]() { return dlg->CloseMainWindow(); });
        headerClickRefused =
            OnUi(*dlg,
                 [&]()
                 {
                     QHeaderView* header = dlg->List().header();
                     QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                                       QPoint(header->sectionViewportPosition(ColSize) + 10, 5));
                     return dlg->List().GetSortKeys().front().nColumn == 0;
                 });
        OnUi(*dlg,
             [&]()
             {
                 auto* cancel = qobject_cast<QAbstractButton*>(
                     platform::GetDlgItem(dlg->BusyDialog(), app::IDC_BUSY_CANCEL));
                 ASSERT_NE(cancel, nullptr);
                 cancel->click();
             });
    };
    dlg->StartLoad({{files.Path()}, LoadSource::Dropped});
    ASSERT_TRUE(WaitLoaded(*dlg));

    EXPECT_TRUE(shownDuringLoad);
    EXPECT_EQ(captionDuringLoad,
              QStringLiteral("Loading files, this may takes up to minutes, please wait..."));
    EXPECT_EQ(busyCaption.toStdString(), "Reading  " + (files / "a_refused.wav"));
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(headerClickRefused);
    EXPECT_FALSE(dlg->IsClosing());
    // The refused file's row was being added when Cancel came: it stays, nothing after it.
    EXPECT_EQ(Column(*dlg, ColName), Texts{"a_refused.wav"});
    EXPECT_FALSE(dlg->BusyDialog().isVisible());
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Sonoria"));
    EXPECT_FALSE(g_bListBusy);
    EXPECT_EQ(dlg->StatusBar().PaneText(0), QStringLiteral("1 file(s)   0.00 MB   00:00:00"));
}

// Escape only hides the busy dialog and the load goes on; a close request stops the load
// after the current file, as Cancel does.
TEST_F(LongLoadTest, BusyDialogEscapeHidesItCloseRequestStopsTheLoad)
{
    const struct
    {
        const char* what;
        bool escape;
        int rows;
    } cases[] = {
        {"Escape", true, 201},
        {"close request", false, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto dlg = Open();
        bool shown = false;
        bool hidden = false;
        onBox = [&](const std::string&)
        {
            // On the loader thread: wait (bounded) for the busy dialog, then act on it.
            shown = WaitUntil(
                [&]() { return OnUi(*dlg, [&]() { return dlg->BusyDialog().isVisible(); }); },
                WaitMs);
            hidden = OnUi(*dlg,
                          [&]()
                          {
                              if (c.escape)
                                  QTest::keyClick(&dlg->BusyDialog(), Qt::Key_Escape);
                              else
                                  dlg->BusyDialog().close();
                              return !dlg->BusyDialog().isVisible();
                          });
        };
        dlg->StartLoad({{files.Path()}, LoadSource::Dropped});
        ASSERT_TRUE(WaitLoaded(*dlg));
        EXPECT_TRUE(shown);
        EXPECT_TRUE(hidden);
        EXPECT_EQ(dlg->List().GetRowCount(), c.rows);
        EXPECT_EQ(dlg->List().GetCellText(0, ColName), QStringLiteral("a_refused.wav"));
        EXPECT_FALSE(dlg->BusyDialog().isVisible());
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Sonoria"));
        EXPECT_FALSE(g_bListBusy);
        onBox = nullptr;
        boxes.clear();
    }
}

TEST_F(LongLoadTest, CancelWorksWhileTheLoadersBoxIsOpen)
{
    // The real box; the clicks go through the window system, which refuses them to a window
    // that a box blocks.
    platform::InstallWidgetMessageBoxes();
    auto dlg = Open();
    // Shown the way the program runs it: modally.
    dlg->hide();
    dlg->setAttribute(Qt::WA_ShowModal, true);
    dlg->show();
    CProcessing& busy = dlg->BusyDialog();
    bool cancelClicked = false;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QWidget* parent = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    bool boxCoversBusy = true;
    QTimer driver;
    QElapsedTimer since;
    since.start();
    QObject::connect(&driver, &QTimer::timeout,
                     [&]()
                     {
                         auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                         if (!box)
                             return;
                         if (since.elapsed() > WaitMs)
                         {
                             box->reject();
                             return;
                         }
                         if (cancelClicked)
                         {
                             box->button(QMessageBox::Ok)->click();
                             return;
                         }
                         if (!busy.isVisible()) // it shows after half a second
                             return;
                         text = box->text();
                         title = box->windowTitle();
                         icon = box->icon();
                         buttons = box->standardButtons();
                         parent = box->parentWidget();
                         modality = box->windowModality();
                         boxCoversBusy = box->frameGeometry().intersects(busy.frameGeometry());
                         QWidget* cancel = platform::GetDlgItem(busy, app::IDC_BUSY_CANCEL);
                         ASSERT_NE(cancel, nullptr);
                         QTest::mouseClick(busy.windowHandle(), Qt::LeftButton, {},
                                           cancel->mapTo(&busy, cancel->rect().center()));
                         cancelClicked = true;
                     });
    driver.start(20);
    dlg->StartLoad({{files.Path()}, LoadSource::Dropped});
    ASSERT_TRUE(WaitLoaded(*dlg));
    driver.stop();

    EXPECT_TRUE(cancelClicked);
    EXPECT_EQ(text.toStdString(), "Error : could not open file : " + (files / "a_refused.wav"));
    EXPECT_EQ(title, QStringLiteral("Sonoria"));
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(parent, dlg.get());
    EXPECT_EQ(modality, Qt::WindowModal);
    EXPECT_FALSE(boxCoversBusy);
    // Stopped after the file whose box was open.
    EXPECT_EQ(Column(*dlg, ColName), Texts{"a_refused.wav"});
    EXPECT_FALSE(busy.isVisible());
}

// A key pressed as the user presses it. On a real display (tests/support/with_x_display.sh)
// it goes through the X server, to the window the window manager gave the focus; offscreen,
// to the window Qt holds the focus in.
void PressKey(Qt::Key key, const char* keysym)
{
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
    {
        EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                    {QStringLiteral("key"), QString::fromLatin1(keysym)}),
                  0);
        return;
    }
    QTest::keyClick(QGuiApplication::focusWindow(), key);
}

// The refused file comes first, so its box is open before the busy dialog appears on its
// timer. The box keeps the keyboard then: each key that answers a box answers it, not the busy
// dialog's Cancel, and the load goes on to the last file.
TEST_F(LongLoadTest, TheLoadersBoxKeepsTheKeyboardWhenTheBusyDialogAppears)
{
    platform::InstallWidgetMessageBoxes();
    const struct
    {
        const char* what;
        Qt::Key key;
        const char* keysym;
    } cases[] = {
        {"Enter", Qt::Key_Return, "Return"},
        {"Space", Qt::Key_Space, "space"},
        {"Escape", Qt::Key_Escape, "Escape"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto dlg = Open();
        // Shown the way the program runs it: modally.
        dlg->hide();
        dlg->setAttribute(Qt::WA_ShowModal, true);
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        CProcessing& busy = dlg->BusyDialog();
        std::vector<QString> texts;
        QMessageBox* lastBox = nullptr;
        bool busyCameAfterBox = false;
        bool busySeen = false;
        bool keySent = false;
        bool answeredByKey = false;
        // Where the keyboard was when the key went: named, as the box is gone afterwards.
        QString activeAtKey;
        QString focusAtKey;
        bool boxActiveAtKey = false;
        bool focusInBoxAtKey = false;
        QTimer driver;
        QElapsedTimer since;
        since.start();
        QObject::connect(
            &driver, &QTimer::timeout,
            [&]()
            {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box)
                    return;
                if (box != lastBox)
                {
                    lastBox = box;
                    texts.push_back(box->text());
                    // Open before the busy dialog, which comes half a second after the start.
                    busyCameAfterBox = !busy.isVisible();
                    QObject::connect(box, &QMessageBox::buttonClicked, box,
                                     [&, box](QAbstractButton* button) {
                                         answeredByKey =
                                             keySent && button == box->button(QMessageBox::Ok);
                                     });
                }
                // A way out, whatever the key did, well within the wait for the load.
                if (since.elapsed() > WaitMs / 2)
                {
                    box->reject();
                    return;
                }
                if (keySent)
                    return; // the key is on its way; the box closes when it arrives
                // The key goes once the busy dialog is on screen, and a tick later still, so
                // that the window system's answer to its showing has come in.
                if (!busy.isVisible() || !busy.windowHandle() || !busy.windowHandle()->isExposed())
                    return;
                if (!busySeen)
                {
                    busySeen = true;
                    return;
                }
                const QWidget* active = QApplication::activeWindow();
                const QWidget* focus = QApplication::focusWidget();
                activeAtKey = active ? active->windowTitle() : QStringLiteral("(none)");
                focusAtKey = focus ? QString::fromLatin1(focus->metaObject()->className())
                                   : QStringLiteral("(none)");
                boxActiveAtKey = active == box;
                focusInBoxAtKey = focus && focus->window() == box;
                keySent = true;
                PressKey(c.key, c.keysym);
            });
        driver.start(20);
        dlg->StartLoad({{files.Path()}, LoadSource::Dropped});
        ASSERT_TRUE(WaitLoaded(*dlg));
        driver.stop();

        ASSERT_TRUE(keySent);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].toStdString(),
                  "Error : could not open file : " + (files / "a_refused.wav"));
        EXPECT_TRUE(busyCameAfterBox);
        EXPECT_TRUE(boxActiveAtKey) << "active: " << activeAtKey.toStdString();
        EXPECT_TRUE(focusInBoxAtKey) << "focus: " << focusAtKey.toStdString();
        EXPECT_TRUE(answeredByKey);
        // The load went on: every file is in the list.
        EXPECT_EQ(dlg->List().GetRowCount(), 201);
        EXPECT_TRUE(Contains(Names(*dlg), "b_199.wav"));
        EXPECT_FALSE(busy.isVisible());
        EXPECT_FALSE(g_bListBusy);
    }
}

TEST_F(LongLoadTest, SecondLoadStopsTheFirst)
{
    TempDir other;
    WavSpec spec;
    spec.seconds = 0.2;
    WriteWav(other / "second.wav", spec);

    auto dlg = Open();
    std::atomic<bool> stopping{false};
    onBox = [&](const std::string&)
    {
        // A new load asked for while this one runs. Its first step stops this load and serves
        // the window's events until the loader ends: the call posted before it runs there,
        // and tells this (the loader's) thread that the stop was asked for.
        QMetaObject::invokeMethod(
            dlg.get(),
            [&]()
            {
                QMetaObject::invokeMethod(
                    dlg.get(), [&]() { stopping = true; }, Qt::QueuedConnection);
                dlg->StartLoad({{other / "second.wav"}, LoadSource::Picked});
            },
            Qt::QueuedConnection);
        EXPECT_TRUE(WaitUntil([&]() { return stopping.load(); }, WaitMs));
    };
    dlg->StartLoad({{files.Path()}, LoadSource::Dropped});
    ASSERT_TRUE(platform::WaitServingMessages(
        [&]()
        {
            return !dlg->IsLoading() && dlg->List().GetRowCount() > 0 &&
                   Contains(Column(*dlg, ColName), "second.wav");
        },
        WaitMs));
    const Texts names = Column(*dlg, ColName);
    EXPECT_LT(names.size(), 201u); // the first load did not run to its end
    EXPECT_TRUE(Contains(names, "a_refused.wav"));
    EXPECT_EQ(boxes.size(), 1u);
}

// A failure inside the loader is told in its own words, ends the load and leaves the window
// usable again.
TEST_F(MainWindowTest, FailureWhileLoadingIsReportedAndEndsTheLoad)
{
    WavSpec spec;
    spec.seconds = 0.2;
    WriteWav(files / "a.wav", spec);
    std::ofstream(files / "b_refused.wav") << "plain text";
    WriteWav(files / "c.wav", spec);

    auto dlg = Open();
    bool thrown = false;
    onBox = [&](const std::string&)
    {
        // A fault on the loader's thread in the middle of the load (as running out of memory).
        if (!thrown)
        {
            thrown = true;
            throw std::bad_alloc();
        }
    };
    dlg->StartLoad({{files.Path()}, LoadSource::Dropped});
    ASSERT_TRUE(WaitLoaded(*dlg));
    ASSERT_TRUE(thrown);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Error : could not open file : " +
                                                   (files / "b_refused.wav"),
                                               "An Error Occurred While Loading Files!"}));
    EXPECT_EQ(recorder.boxes.back().flags & 0xF0u, unsigned(platform::MbIconError));
    EXPECT_FALSE(Contains(Column(*dlg, ColName), "c.wav")) << "the load ended at the failure";
    EXPECT_TRUE(Contains(Column(*dlg, ColName), "a.wav")) << "rows read before it stay";
    EXPECT_FALSE(dlg->IsLoading());
    EXPECT_FALSE(dlg->BusyDialog().isVisible());

    // The next load works as ever.
    onBox = nullptr;
    dlg->StartLoad({{files / "c.wav"}, LoadSource::Picked});
    ASSERT_TRUE(WaitLoaded(*dlg));
    EXPECT_TRUE(Contains(Column(*dlg, ColName), "c.wav"));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Sonoria"));
}

// F6 opens the open-file dialog: WAV files first, all audio files second; the filter files
// were picked with comes first again, in a later window too. Cancelled, it changes nothing.
// F1 opens the About box.
TEST_F(MainWindowTest, F6AsksForAudioFilesRemembersTheFilterAndF1OpensAbout)
{
    WavSpec spec;
    spec.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    spec.seconds = 1.5;
    WriteWav(files / "Session.flac", spec);
    auto dlg = Open();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));

    // Notes the modal window that a key opens, and closes it with its own button (`close`
    // finds it). A window that does not close ends the loop all the same, after the bound.
    const auto modalOn = [&](Qt::Key key, const std::function<void(QWidget*)>& look, int closeId)
    {
        bool seen = false;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout,
                         [&]()
                         {
                             QWidget* modal = QApplication::activeModalWidget();
                             auto* dialog = qobject_cast<QDialog*>(modal);
                             if (clock.elapsed() > 10000)
                             {
                                 poll.stop();
                                 if (dialog)
                                     dialog->done(0);
                                 return;
                             }
                             if (!dialog || dialog == dlg.get() || seen)
                                 return;
                             seen = true;
                             look(modal);
                             if (auto* button = qobject_cast<QAbstractButton*>(
                                     platform::GetDlgItem(*dialog, closeId)))
                                 button->click();
                             else if (dialog->isVisible()) // unless look closed it
                                 dialog->reject();
                         });
        poll.start();
        QTest::keyClick(&dlg->List(), key);
        return seen;
    };

    const QString wavFilter = QStringLiteral("Wav File (*.wav)");
    const QString audioFilter = QStringLiteral(
        "Audio Files (*.wav *.flac *.aif *.aiff *.aifc *.ogg *.oga *.opus *.caf *.w64 *.rf64 "
        "*.mp3)");
    QStringList filters;
    QString offered;
    const auto look = [&](bool pick)
    {
        return [&, pick](QWidget* w)
        {
            auto* picker = qobject_cast<QFileDialog*>(w);
            if (!picker)
                return;
            filters = picker->nameFilters();
            offered = picker->selectedNameFilter();
            if (!pick)
                return;
            picker->selectNameFilter(audioFilter);
            // Typed into the name field, as a person would; then Open.
            auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(files / "Session.flac"));
            static_cast<QDialog*>(picker)->accept();
        };
    };
    // Cancelled: nothing loads, nothing is remembered.
    EXPECT_TRUE(modalOn(Qt::Key_F6, look(false), -1));
    EXPECT_EQ(filters, (QStringList{wavFilter, audioFilter}));
    EXPECT_EQ(offered, wavFilter);
    EXPECT_EQ(dlg->List().GetRowCount(), 0);
    EXPECT_FALSE(dlg->IsLoading());
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Sonoria"));

    // A FLAC file picked with the audio filter: its row names the format.
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    EXPECT_TRUE(modalOn(Qt::Key_F6, look(true), -1));
    ASSERT_TRUE(WaitLoaded(*dlg));
    EXPECT_EQ(Names(*dlg), (Texts{"Session.flac"}));
    EXPECT_EQ(Column(*dlg, ColType), (Texts{"FLAC"}));
    EXPECT_EQ(Column(*dlg, ColDuration), (Texts{"00:00:01"}));
    EXPECT_EQ(platform::GetProfileInt(QStringLiteral("FileList"), QStringLiteral("OpenFilter"), -1),
              1);

    // Offered first next time, and in a new window.
    for (int window = 0; window < 2; ++window)
    {
        if (window == 1)
        {
            dlg.reset();
            dlg = Open();
        }
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        offered.clear();
        EXPECT_TRUE(modalOn(Qt::Key_F6, look(false), -1));
        EXPECT_EQ(offered, audioFilter) << window;
    }

    // The closed dialog may leave no window active: the window's keys need it active again.
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    bool about = false;
    EXPECT_TRUE(modalOn(
        Qt::Key_F1, [&](QWidget* w) { about = qobject_cast<CAboutDlg*>(w) != nullptr; },
        platform::IdOk));
    EXPECT_TRUE(about);
}

TEST_F(MainWindowTest, CloseSequenceWritesTheSettingsAndThePlacement)
{
    auto dlg = Open();
    const std::filesystem::path ini = SettingsFilePath();
    ASSERT_EQ(ini.string().rfind(user.Root(), 0), 0u) << ini; // never the real one
    std::filesystem::remove(ini);
    EXPECT_TRUE(dlg->CloseMainWindow());
    EXPECT_TRUE(std::filesystem::exists(ini));
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(dlg->CloseMainWindow()); // a second request is ignored
    QByteArray placement;
    EXPECT_TRUE(platform::GetProfileBinary(QStringLiteral("Position"),
                                           QString::fromUtf16(MainPlacementEntry), placement));
    EXPECT_EQ(placement.size(), 44);
}

TEST_F(MainWindowTest, ClosedStateComesBackAtTheNextStart)
{
    int typeWidth = 0;
    {
        auto dlg = Open();
        dlg->setWindowState(Qt::WindowNoState);
        // Within the offscreen screen (800 by 600): a larger window comes back fitted to it.
        dlg->resize(700, 500);
        QApplication::processEvents();
        typeWidth = dlg->List().GetColumnWidth(ColType); // its default
        dlg->List().ShowColumn(ColType, false);
        dlg->List().SetColumnWidth(ColPath, 300);
        dlg->List().SetSortKeys({{ColSize, 0}, {ColName, 1}});
        ASSERT_TRUE(dlg->CloseMainWindow());
    }
    auto dlg = Open();
    EXPECT_FALSE(dlg->windowState() & Qt::WindowMaximized);
    // The placement keeps the outer frame; the offscreen platform's frame is added back when
    // the window is shown, so allow that much (under X the size comes back exactly).
    const QSize frame = dlg->frameGeometry().size() - dlg->size();
    EXPECT_LE(std::abs(dlg->width() - 700), frame.width()) << dlg->width();
    EXPECT_LE(std::abs(dlg->height() - 500), frame.height()) << dlg->height();
    EXPECT_FALSE(dlg->List().IsColumnShown(ColType));
    EXPECT_EQ(dlg->List().GetColumnWidth(ColPath), 300);
    EXPECT_EQ(dlg->List().GetSortKeys(), (std::vector<ColumnSortInfo>{{ColSize, 0}, {ColName, 1}}));
    dlg->List().ShowColumn(ColType, true);
    EXPECT_EQ(dlg->List().GetColumnWidth(ColType), typeWidth); // the width before it was hidden
}

TEST_F(MainWindowTest, AboutBoxLinksTheHomePageAndOnlyOkClosesIt)
{
    auto dlg = Open();
    CAboutDlg about(dlg.get());
    about.show();
    auto* link =
        qobject_cast<controls::CHyperLink*>(platform::GetDlgItem(about, app::IDC_ABOUT_LINK));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Target().toStdString(), kHomePageUrl);
    EXPECT_EQ(link->text().toStdString(), kHomePageUrl);
    EXPECT_FALSE(link->toolTip().isEmpty());
    about.close();
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_TRUE(about.isVisible());
    auto* ok = qobject_cast<QAbstractButton*>(platform::GetDlgItem(about, platform::IdOk));
    ASSERT_NE(ok, nullptr);
    ok->click();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

} // namespace

#include "main_window_test.moc"
