// What assistive technology finds in the program's windows, through Qt's QAccessible API:
// a name on every visible control of the main window and the progress window, the list's rows
// and cells, the row menu by keyboard, the link as a link, the grip.
#include "app/about_dlg.h"
#include "app/about_dlg_ids.h"
#include "app/conv_prog.h"
#include "app/conv_prog_ids.h"
#include "app/home_page.h"
#include "app/kota_dlg.h"
#include "app/status_panes.h"
#include "controls/hyper_link.h"
#include "controls/report_ctrl.h"
#include "platform/dialog_template.h"
#include "platform/message_box.h"
#include "platform/window_message.h"
#include "settings/app_settings.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/user_env.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSizeGrip>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{

QString Name(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QAccessible::Role Role(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->role() : QAccessible::NoRole;
}

// Widgets a window shows that are parts of a control Qt already describes as one: a view's
// viewport, its scroll bars' frame, a header inside a list (read through the list's cells).
bool IsPartOfAControl(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    return false;
}

// Every visible widget of `window` that is a control of its own has a name; the unnamed
// ones are listed in the failure.
void ExpectEveryVisibleControlNamed(QWidget& window)
{
    QStringList unnamed;
    for (QWidget* w : window.findChildren<QWidget*>())
    {
        if (!w->isVisible() || IsPartOfAControl(w))
            continue;
        if (Name(w).trimmed().isEmpty())
            unnamed << QString::fromLatin1(w->metaObject()->className()) + u'/' + w->objectName();
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
}

// Depth-first through the accessible tree below `iface`, at most `depth` levels.
QAccessibleInterface* FindByName(QAccessibleInterface* iface, const QString& name, int depth)
{
    if (!iface || depth < 0)
        return nullptr;
    if (iface->text(QAccessible::Name) == name)
        return iface;
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface* found = FindByName(iface->child(i), name, depth - 1))
            return found;
    return nullptr;
}

// The interfaces of `role` below `iface`, depth-first, at most `depth` levels down.
void FindByRole(QAccessibleInterface* iface, QAccessible::Role role, int depth,
                std::vector<QAccessibleInterface*>& found)
{
    if (!iface || depth < 0)
        return;
    if (iface->role() == role)
        found.push_back(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        FindByRole(iface->child(i), role, depth - 1, found);
}

// The notifications of `window` that assistive technology is shown, with what they say.
QStringList ShownNotifications(QWidget& window)
{
    std::vector<QAccessibleInterface*> found;
    FindByRole(QAccessible::queryAccessibleInterface(&window), QAccessible::Notification, 2, found);
    QStringList said;
    for (QAccessibleInterface* iface : found)
        if (!iface->state().invisible)
            said << iface->text(QAccessible::Name);
    return said;
}

// The test's own user folders, profile and message boxes.
class AccessibilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(user.Config()));
        AppSettings = AppSettingsRecord{};
    }

    // The settings of the tests' runs: everything converted into files/out/.
    AppSettingsRecord OutSettings() const
    {
        AppSettingsRecord settings;
        settings.DesDir = files / "out/";
        return settings;
    }

    // A WAV of the given length as the one task of w, converted into files/out/; its path.
    std::string AddOneTask(CConvProg& w, const std::string& name, double seconds)
    {
        WavSpec spec;
        spec.seconds = seconds;
        const std::string source = files / name;
        WriteWav(source, spec);
        const AppSettingsRecord settings = OutSettings();
        w.Run().AddTask(TaskFor(source, settings));
        return source;
    }

    ScopedUserFolders user;
    MessageBoxRecorder boxes;
    TempDir files;
};

