/*
 * Tests CFolderDialog, the folder picker, by driving Qt's non-native file dialog as a user would.
 * The fixture swaps the picker's runner for one that shows the dialog modally and schedules the
 * test's action for when the event loop starts, with a timed reject as a backstop; TearDown puts
 * the default runner back. Most tests then call DoModal and compare the result code and
 * SelectedFolder; one checks ResultFor on its own, and one runs the default runner with timers
 * aimed at the active modal widget.
 */
#include "controls/folder_dialog.h"

#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using controls::CFolderDialog;

namespace
{

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Runs the real picker modally and lets `act` play the user once it is on screen; a picker
// still open after five seconds is cancelled, so a fault fails the test instead of hanging it.
class FolderDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Qt's own widget dialog is needed because the helpers look up its button box and its
        // "fileNameEdit" line edit; a platform dialog has no such child widgets.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        std::filesystem::create_directories(m_dir / "Out/Sub");
    }
    // An empty runner restores the default modal run, so one test's runner can't carry over into
    // the next test.
    void TearDown() override { CFolderDialog::SetRunner({}); }

    void Drive(std::function<void(QFileDialog&)> act)
    {
        CFolderDialog::SetRunner(
            [this, act](QFileDialog& dialog)
            {
                // Both timers use the dialog as their context object, so they are dropped if the
                // dialog goes away first, and the captured reference is never used after that.
                QTimer::singleShot(5000, &dialog, &QDialog::reject);
                // A zero delay fires once exec has started its loop, so the title, folder and mode
                // are recorded after the picker has set the dialog up and shown it.
                QTimer::singleShot(0, &dialog,
                                   [this, act, &dialog]
                                   {
                                       m_strSeenTitle = dialog.windowTitle();
                                       m_strSeenDirectory = dialog.directory().absolutePath();
                                       m_bSeenFoldersOnly =
                                           dialog.fileMode() == QFileDialog::Directory &&
                                           dialog.testOption(QFileDialog::ShowDirsOnly);
                                       act(dialog);
                                   });
                return dialog.exec();
            });
    }

    // The picker's own accept button ("Choose"), as a user presses it.
    static void PressChoose(QFileDialog& dialog)
    {
        // An ASSERT_ in a void helper returns only from this helper, so a missing button ends the
        // action and the five-second reject then closes the dialog.
        auto* box = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        QPushButton* choose = box->button(QDialogButtonBox::Open);
        ASSERT_NE(choose, nullptr);
        QTest::mouseClick(choose, Qt::LeftButton);
    }

    static void TypeAndAccept(QFileDialog& dialog, const QString& text)
    {
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        // Return in the name field accepts the typed name relative to the dialog's current folder,
        // so "Sub" becomes Out/Sub.
        QTest::keyClick(edit, Qt::Key_Return);
    }

    testing_support::TempDir m_dir;
    QString m_strSeenTitle;
    QString m_strSeenDirectory;
    bool m_bSeenFoldersOnly = false;
};

TEST_F(FolderDialogTest, OpensAtTheInitialFolderAndOkReturnsIt)
{
    CFolderDialog picker(QStringLiteral("Specify the Output Folder"), Q(m_dir / "Out") + u'/',
                         nullptr, 0x51);
    Drive(PressChoose);
    // The initial folder was given with a trailing slash; the dialog opens at it and the chosen
    // folder comes back without the slash.
    EXPECT_EQ(picker.DoModal(), CFolderDialog::IdOk);
    EXPECT_EQ(m_strSeenTitle, QStringLiteral("Specify the Output Folder"));
    EXPECT_EQ(m_strSeenDirectory, Q(m_dir / "Out"));
    EXPECT_TRUE(m_bSeenFoldersOnly);
    EXPECT_EQ(picker.SelectedFolder(), Q(m_dir / "Out"));
}

