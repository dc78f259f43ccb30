#include "app/file_commands.h"
#include "app/file_properties_dlg.h"
#include "platform/file_manager.h"
#include "platform/message_box.h"
#include "platform/shell_open.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/scoped_services.h"
#include "tests/support/user_env.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace testing_support;

namespace
{

// Converts through fromStdString, which reads the bytes as UTF-8, so paths compare as the code
// under test should present them.
QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Stands in for the desktop: records message boxes (answered with `answer`) and what would
// have been opened (answered with `openResult`).
class OpenCommand : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::DesktopServices services;
        // The hook captures this; TearDown resets m_services, so the installed services are gone
        // before the fixture's members they point at.
        services.shellOpen = [this](const QString& target)
        {
            m_opened.push_back(target);
            return m_openResult;
        };
        m_services.emplace(services);
    }
    void TearDown() override { m_services.reset(); }

    TempDir m_dir;
    MessageBoxRecorder m_box;
    // These references alias the recorder's own fields, so each case can clear the recorded boxes
    // and set the answer directly.
    std::vector<MessageBoxRecorder::Box>& m_boxes = m_box.boxes;
    int& m_answer = m_box.answer;
    std::vector<QString> m_opened;
    // A test that never sets a result sees every shell open succeed.
    int m_openResult = platform::ShellOpenOk;
    std::optional<ScopedDesktopServices> m_services;
};

TEST_F(OpenCommand, OpenHandsAnExistingFileToTheDesktop)
{
    // Leading and trailing spaces are part of the name.
    const std::string path = m_dir / " song #1.wav ";
    std::ofstream(path) << "x";
    struct Case
    {
        int shellResult;
        OpenResult result;
        bool box;
    } cases[] = {
        {platform::ShellOpenOk, OpenResult::Opened, false},
        {platform::ShellErrorNoAssociation, OpenResult::NoApplication, true},
        {5, OpenResult::Failed, false}, // other failures are not reported
    };
    for (const auto& c : cases)
    {
        // Both lists are cleared per case, so the size checks below count only this case's open.
        m_boxes.clear();
        m_opened.clear();
        m_openResult = c.shellResult;
        EXPECT_EQ(OpenListFile(path), c.result) << c.shellResult;
        ASSERT_EQ(m_opened.size(), 1u);
        // The desktop gets a URL; turning it back must give the exact path, so the spaces and the
        // '#' have to survive the encoding.
        EXPECT_EQ(QUrl(m_opened[0]).toLocalFile(), Q(path));
        EXPECT_EQ(platform::TargetUrl(m_opened[0]).toLocalFile(), Q(path));
        ASSERT_EQ(m_boxes.size(), c.box ? 1u : 0u) << c.shellResult;
        if (c.box)
        {
            EXPECT_EQ(m_boxes[0].text,
                      "There is no application associated with the given file name extension.");
            EXPECT_EQ(m_boxes[0].flags, platform::MbOk | platform::MbIconWarning);
        }
    }
}

TEST_F(OpenCommand, OpenAsksWhetherToRemoveAMissingFile)
{
    struct Case
    {
        int answer;
        OpenResult result;
    } cases[] = {
        {platform::IdYes, OpenResult::RemoveRow},
        {platform::IdNo, OpenResult::KeepRow},
    };
    for (const auto& c : cases)
    {
        m_boxes.clear();
        m_answer = c.answer;
        EXPECT_EQ(OpenListFile(m_dir / "deleted.wav"), c.result);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, "File NOT Found!  Remove It from the List?");
        EXPECT_EQ(m_boxes[0].flags, platform::MbYesNo | platform::MbIconWarning);
    }
    // m_opened is never cleared in this test, so it being empty shows that neither answer opened
    // anything.
    EXPECT_TRUE(m_opened.empty()); // nothing is opened

    // Gone between the look and the open: the same question.
    std::ofstream(m_dir / "racing.wav") << "x";
    // The file exists when it is looked at, but the shell reports it missing, as if it vanished in
    // between.
    m_openResult = platform::ShellErrorFileNotFound;
    m_boxes.clear();
    m_answer = platform::IdYes;
    EXPECT_EQ(OpenListFile(m_dir / "racing.wav"), OpenResult::RemoveRow);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "File NOT Found!  Remove It from the List?");
}

QString LabelText(const QWidget& dialog, const char* name)
{
    const auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
    // A missing label yields a readable placeholder, so the comparison fails with a message
    // instead of dereferencing null.
    return label ? label->text() : QStringLiteral("<no label>");
}

