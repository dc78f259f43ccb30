// What assistive technology finds in the program's windows, through Qt's QAccessible API:
// a name on every visible control of the main window and the progress window, the list's rows
// and cells, the row menu by keyboard, the link as a link, the grip.
#include "app/about_dlg.h"
#include "app/home_page.h"
#include "app/kota_dlg.h"
#include "app/status_panes.h"
#include "controls/hyper_link.h"
#include "controls/report_ctrl.h"
#include "engine/conv_prog.h"
#include "engine/ring_buffer.h"
#include "platform/dialog_template.h"
#include "platform/message_box.h"
#include "platform/window_message.h"
#include "settings/app_settings.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/user_env.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSizeGrip>
#include <QTest>
#include <QToolBar>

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
    QToolBar& toolBar = dlg.ToolBar();
    const QList<QAction*> actions = toolBar.actions();
    ASSERT_EQ(actions.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        QWidget* button = toolBar.widgetForAction(actions[i]);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(Role(button), QAccessible::Button);
        EXPECT_EQ(Name(button).toStdString(), CKOTADlg::ToolTips[i]);
    }
    EXPECT_EQ(Role(&toolBar), QAccessible::ToolBar);

    // Panes read with what they tell; the grip is a grip.
    CStatusPanes& bar = dlg.StatusBar();
    EXPECT_EQ(Role(bar.Pane(0)), QAccessible::StaticText);
    EXPECT_EQ(Name(bar.Pane(0)), QStringLiteral("List totals: ") + bar.PaneText(0).trimmed());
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
    auto* link = qobject_cast<controls::CHyperLink*>(platform::GetDlgItem(about, 1001));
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
    CreateEngineRings();
    WavSpec spec;
    spec.seconds = 20;
    const std::string source = files / "long take.wav";
    WriteWav(source, spec);
    AppSettingsRecord settings;
    settings.DesDir = files / "out/";
    AppSettings = settings;

    CConvProg w;
    w.m_run.tasks.push_back(TaskFor(source, settings));
    w.m_run.overallTotal += w.m_run.tasks.back().destSamples;
    w.SetStartDelay(0);
    w.show();
    auto* pause = qobject_cast<QPushButton*>(platform::GetDlgItem(w, 1075));
    ASSERT_NE(pause, nullptr);
    QTest::mouseClick(pause, Qt::LeftButton);
    auto* sourceLabel = qobject_cast<QLabel*>(platform::GetDlgItem(w, 1092));
    ASSERT_NE(sourceLabel, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return !sourceLabel->text().isEmpty(); }, 5000));

    ExpectEveryVisibleControlNamed(w);
    EXPECT_EQ(Name(sourceLabel), QStringLiteral("Source: ") + sourceLabel->text().trimmed());
    EXPECT_EQ(Name(platform::GetDlgItem(w, 1073)), QStringLiteral("Current Progress"));
    EXPECT_EQ(Role(platform::GetDlgItem(w, 1074)), QAccessible::ProgressBar);
    EXPECT_EQ(Name(platform::GetDlgItem(w, 1003)), QStringLiteral("Log"));
    EXPECT_EQ(Name(pause), QStringLiteral("Resume"));
}

} // namespace
