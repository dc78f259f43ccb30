/*
 * Exercises the options dialog COption against the global AppSettings record, the settings file at
 * SettingsFilePath, the folder picker and message boxes. Each test builds the dialog, drives its
 * controls through platform::GetDlgItem ids, and checks both what the dialog shows and what it
 * leaves in AppSettings. Modal runs queue their actions on a zero-delay timer, so they run once
 * DoModal's event loop has started. A 5000 ms timer ends the dialog with the opposite result, so a
 * hung run fails instead of blocking. The fixture resets AppSettings and the picker runner around
 * every test, so each test starts from a default record.
 */
#include "app/option_dlg.h"

#include "app/option_dlg_ids.h"
#include "controls/folder_dialog.h"
#include "platform/dialog_template.h"
#include "platform/message_box.h"
#include "settings/settings_store.h"
#include "tests/support/user_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Shorthand for comparing std::string paths with widget text; fromStdString reads the bytes as
// UTF-8.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// HOME and XDG_CONFIG_HOME in a temporary folder, so Config.ini and the music folder are the
// test's own; message boxes are answered by m_nAnswer and recorded; the folder picker is
// replaced by one that records where it starts and "chooses" m_strPick (cancels when empty).
class OptionDlgTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(m_sRoot + "/Out");
        // Stops the test before anything runs if the settings file lies outside the temporary
        // root, so no test, the reset test above all, can overwrite or delete a real Config.ini.
        ASSERT_EQ(SettingsFilePath().rfind(m_sRoot, 0), 0u) << SettingsFilePath();

        controls::CFolderDialog::SetRunner(
            [this](QFileDialog& dialog)
            {
                // The start folder is recorded before m_strPick is applied, so each entry shows
                // where the picker opened, not what it returned.
                m_pickerStarts.push_back(dialog.directory().absolutePath());
                m_pickerTitles.push_back(dialog.windowTitle());
                // An empty m_strPick stands for the user cancelling, and the tests expect the
                // folder box to stay as it was.
                if (m_strPick.isEmpty())
                    return int(QDialog::Rejected);
                dialog.setDirectory(m_strPick);
                return int(QDialog::Accepted);
            });
        AppSettings = AppSettingsRecord{};
        // The fresh record's folder is the default output folder, which the first test expects to
        // be home/Music/ under the temporary HOME.
        AppSettings.DesDir = DefaultOutputFolder();
    }

    void TearDown() override
    {
        // Clearing the runner also drops the lambda that captures this, which would dangle once
        // the fixture is destroyed.
        controls::CFolderDialog::SetRunner({});
        AppSettings = AppSettingsRecord{};
    }

    static void WriteConfig(const std::string& content)
    {
        fs::create_directories(fs::path(SettingsFilePath()).parent_path());
        // Binary mode keeps each "\n" exactly as written on every platform.
        std::ofstream(SettingsFilePath(), std::ios::binary) << content;
    }

    static QComboBox* List(COption& dlg, int id)
    {
        // qobject_cast yields nullptr when the id names a widget that is not a combo box, so a
        // wrong id shows up as a crash at the call site.
        return qobject_cast<QComboBox*>(platform::GetDlgItem(dlg, id));
    }
    static QLineEdit* Folder(COption& dlg)
    {
        return qobject_cast<QLineEdit*>(platform::GetDlgItem(dlg, app::IDC_OPT_FOLDER));
    }
    static void Press(COption& dlg, int id)
    {
        auto* button = qobject_cast<QPushButton*>(platform::GetDlgItem(dlg, id));
        // A fatal assertion inside a void helper returns only from the helper; the test itself
        // carries on.
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void Show(COption& dlg)
    {
        dlg.show();
        // Waiting for exposure makes the visibility and focus checks that follow meaningful.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }

    // Declared before m_sRoot because members are initialised in declaration order, and m_sRoot
    // reads m_user.Root().
    testing_support::ScopedUserFolders m_user;
    testing_support::MessageBoxRecorder m_box;
    const std::string m_sRoot = m_user.Root();
    // Both are references into m_box, so m_box must be declared above them; m_nAnswer sets the
    // reply that the next recorded box returns.
    const std::vector<testing_support::MessageBoxRecorder::Box>& m_boxes = m_box.boxes;
    int& m_nAnswer = m_box.answer;
    QString m_strPick;
    // Gets one entry per picker run, cancelled runs included.
    std::vector<QString> m_pickerStarts;
    std::vector<QString> m_pickerTitles;
};

TEST_F(OptionDlgTest, ShowsTheDefaultsAndTheExactEntries)
{
    COption dlg(nullptr);
    Show(dlg);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Options"));
    EXPECT_EQ(Folder(dlg)->text(), Q(m_sRoot + "/home/Music/"));
    EXPECT_FALSE(Folder(dlg)->isEnabled()) << "the folder changes only through the picker";

    const QString automatic = QStringLiteral(" Automatic (Fastest & Optimal Way, Recommended)");
    EXPECT_EQ(List(dlg, app::IDC_OPT_FREQUENCY)->currentText(), automatic);
    EXPECT_EQ(List(dlg, app::IDC_OPT_CHANNEL)->currentText(), automatic);
    EXPECT_EQ(List(dlg, app::IDC_OPT_BIT_RATE)->currentText(),
              QStringLiteral(" 128 kbits per second"));

    // Counts, and the entries whose leading spaces differ from their neighbours'.
    QComboBox* freq = List(dlg, app::IDC_OPT_FREQUENCY);
    QComboBox* channel = List(dlg, app::IDC_OPT_CHANNEL);
    QComboBox* bits = List(dlg, app::IDC_OPT_BIT_RATE);
    // Counts are asserted before items are read by index, so a shorter list fails here instead of
    // reading past its end.
    ASSERT_EQ(freq->count(), 9);
    ASSERT_EQ(channel->count(), 3);
    ASSERT_EQ(bits->count(), 17);
    EXPECT_EQ(freq->itemText(1), QStringLiteral("   8000 Hertz"));
    EXPECT_EQ(freq->itemText(2), QStringLiteral(" 11025 Hertz"));
    EXPECT_EQ(freq->itemText(8), QStringLiteral(" 44100 Hertz"));
    EXPECT_EQ(channel->itemText(1), QStringLiteral(" Mono"));
    EXPECT_EQ(channel->itemText(2), QStringLiteral(" Stereo"));
    EXPECT_EQ(bits->itemText(0), QStringLiteral("   8 kbits per second"));
    EXPECT_EQ(bits->itemText(1), QStringLiteral("  16 kbits per second"));
    EXPECT_EQ(bits->itemText(9), QStringLiteral("  96 kbits per second"));
    EXPECT_EQ(bits->itemText(10), QStringLiteral(" 112 kbits per second"));
    EXPECT_EQ(bits->itemText(16), QStringLiteral(" 320 kbits per second"));
    // Each bit-rate entry names its table's rate, so a stored index means what it shows.
    for (int i = 0; i < bits->count(); ++i)
        EXPECT_EQ(bits->itemText(i).trimmed().section(u' ', 0, 0).toInt(),
                  BitRateTable.at(static_cast<size_t>(i)));
    // Starts at 1 because entry 0 is the automatic choice and has no number. Example: " 44100
    // Hertz" is trimmed, its first word "44100" is taken, and that must equal FrequencyTable[8].
    for (int i = 1; i < freq->count(); ++i)
        EXPECT_EQ(freq->itemText(i).trimmed().section(u' ', 0, 0).toUInt(),
                  FrequencyTable.at(static_cast<size_t>(i)));

    EXPECT_EQ(platform::GetDlgItem(dlg, app::IDC_OPT_BIT_RATE_NOTE)->property("text").toString(),
              QStringLiteral("NOTE: The Bitrate is Estimated  for Stereo 44100 Hz."));
    // After showing, focus is expected on OK, not on the first list.
    EXPECT_EQ(dlg.focusWidget(), platform::GetDlgItem(dlg, platform::IdOk));
}

TEST_F(OptionDlgTest, OkStoresTheChoicesInMemoryOnly)
{
    m_strPick = Q(m_sRoot + "/Out");
    COption dlg(nullptr);
    QTimer::singleShot(0, &dlg,
                       [&]
                       {
                           Press(dlg, app::IDC_OPT_BROWSE);
                           List(dlg, app::IDC_OPT_FREQUENCY)->setCurrentIndex(8);
                           List(dlg, app::IDC_OPT_CHANNEL)->setCurrentIndex(1);
                           List(dlg, app::IDC_OPT_BIT_RATE)->setCurrentIndex(16);
                           Press(dlg, platform::IdOk);
                       });
    // If the queued clicks never reach OK, this reject makes DoModal return something other than
    // IdOk, so the test fails instead of hanging.
    QTimer::singleShot(5000, &dlg, &QDialog::reject);
    EXPECT_EQ(dlg.DoModal(), platform::IdOk);

    EXPECT_EQ(m_pickerTitles, std::vector<QString>{QStringLiteral("Specify the Output Folder")});
    // The picker returned ".../Out" with no separator; OK appends one.
    EXPECT_EQ(AppSettings.DesDir, m_sRoot + "/Out/") << "a trailing separator is added";
    EXPECT_EQ(AppSettings.Freq, 8);
    EXPECT_EQ(AppSettings.LameChannel, 1);
    EXPECT_EQ(AppSettings.LameBits, 16);
    // Indices are mapped through the tables: bit rate 16 gives 320 kbps, frequency 8 gives 44100
    // Hz, and channel 1 gives Mono.
    EXPECT_EQ(AppSettings.SettingsSummaryText(), "  MP3:  CBR 320 kbps; 44100 Hz; Mono;");
    EXPECT_TRUE(m_boxes.empty());
    // OK changes only the in-memory record.
    EXPECT_FALSE(fs::exists(SettingsFilePath())) << "the file is written when the program closes";
}

TEST_F(OptionDlgTest, CancelStoresNothing)
{
    const AppSettingsRecord before = AppSettings;
    m_strPick = Q(m_sRoot + "/Out");
    COption dlg(nullptr);
    QTimer::singleShot(0, &dlg,
                       [&]
                       {
                           Press(dlg, app::IDC_OPT_BROWSE);
                           // The folder box already shows the pick, without a trailing separator,
                           // even though nothing has been stored yet.
                           EXPECT_EQ(Folder(dlg)->text(), Q(m_sRoot + "/Out"));
                           List(dlg, app::IDC_OPT_BIT_RATE)->setCurrentIndex(0);
                           QTest::keyClick(&dlg, Qt::Key_Escape);
                       });
    // The fallback here accepts, the opposite of what Escape should yield, so a hang shows up as a
    // wrong result.
    QTimer::singleShot(5000, &dlg, &QDialog::accept);
    EXPECT_EQ(dlg.DoModal(), platform::IdCancel);
    EXPECT_EQ(AppSettings.DesDir, before.DesDir);
    EXPECT_EQ(AppSettings.LameBits, before.LameBits);
    EXPECT_FALSE(dlg.WasReset());
}

TEST_F(OptionDlgTest, PickerStartsAtTheStoredFolderEveryTime)
{
    // The stored folder has a trailing separator, but the picker reports its start as an absolute
    // path without one.
    AppSettings.DesDir = m_sRoot + "/home/";
    COption dlg(nullptr);
    Show(dlg);
    m_strPick = Q(m_sRoot + "/Out");
    Press(dlg, app::IDC_OPT_BROWSE);
    Press(dlg, app::IDC_OPT_BROWSE);
    m_strPick.clear(); // the third run is cancelled and changes nothing
    Press(dlg, app::IDC_OPT_BROWSE);
    const QString stored = Q(m_sRoot + "/home");
    // Every run, including those after a successful pick, opens at the stored folder and not at
    // the one the box currently shows.
    EXPECT_EQ(m_pickerStarts, (std::vector<QString>{stored, stored, stored}));
    EXPECT_EQ(Folder(dlg)->text(), Q(m_sRoot + "/Out"));
    EXPECT_EQ(AppSettings.DesDir, m_sRoot + "/home/") << "unchanged until OK";
}

TEST_F(OptionDlgTest, EmptyFolderIsRefusedAndNothingStored)
{
    AppSettings.DesDir.clear();
    // A known Freq shows that a refused OK stores none of the choices, not merely the folder.
    AppSettings.Freq = 3;
    COption dlg(nullptr);
    Show(dlg);
    List(dlg, app::IDC_OPT_FREQUENCY)->setCurrentIndex(5);
    Press(dlg, platform::IdOk);

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Invalidate Output Folder!");
    // After the error box, the dialog stays open.
    EXPECT_EQ(m_boxes[0].flags, platform::MbOk | platform::MbIconError);
    EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open";
    EXPECT_EQ(AppSettings.Freq, 3);
    EXPECT_EQ(AppSettings.DesDir, "");

    // A folder picked afterwards makes OK go through.
    m_strPick = Q(m_sRoot + "/Out");
    Press(dlg, app::IDC_OPT_BROWSE);
    Press(dlg, platform::IdOk);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(AppSettings.DesDir, m_sRoot + "/Out/");
    EXPECT_EQ(AppSettings.Freq, 5);
}

// Config.ini cannot hold such a name, so OK would otherwise take a folder that is lost at close.
TEST_F(OptionDlgTest, FolderWithALineBreakIsRefusedAndNothingStored)
{
    // Covers a line feed inside the name, a carriage return inside it, and a line feed at its end.
    for (const char* name : {"/Two\nLines", "/Carriage\rReturn", "/Ends in\n"})
    {
        const std::string picked = m_sRoot + name;
        // This also fails if the folder already exists, so each name gets a new directory.
        ASSERT_TRUE(fs::create_directory(picked)) << name;
        // The recorder outlives the loop, so boxes from earlier names are cleared before each
        // round.
        m_box.boxes.clear();
        AppSettings.DesDir = m_sRoot + "/Out/";
        AppSettings.Freq = 3;
        COption dlg(nullptr);
        Show(dlg);
        m_strPick = Q(picked);
        Press(dlg, app::IDC_OPT_BROWSE);
        ASSERT_EQ(Folder(dlg)->text(), Q(picked)) << name;
        List(dlg, app::IDC_OPT_FREQUENCY)->setCurrentIndex(5);
        Press(dlg, platform::IdOk);

        ASSERT_EQ(m_boxes.size(), 1u) << name;
        EXPECT_EQ(m_boxes[0].text, "The Output Folder's Name Contains a Line Break, Which the "
                                   "Settings File Cannot Store!\nPlease Choose Another Folder.");
        EXPECT_EQ(m_boxes[0].flags, platform::MbOk | platform::MbIconError);
        EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open";
        EXPECT_EQ(AppSettings.DesDir, m_sRoot + "/Out/");
        EXPECT_EQ(AppSettings.Freq, 3);

        // Another folder picked afterwards makes OK go through.
        m_strPick = Q(m_sRoot + "/home");
        Press(dlg, app::IDC_OPT_BROWSE);
        Press(dlg, platform::IdOk);
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << name;
        EXPECT_EQ(AppSettings.DesDir, m_sRoot + "/home/");
        EXPECT_EQ(AppSettings.Freq, 5);
        // Only the refusal box was raised; the second OK showed none.
        EXPECT_EQ(m_boxes.size(), 1u);
    }
}

TEST_F(OptionDlgTest, ResetAsksThenDeletesConfigAndShowsTheDefaults)
{
    // Freq=5 is expected to appear as index 5 in the frequency list.
    WriteConfig("[OUTPUT]\nFilter=7\nDesDir=" + m_sRoot +
                "/Out/\n[MP3]\nLameBits=13\n"
                "LameChannel=2\nFreq=5\n");
    ASSERT_TRUE(LoadSettings());
    ASSERT_EQ(AppSettings.LameBits, 13);
    COption dlg(nullptr);
    // Counts each SettingsReset emission, so the test can tell whether declining the question sent
    // any.
    QSignalSpy resets(&dlg, &COption::SettingsReset);
    Show(dlg);
    EXPECT_EQ(List(dlg, app::IDC_OPT_FREQUENCY)->currentIndex(), 5);

    m_nAnswer = platform::IdNo;
    Press(dlg, app::IDC_OPT_RESET);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Reset ALL Options, Are You Sure?");
    EXPECT_EQ(m_boxes[0].flags, platform::MbYesNo | platform::MbIconWarning);
    // Answering No leaves the file, the record and the signal count untouched.
    EXPECT_TRUE(fs::exists(SettingsFilePath()));
    EXPECT_EQ(AppSettings.LameBits, 13);
    EXPECT_EQ(resets.count(), 0);

    m_nAnswer = platform::IdYes;
    Press(dlg, app::IDC_OPT_RESET);
    // The file is gone before the dialog closes, unlike OK, which writes nothing.
    EXPECT_FALSE(fs::exists(SettingsFilePath())) << "deleted at once";
    EXPECT_EQ(AppSettings.LameBits, DefaultLameBits);
    EXPECT_EQ(AppSettings.Freq, DefaultFreq);
    EXPECT_EQ(AppSettings.LameChannel, DefaultLameChannel);
    EXPECT_EQ(AppSettings.Filter, DefaultFilter);
    EXPECT_EQ(AppSettings.DesDir, m_sRoot + "/home/Music/");
    EXPECT_EQ(resets.count(), 1);
    EXPECT_TRUE(dlg.WasReset());
    EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open";
    EXPECT_EQ(Folder(dlg)->text(), Q(m_sRoot + "/home/Music/"));
    EXPECT_EQ(List(dlg, app::IDC_OPT_FREQUENCY)->currentIndex(), 0);
    EXPECT_EQ(List(dlg, app::IDC_OPT_CHANNEL)->currentIndex(), 0);
    // Index 11 is the default bit rate, 128 kbps in the summary below.
    EXPECT_EQ(List(dlg, app::IDC_OPT_BIT_RATE)->currentIndex(), 11);
    // A count still at 17 shows that reset only reselects entries and does not append them again.
    EXPECT_EQ(List(dlg, app::IDC_OPT_BIT_RATE)->count(), 17) << "the lists are filled once";

    // Cancel does not bring the old settings back.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    // Escape after a reset still rejects, but the defaults stay in AppSettings.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(AppSettings.LameBits, DefaultLameBits);
    EXPECT_EQ(AppSettings.SettingsSummaryText(),
              "  MP3:  CBR 128 kbps; Automatic Frequency; Automatic Channel;");
}

TEST_F(OptionDlgTest, FilesAtOnceAndTagCopyingShowStoreAndReset)
{
    WriteConfig("[OUTPUT]\nFilesAtOnce=8\n[MP3]\nCopyTags=0\n");
    ASSERT_TRUE(LoadSettings());
    {
        COption dlg(nullptr);
        QTimer::singleShot(
            0, &dlg,
            [&]
            {
                QComboBox* files = List(dlg, app::IDC_OPT_FILES);
                auto* tags =
                    qobject_cast<QCheckBox*>(platform::GetDlgItem(dlg, app::IDC_OPT_COPY_TAGS));
                ASSERT_NE(tags, nullptr);
                ASSERT_EQ(files->count(), 9);
                EXPECT_EQ(files->itemText(0),
                          QStringLiteral(" Automatic (one per processor core)"));
                EXPECT_EQ(files->itemText(1), QStringLiteral("  1"));
                EXPECT_EQ(files->itemText(8), QStringLiteral(" 16"));
                // The stored FilesAtOnce=8 is shown as the "  8" entry, and CopyTags=0 leaves the
                // box unchecked.
                EXPECT_EQ(files->currentText(), QStringLiteral("  8"));
                EXPECT_EQ(tags->text(), QStringLiteral("Copy tags from the source file"));
                EXPECT_FALSE(tags->isChecked());
                files->setCurrentIndex(2);
                tags->setChecked(true);
                Press(dlg, platform::IdOk);
            });
        QTimer::singleShot(5000, &dlg, &QDialog::reject);
        EXPECT_EQ(dlg.DoModal(), platform::IdOk);
    }
    // Index 2 yields a count of 2 files, which the summary then reports; with the default 0 the
    // summary leaves that part out.
    EXPECT_EQ(AppSettings.FilesAtOnce, 2);
    EXPECT_TRUE(AppSettings.CopyTags);
    EXPECT_EQ(AppSettings.SettingsSummaryText(),
              "  MP3:  CBR 128 kbps; Automatic Frequency; Automatic Channel; 2 Files at Once;");

    // Clearing the flag first makes it visible that reset turns tag copying back on.
    AppSettings.CopyTags = false;
    COption dlg(nullptr);
    Show(dlg);
    m_nAnswer = platform::IdYes;
    Press(dlg, app::IDC_OPT_RESET);
    // After reset, 0 is shown as the automatic entry at index 0, and tag copying is on again.
    EXPECT_EQ(AppSettings.FilesAtOnce, 0);
    EXPECT_TRUE(AppSettings.CopyTags);
    EXPECT_EQ(List(dlg, app::IDC_OPT_FILES)->currentIndex(), 0);
    EXPECT_TRUE(
        qobject_cast<QCheckBox*>(platform::GetDlgItem(dlg, app::IDC_OPT_COPY_TAGS))->isChecked());
}

TEST_F(OptionDlgTest, PositionsOutsideTheListsShowNoSelection)
{
    struct Case
    {
        int16_t freq, channel, bits;
        int shownFreq, shownChannel, shownBits;
    };
    // Rows cover one past each list's last entry (9, 3, 17), -1, the last valid entries and the
    // first ones; out-of-range values are expected to show no selection (-1).
    const Case cases[] = {
        {9, 3, 17, -1, -1, -1},
        {-1, -1, -1, -1, -1, -1},
        {8, 2, 16, 8, 2, 16},
        {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        AppSettings.Freq = c.freq;
        AppSettings.LameChannel = c.channel;
        AppSettings.LameBits = c.bits;
        COption dlg(nullptr);
        Show(dlg);
        EXPECT_EQ(List(dlg, app::IDC_OPT_FREQUENCY)->currentIndex(), c.shownFreq) << c.freq;
        EXPECT_EQ(List(dlg, app::IDC_OPT_CHANNEL)->currentIndex(), c.shownChannel) << c.channel;
        EXPECT_EQ(List(dlg, app::IDC_OPT_BIT_RATE)->currentIndex(), c.shownBits) << c.bits;
        // OK stores what is shown: -1 for a list without a selection.
        Press(dlg, platform::IdOk);
        EXPECT_EQ(AppSettings.Freq, c.shownFreq);
        EXPECT_EQ(AppSettings.LameChannel, c.shownChannel);
        EXPECT_EQ(AppSettings.LameBits, c.shownBits);
    }
}

} // namespace