TEST(FileProperties, DialogShowsTheFileAndItsAudio)
{
    TempDir dir;
    WavSpec wav;
    wav.rate = 22050;
    wav.channels = 1;
    wav.seconds = 65.5;
    // A name holding markup tags checks that the title and the label show it as written, not as
    // rich text.
    WriteWav(dir / "<b>long<i>.wav", wav);
    const std::string path = dir / "<b>long<i>.wav";
    const QFileInfo info(Q(path));

    CFilePropertiesDlg dialog(path);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("<b>long<i>.wav Properties"));
    EXPECT_EQ(LabelText(dialog, "name"), QStringLiteral("<b>long<i>.wav"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("name"))->textFormat(), Qt::PlainText);
    EXPECT_EQ(LabelText(dialog, "folder"), Q(dir.Path() + "/"));
    // The size reads as megabytes with two decimals, that is bytes / 1048576, followed by the
    // exact byte count.
    EXPECT_EQ(LabelText(dialog, "size"),
              QStringLiteral("%1 MB (%2 bytes)")
                  .arg(static_cast<double>(info.size()) / 1048576.0, 0, 'f', 2)
                  .arg(info.size()));
    EXPECT_EQ(LabelText(dialog, "modified"),
              info.lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    // 65.5 seconds is shown truncated: 65 s gives 00:01:05.
    EXPECT_EQ(LabelText(dialog, "duration"), QStringLiteral("00:01:05"));
    EXPECT_EQ(LabelText(dialog, "rate"), QStringLiteral("22050 Hz"));
    EXPECT_EQ(LabelText(dialog, "channels"), QStringLiteral("1"));
}

TEST(FileProperties, WhatCannotBeLearntReadsUnknown)
{
    TempDir dir;
    std::ofstream(dir / "text.wav") << "plain text, 24 bytes...";
    const FilePropertiesTexts unreadable = ReadFileProperties(dir / "text.wav");
    // The written text is 23 characters; 23 / 1048576 rounds to 0.00 MB.
    EXPECT_EQ(unreadable.size, QStringLiteral("0.00 MB (23 bytes)"));
    EXPECT_EQ(unreadable.duration, QStringLiteral("Unknown"));
    EXPECT_EQ(unreadable.rate, QStringLiteral("Unknown"));
    EXPECT_EQ(unreadable.channels, QStringLiteral("Unknown"));

    // A file that does not exist still gets its name and folder from the path alone.
    const FilePropertiesTexts gone = ReadFileProperties(dir / "gone.wav");
    EXPECT_EQ(gone.name, QStringLiteral("gone.wav"));
    EXPECT_EQ(gone.folder, Q(dir.Path() + "/"));
    EXPECT_EQ(gone.size, QStringLiteral("Unknown"));
    EXPECT_EQ(gone.modified, QStringLiteral("Unknown"));
}

// Runs ShowFileProperties with a file manager that answers or not; returns the title of the
// modal dialog it opened ("" when none), closing that dialog.
QString ShowWithFileManager(bool answers, const std::string& path, QString& asked)
{
    platform::DesktopServices fileManager;
    fileManager.itemProperties = [&](const QString& p)
    {
        asked = p;
        return answers;
    };
    const ScopedDesktopServices installed(fileManager);
    QString title;
    QTimer closer;
    // ShowFileProperties blocks in its modal loop; this timer polls every 10 ms and closes
    // whatever modal widget is active, which returns control here.
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout,
                     [&]
                     {
                         if (QWidget* modal = QApplication::activeModalWidget())
                         {
                             title = modal->windowTitle();
                             EXPECT_NE(qobject_cast<CFilePropertiesDlg*>(modal), nullptr);
                             modal->close();
                         }
                     });
    closer.start();
    ShowFileProperties(path, nullptr);
    return title;
}

TEST(FileProperties, OwnDialogOnlyWhereNoFileManagerAnswers)
{
    const std::string path = "/music/a.wav";
    QString asked;
    // When the file manager answers, no modal dialog appears, so the title stays empty.
    EXPECT_EQ(ShowWithFileManager(true, path, asked), QString());
    EXPECT_EQ(asked, Q(path));
    asked.clear();
    EXPECT_EQ(ShowWithFileManager(false, path, asked), QStringLiteral("a.wav Properties"));
    EXPECT_EQ(asked, Q(path));
}

TEST(FileProperties, ANameThatIsNotUtf8IsReadFromItsBytes)
{
    TempDir dir;
    WavSpec wav;
    wav.seconds = 3;
    const std::string path = dir / "caf\xe9.wav"; // Latin-1
    WriteWav(path, wav);
    const FilePropertiesTexts texts = ReadFileProperties(path);
    EXPECT_EQ(texts.folder, Q(dir.Path() + "/"));
    // Only the prefix is compared, since how the non-UTF-8 byte is decoded is left open.
    EXPECT_TRUE(texts.name.startsWith(QStringLiteral("caf"))) << texts.name.toStdString();
    EXPECT_NE(texts.size, QStringLiteral("Unknown"));
    EXPECT_NE(texts.modified, QStringLiteral("Unknown"));
    EXPECT_EQ(texts.duration, QStringLiteral("00:00:03"));
    EXPECT_EQ(texts.rate, QStringLiteral("44100 Hz"));

    // No file manager is asked by a text that names another file: our own dialog shows it.
    QString asked;
    // With this name the file manager is never asked (asked stays empty) even though it would
    // answer, and the own dialog opens instead.
    EXPECT_EQ(ShowWithFileManager(true, path, asked), texts.name + QStringLiteral(" Properties"));
    EXPECT_EQ(asked, QString());
}

} // namespace