TEST_F(FolderDialogTest, TypedFolderIsChosen)
{
    CFolderDialog picker(QStringLiteral("Pick"), Q(m_dir / "Out"), nullptr, 0x51);
    Drive([](QFileDialog& dialog) { TypeAndAccept(dialog, QStringLiteral("Sub")); });
    EXPECT_EQ(picker.DoModal(), CFolderDialog::IdOk);
    EXPECT_EQ(picker.SelectedFolder(), Q(m_dir / "Out/Sub"));
}

TEST_F(FolderDialogTest, CancelLeavesTheSelectionEmpty)
{
    CFolderDialog picker(QStringLiteral("Pick"), Q(m_dir / "Out"), nullptr, 0x51);
    Drive(PressChoose);
    ASSERT_EQ(picker.DoModal(), CFolderDialog::IdOk);
    // This run follows a successful choice, so the empty selection shows that a cancel clears the
    // earlier result instead of keeping it.
    Drive([](QFileDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(picker.DoModal(), CFolderDialog::IdCancel);
    EXPECT_TRUE(picker.SelectedFolder().isEmpty());
}

TEST_F(FolderDialogTest, MissingInitialFolderOpensAtItsNearestParent)
{
    CFolderDialog picker(QStringLiteral("Pick"), Q(m_dir / "Out/Gone/Deeper/"), nullptr, 0x51);
    Drive([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(picker.DoModal(), CFolderDialog::IdCancel);
    // Neither Gone nor Deeper exists, so the dialog opens at Out, the nearest existing folder on
    // that path.
    EXPECT_EQ(m_strSeenDirectory, Q(m_dir / "Out"));
}

TEST_F(FolderDialogTest, OnlyAnExistingLocalFolderIsAPath)
{
    struct Case
    {
        QList<QUrl> chosen;
        int result;
        QString folder;
    };
    const Case cases[] = {
        {{QUrl::fromLocalFile(Q(m_dir / "Out/Sub/"))}, CFolderDialog::IdOk, Q(m_dir / "Out/Sub")},
        {{QUrl::fromLocalFile(QStringLiteral("/"))}, CFolderDialog::IdOk, QStringLiteral("/")},
        {{QUrl(QStringLiteral("sftp://host/music"))}, CFolderDialog::IdNoFileSystemPath, {}},
        {{QUrl::fromLocalFile(Q(m_dir / "Out/Removed"))}, CFolderDialog::IdNoFileSystemPath, {}},
        {{}, CFolderDialog::IdNoFileSystemPath, {}},
    };
    for (const Case& c : cases)
    {
        // Each case starts with text in the output, so the empty expectations prove that ResultFor
        // clears it on every failure. Only the root keeps its slash, and a remote URL, a missing
        // folder and an empty list all give IdNoFileSystemPath.
        QString folder = QStringLiteral("left over");
        EXPECT_EQ(CFolderDialog::ResultFor(c.chosen, folder), c.result);
        EXPECT_EQ(folder, c.folder);
    }
}

TEST_F(FolderDialogTest, RealModalLoopWithoutARunner)
{
    CFolderDialog picker(QStringLiteral("Pick"), Q(m_dir / "Out"), nullptr, 0x51);
    // The default runner: find the picker among the modal windows and choose.
    QTimer::singleShot(0,
                       []
                       {
                           // With no runner set, DoModal enters a real modal loop; this zero timer
                           // fires inside that loop and finds the picker as the active modal
                           // widget.
                           auto* dialog =
                               qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                           if (dialog)
                               TypeAndAccept(*dialog, QStringLiteral("Sub"));
                       });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout,
                     []
                     {
                         // Closing the modal widget after five seconds ends DoModal if the typing
                         // never reached the dialog, so the test fails instead of hanging.
                         if (QWidget* modal = QApplication::activeModalWidget())
                             modal->close();
                     });
    guard.start(5000);
    EXPECT_EQ(picker.DoModal(), CFolderDialog::IdOk);
    EXPECT_EQ(picker.SelectedFolder(), Q(m_dir / "Out/Sub"));
}

} // namespace