TEST_F(AccessibilityTest, MainWindowNamesEveryControlAndExposesTheListsCells)
{
    WavSpec spec;
    spec.seconds = 0.3;
    WriteWav(files / "first take.wav", spec);
    WriteWav(files / "second take.wav", spec);

    CKOTADlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // A normal window: the grip shows only then.
    dlg.setWindowState(Qt::WindowNoState);
    dlg.resize(900, 600);
    QApplication::processEvents();
    dlg.StartLoad({{files.Path()}, LoadSource::Dropped});
    ASSERT_TRUE(platform::WaitServingMessages(
        [&]() { return !dlg.IsLoading() && dlg.List().GetRowCount() == 2; }, 20000));

    ExpectEveryVisibleControlNamed(dlg);

    // Toolbar buttons by their tool tips.
    const char* const tips[] = {
        "Add audio files to the current file list",
        "Convert the files in the list",
        "Open the option dialog",
        "Visit the Sonoria home page to download the newest version",
        "About Sonoria",
    };
    QToolBar& toolBar = dlg.ToolBar();
    const QList<QAction*> actions = toolBar.actions();
    ASSERT_EQ(actions.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        QWidget* button = toolBar.widgetForAction(actions[i]);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(Role(button), QAccessible::Button);
        EXPECT_EQ(Name(button), QString::fromUtf8(tips[i]));
    }
    EXPECT_EQ(Role(&toolBar), QAccessible::ToolBar);

    // Panes read with what they tell; the grip is a grip.
    CStatusPanes& bar = dlg.StatusBar();
    EXPECT_EQ(Role(bar.Pane(0)), QAccessible::StaticText);
    // Two files of 52964 bytes and 0.3 seconds.
    EXPECT_EQ(Name(bar.Pane(0)), QStringLiteral("List totals: 2 file(s)   0.10 MB   00:00:00"));
    EXPECT_EQ(Name(bar.Pane(1)), QStringLiteral("Selection: No file selected"));
    ASSERT_TRUE(bar.Grip()->isVisible());
    EXPECT_EQ(Role(bar.Grip()), QAccessible::Grip);
    EXPECT_EQ(Name(bar.Grip()), QStringLiteral("Size grip"));

    // The list: named, and its rows and cells reachable with their texts.
    CReportCtrl& list = dlg.List();
    EXPECT_EQ(Name(&list), QStringLiteral("Files"));
    QAccessibleInterface* listIface = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(listIface, nullptr);
    QAccessibleInterface* cell = FindByName(listIface, QStringLiteral("second take.wav"), 3);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->role() == QAccessible::Cell || cell->role() == QAccessible::TreeItem)
        << cell->role();
    QAccessibleTableInterface* table = listIface->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->columnCount(), list.GetColumnCount());
    QAccessibleInterface* path = table->cellAt(1, ColPath);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->text(QAccessible::Name).toStdString(), files.Path() + "/");

    // The row menu (Open, Properties) by keyboard: the menu key on the current row.
    list.setFocus();
    list.setCurrentIndex(list.model()->index(1, 0));
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(&list, &menuKey);
    EXPECT_TRUE(dlg.ContextMenu().isVisible());
    dlg.ContextMenu().hide();
    dlg.CloseMainWindow();
}

TEST_F(AccessibilityTest, AboutBoxLinkIsALinkThatOpensByItsAction)
{
    CAboutDlg about(nullptr);
    about.show();
    ExpectEveryVisibleControlNamed(about);
    auto* link =
        qobject_cast<controls::CHyperLink*>(platform::GetDlgItem(about, app::IDC_ABOUT_LINK));
    ASSERT_NE(link, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(link);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Link);
    EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), kHomePageUrl);
    EXPECT_TRUE(iface->state().linked);
    ASSERT_NE(iface->actionInterface(), nullptr);
    EXPECT_TRUE(iface->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
}

// The progress window of a paused run: every control named, values read with their captions.
TEST_F(AccessibilityTest, ProgressWindowNamesEveryControl)
{
    CConvProg w(RunSettingsOf(OutSettings()));
    const std::string source = AddOneTask(w, "long take.wav", 20);
    w.SetStartDelay(0);
    w.show();
    auto* pause = qobject_cast<QPushButton*>(platform::GetDlgItem(w, app::IDC_PROG_PAUSE));
    ASSERT_NE(pause, nullptr);
    QTest::mouseClick(pause, Qt::LeftButton);
    auto* sourceLabel = qobject_cast<QLabel*>(platform::GetDlgItem(w, app::IDC_PROG_SOURCE));
    ASSERT_NE(sourceLabel, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !sourceLabel->text().isEmpty(); }, 5000));

    ExpectEveryVisibleControlNamed(w);
    EXPECT_EQ(Name(sourceLabel), QStringLiteral("Source: ") + QString::fromStdString(source));
    EXPECT_EQ(Name(platform::GetDlgItem(w, app::IDC_PROG_CURRENT_BAR)),
              QStringLiteral("Current Progress"));
    EXPECT_EQ(Role(platform::GetDlgItem(w, app::IDC_PROG_OVERALL_BAR)), QAccessible::ProgressBar);
    EXPECT_EQ(Name(platform::GetDlgItem(w, app::IDC_PROG_LOG)), QStringLiteral("Log"));
    EXPECT_EQ(Name(pause), QStringLiteral("Resume"));
}

} // namespace

namespace
{

TEST_F(AccessibilityTest, NarrowMainWindowNamesItsToolbarOverflowAndTheRenameBox)
{
    WavSpec spec;
    spec.seconds = 0.3;
    WriteWav(files / "take.wav", spec);

    CKOTADlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.setWindowState(Qt::WindowNoState);
    dlg.StartLoad({{files / "take.wav"}, LoadSource::Dropped});
    ASSERT_TRUE(platform::WaitServingMessages(
        [&]() { return !dlg.IsLoading() && dlg.List().GetRowCount() == 1; }, 20000));

    // Too narrow for five buttons: the rest hide behind a button of the toolbar's own.
    dlg.resize(200, 400);
    QToolButton* overflow = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&]()
        {
            for (auto* b : dlg.ToolBar().findChildren<QToolButton*>())
                if (b->isVisible() && b->defaultAction() == nullptr)
                    overflow = b;
            return overflow != nullptr;
        },
        5000));
    EXPECT_EQ(Name(overflow), QStringLiteral("More toolbar buttons"));

    // F2's box over the Name cell reads as what it edits.
    dlg.List().ApplyRowStates(0, StateSelected);
    dlg.OnRename();
    auto* box = dlg.List().viewport()->findChild<QLineEdit*>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(Role(box), QAccessible::EditableText);
    EXPECT_EQ(Name(box), QStringLiteral("Name"));
    ExpectEveryVisibleControlNamed(dlg);
    dlg.List().FinishCellEdit(false);
    dlg.CloseMainWindow();
}

// A short run: named before its first task, a level in words on every log row, and its end
// said to assistive technology.
TEST_F(AccessibilityTest, ProgressWindowNamesItselfTheLogLevelsAndAnnouncesTheEnd)
{
    CConvProg w(RunSettingsOf(OutSettings()));
    AddOneTask(w, "short take.wav", 0.5);
    // A title of blanks (as before the first task) names nothing; the window names itself.
    w.setWindowTitle(QStringLiteral(" "));
    EXPECT_EQ(Name(&w), QStringLiteral("Conversion Progress"));
    w.setWindowTitle(QStringLiteral("Converting 1/1"));
    EXPECT_EQ(Name(&w), QStringLiteral("Converting 1/1"));
    w.setWindowTitle(QString());
    EXPECT_EQ(Name(&w), QStringLiteral("Conversion Progress"));
    EXPECT_TRUE(ShownNotifications(w).isEmpty());

    w.SetStartDelay(0);
    w.show();
    ASSERT_TRUE(
        QTest::qWaitFor([&]() { return w.CurrentState() != CConvProg::State::Running; }, 60000));
    ASSERT_EQ(w.CurrentState(), CConvProg::State::Finished);
    EXPECT_EQ(Name(&w), QStringLiteral("Finished Converting"));

    // A notification appears with the outcome: screen readers speak one as it shows. (The
    // events that carry it reach no one here: offscreen has no active accessibility bridge.)
    EXPECT_EQ(ShownNotifications(w),
              QStringList{QStringLiteral("Finished converting, all done. 1 file converted.")});

    // Information and error rows differ in words, not only in colour.
    w.AppendLogLine("Cannot open the file.", 2);
    auto* log = qobject_cast<QTreeWidget*>(platform::GetDlgItem(w, app::IDC_PROG_LOG));
    ASSERT_NE(log, nullptr);
    QAccessibleInterface* logIface = QAccessible::queryAccessibleInterface(log);
    ASSERT_NE(logIface, nullptr);
    QAccessibleTableInterface* table = logIface->tableInterface();
    ASSERT_NE(table, nullptr);
    const int rows = log->topLevelItemCount();
    ASSERT_GE(rows, 2);
    // A reader asks through the event loop, so the log has laid out its new row by then.
    QTest::qWait(0);
    const struct
    {
        int row;
        const char* level;
        const char* description;
    } cases[] = {
        {rows - 2, "Information", "Finished converting, all done"},
        {rows - 1, "Error", "Cannot open the file."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        QAccessibleInterface* level = table->cellAt(c.row, 0);
        QAccessibleInterface* description = table->cellAt(c.row, 3);
        ASSERT_NE(level, nullptr);
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(level->text(QAccessible::Name), QString::fromUtf8(c.level));
        EXPECT_EQ(description->text(QAccessible::Name), QString::fromUtf8(c.description));
        EXPECT_EQ(description->text(QAccessible::Description), QString::fromUtf8(c.level));
        ASSERT_NE(level->tableCellInterface(), nullptr);
        const QList<QAccessibleInterface*> headers =
            level->tableCellInterface()->columnHeaderCells();
        ASSERT_EQ(headers.size(), 1);
        // Qt makes header cells without putting them in its cache of interfaces; registering
        // one hands it to the cache, which deletes it with the others.
        QAccessible::uniqueId(headers[0]);
        EXPECT_EQ(headers[0]->text(QAccessible::Name), QStringLiteral("Level"));
    }
    QTest::mouseClick(qobject_cast<QPushButton*>(platform::GetDlgItem(w, app::IDC_PROG_CANCEL)),
                      Qt::LeftButton);
}

} // namespace
