// The progress window on the offscreen platform, running real conversions: finish and failed
// states, the log, pause and resume, both answers to Cancel, and the progress display.
#include "app/conv_prog.h"

#include "app/conv_prog_ids.h"

#include "app/dialog_templates.h"
#include "engine/batch_runner.h"
#include "engine/mp3_encoder.h"
#include "platform/desktop_notify.h"
#include "platform/dialog_template.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/shell_open.h"
#include "platform/tick.h"
#include "tests/support/colour_contrast.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/scoped_services.h"
#include "tests/support/user_env.h"
#include "tests/support/wait.h"

#include <QAccessible>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

using namespace app;
using namespace testing_support;

namespace
{

QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

class ConvProgTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The profile too stays in the test's own folders (m_user sets HOME and
        // XDG_CONFIG_HOME; m_boxes answers every box, No to a question unless a test says).
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_user.Config()));
        m_boxes.answer = platform::IdNo;
        platform::DesktopServices services;
        services.shellOpen = [this](const QString& target)
        {
            m_opened.push_back(target);
            return platform::ShellOpenOk;
        };
        services.notify = [this](const QString& summary, const QString& body)
        {
            m_notified.push_back({summary, body});
            return true;
        };
        m_services.emplace(services);
        m_settings = AppSettingsRecord();
        m_settings.DesDir = m_dir / "out/";
    }

    void TearDown() override { m_services.reset(); }

    std::string Wav(const std::string& name, WavSpec spec = {})
    {
        const std::string path = m_dir / ("in/" + name);
        std::filesystem::create_directories(m_dir / "in");
        WriteWav(path, spec);
        return path;
    }

    // A window with the given sources as its tasks, built as the convert commands build them.
    static void AddTasks(CConvProg& w, const std::vector<std::string>& sources,
                         const AppSettingsRecord& settings)
    {
        for (const auto& source : sources)
        {
            w.Run().AddTask(TaskFor(source, settings));
        }
        w.SetStartDelay(0);
    }

    // Shows the window modelessly and waits (bounded) until the encoder has begun.
    static bool ShowAndWaitForEncoding(CConvProg& w)
    {
        w.show();
        return QTest::qWaitFor([&]() { return w.Run().Counters().overallDone > 0; }, 20000);
    }

    static bool WaitForEnd(CConvProg& w, unsigned ms = 60000)
    {
        return QTest::qWaitFor([&]() { return w.CurrentState() != CConvProg::State::Running; },
                               static_cast<int>(ms));
    }

    // Runs the window modally; `step` is called every 10 ms while it runs. Returns the modal
    // result, or -1 when the window did not close within the bound.
    static int Exec(CConvProg& w, const std::function<void()>& step, int boundMs = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        poll.setInterval(10);
        bool timedOut = false;
        QObject::connect(&poll, &QTimer::timeout,
                         [&]()
                         {
                             if (clock.elapsed() > boundMs)
                             {
                                 timedOut = true;
                                 w.Run().Cancel();
                                 w.done(-1);
                                 return;
                             }
                             step();
                         });
        poll.start();
        const int result = w.exec();
        return timedOut ? -1 : result;
    }

    static QString Text(const QWidget& w, int id)
    {
        return qobject_cast<QLabel*>(platform::GetDlgItem(w, id))->text();
    }
    static int Bar(const QWidget& w, int id)
    {
        return qobject_cast<QProgressBar*>(platform::GetDlgItem(w, id))->value();
    }
    static QPushButton* Button(const QWidget& w, int id)
    {
        return qobject_cast<QPushButton*>(platform::GetDlgItem(w, id));
    }
    static QTreeWidget* LogList(const QWidget& w)
    {
        return qobject_cast<QTreeWidget*>(platform::GetDlgItem(w, IDC_PROG_LOG));
    }
    static std::vector<std::string> Descriptions(const QWidget& w)
    {
        std::vector<std::string> out;
        QTreeWidget* log = LogList(w);
        for (int i = 0; i < log->topLevelItemCount(); ++i)
            out.push_back(log->topLevelItem(i)->text(3).toStdString());
        return out;
    }
    bool Asked() const
    {
        for (const auto& box : m_boxes.boxes)
            if (box.text == "Do You Want to Cancel?")
                return true;
        return false;
    }

    ScopedUserFolders m_user;
    MessageBoxRecorder m_boxes;
    TempDir m_dir;
    AppSettingsRecord m_settings;
    std::vector<QString> m_opened;
    struct Notice
    {
        QString summary;
        QString body;
    };
    std::vector<Notice> m_notified;

private:
    std::optional<ScopedDesktopServices> m_services;
};

// --- a whole run ----------------------------------------------------------------------------

TEST_F(ConvProgTest, ThreeTasksFinishWithTheirFilesLogAndFinishState)
{
    struct Source
    {
        const char* name;
        WavSpec spec;
    };
    const Source sources[] = {
        {"one.wav", {44100, 2, 0, 2.0, 0.5}},
        {"two.wav", {22050, 1, 0, 1.5, 0.5}},
        {"three.wav", {48000, 2, 0, 1.0, 0.5}},
    };
    std::vector<std::string> paths;
    for (const auto& s : sources)
        paths.push_back(Wav(s.name, s.spec));

    const unsigned firstNumber = LogLineCounter + 1;
    bool openedDir = false;
    {
        CConvProg w(RunSettingsOf(m_settings));
        AddTasks(w, paths, m_settings);
        const std::vector<CConversionTask> tasks = w.Run().Tasks();
        const int result =
            Exec(w,
                 [&]()
                 {
                     if (w.CurrentState() != CConvProg::State::Finished)
                         return;
                     if (!openedDir)
                     {
                         // The finish state as the user sees it, then Open Dir
                         // and Finish.
                         EXPECT_EQ(w.windowTitle(), Q("Finished Converting"));
                         EXPECT_EQ(Button(w, IDC_PROG_PAUSE)->text(), Q("Open Dir"));
                         EXPECT_TRUE(Button(w, IDC_PROG_PAUSE)->isEnabled());
                         EXPECT_EQ(Button(w, IDC_PROG_CANCEL)->text(), Q("Finish"));
                         for (int id : {IDC_PROG_CURRENT_DONE, IDC_PROG_OVERALL_DONE})
                             EXPECT_EQ(Text(w, id), Q("100.00%"));
                         for (int id : {IDC_PROG_CURRENT_ETA, IDC_PROG_OVERALL_ETA})
                             EXPECT_EQ(Text(w, id), Q("00:00:00"));
                         EXPECT_EQ(Bar(w, IDC_PROG_CURRENT_BAR), 100);
                         EXPECT_EQ(Bar(w, IDC_PROG_OVERALL_BAR), 100);
                         EXPECT_EQ(Text(w, IDC_PROG_SOURCE).toStdString(), paths[2]);
                         QTest::mouseClick(Button(w, IDC_PROG_PAUSE), Qt::LeftButton);
                         openedDir = true;
                         return;
                     }
                     QTest::mouseClick(Button(w, IDC_PROG_CANCEL), Qt::LeftButton);
                 });
        ASSERT_EQ(result, 0);
        EXPECT_TRUE(w.RunThreadsEnded());
        EXPECT_FALSE(Asked()) << "Finish closes without a question";
        ASSERT_EQ(m_opened.size(), 1u);
        EXPECT_EQ(m_opened[0].toStdString(), m_settings.DesDir);

        // The log: every line numbered in turn, timed, coloured by level on alternating rows.
        std::vector<std::string> expected;
        const std::string separator(99, '-');
        for (size_t i = 0; i < 3; ++i)
        {
            const std::string dest =
                m_settings.DesDir + std::filesystem::path(paths[i]).stem().string() + ".mp3";
            expected.insert(expected.end(),
                            {separator, "Start a new converting task.",
                             "Source:  " + paths[i] + ".", "Destination: " + dest + ".",
                             "<elapsed>", "Converting status: OK."});
        }
        expected.insert(expected.end(), {separator, "<total>", "Finished converting, all done"});
        const auto lines = Descriptions(w);
        ASSERT_EQ(lines.size(), expected.size());
        QTreeWidget* log = LogList(w);
        const QRegularExpression time(Q("^\\d\\d:\\d\\d:\\d\\d$"));
        for (size_t i = 0; i < lines.size(); ++i)
        {
            const int row = static_cast<int>(i);
            if (expected[i] == "<elapsed>")
                EXPECT_TRUE(lines[i].starts_with("Time elapsed ")) << lines[i];
            else if (expected[i] == "<total>")
                EXPECT_TRUE(lines[i].starts_with("Total time elapsed ")) << lines[i];
            else
                EXPECT_EQ(lines[i], expected[i]);
            const QTreeWidgetItem* item = log->topLevelItem(row);
            char number[16];
            std::snprintf(number, sizeof number, "%03u ", firstNumber + static_cast<unsigned>(i));
            EXPECT_EQ(item->text(1).toStdString(), number);
            EXPECT_TRUE(time.match(item->text(2)).hasMatch()) << item->text(2).toStdString();
            EXPECT_EQ(item->text(0), QString());
            EXPECT_EQ(item->data(0, Qt::UserRole).toInt(), 0);
            EXPECT_EQ(item->foreground(3).color(), QColor(0, 0, 255));
            EXPECT_EQ(item->background(1).color(),
                      (row % 2) ? QColor(243, 245, 252) : QColor(255, 255, 255));
        }
        for (size_t i = 0; i < tasks.size(); ++i)
        {
            const DecodedInfo mp3 = Decode(tasks[i].destination);
            ASSERT_TRUE(mp3.ok) << tasks[i].destination;
            EXPECT_EQ(static_cast<unsigned>(mp3.rate), tasks[i].destRate);
            EXPECT_EQ(static_cast<unsigned>(mp3.channels), tasks[i].destChannels);
            EXPECT_NEAR(mp3.Seconds(), sources[i].spec.seconds, 0.06) << tasks[i].destination;
        }
        EXPECT_TRUE(m_notified.empty()) << "the active window needs no notification";
    }
    // The window's own placement entry is saved when it closes.
    QByteArray stored;
    EXPECT_TRUE(platform::GetProfileBinary(Q("Position"), CConvProg::PlacementEntryName, stored));

    // A second run goes on numbering, and its destination takes the next free name.
    const unsigned next = LogLineCounter + 1;
    CConvProg second(RunSettingsOf(m_settings));
    AddTasks(second, {paths[0]}, m_settings);
    second.show();
    ASSERT_TRUE(WaitForEnd(second));
    ASSERT_EQ(second.CurrentState(), CConvProg::State::Finished);
    char number[16];
    std::snprintf(number, sizeof number, "%03u ", next);
    EXPECT_EQ(LogList(second)->topLevelItem(0)->text(1).toStdString(), number);
    const auto lines = Descriptions(second);
    ASSERT_EQ(lines.size(), 7u) << "one task: no separator and total at the end";
    EXPECT_EQ(lines[3], "Destination: " + m_settings.DesDir + "one (2).mp3.");
    EXPECT_EQ(Text(second, IDC_PROG_DESTINATION).toStdString(), m_settings.DesDir + "one (2).mp3");
    EXPECT_TRUE(Decode(m_settings.DesDir + "one (2).mp3").ok);
}

TEST_F(ConvProgTest, OpenDirShowsTheFolderARelativeOutputFolderWroteInto)
{
    // A hand-edited "DesDir=out" is relative to the working folder: Open Dir must show that
    // folder as a local path, never hand "out" to a browser as a host name.
    const std::string source = Wav("memo.wav", {22050, 1, 0, 0.5, 0.5});
    struct WorkingFolder
    {
        std::filesystem::path before = std::filesystem::current_path();
        ~WorkingFolder() { std::filesystem::current_path(before); }
    } restore;
    std::filesystem::current_path(m_dir.Path());
    // The working folder as the system names it (the temporary folder may be a link).
    const std::string out = std::filesystem::current_path().string() + "/out/";
    m_settings.DesDir = "out/";
    {
        CConvProg w(RunSettingsOf(m_settings));
        AddTasks(w, {source}, m_settings);
        w.show();
        ASSERT_TRUE(WaitForEnd(w));
        ASSERT_EQ(w.CurrentState(), CConvProg::State::Finished);
        QTest::mouseClick(Button(w, IDC_PROG_PAUSE), Qt::LeftButton);
    }
    EXPECT_TRUE(Decode(m_dir / "out/memo.mp3").ok);
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0].toStdString(), out);
    const QUrl url = platform::TargetUrl(m_opened[0]);
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.toLocalFile().toStdString(), out);
}

// A window whose log line naming a destination makes another program take that name at once,
// before the encoder creates its file.
class NameTakingConvProg : public CConvProg
{
public:
    NameTakingConvProg(const RunSettings& settings, std::string taken)
        : CConvProg(settings), m_taken(std::move(taken))
    {
    }
    void Log(int level, const std::string& text) override
    {
        if (text == "Destination: " + m_taken + "." && !std::filesystem::exists(m_taken))
            std::ofstream(m_taken) << "other program";
        CConvProg::Log(level, text);
    }

private:
    std::string m_taken;
};

TEST_F(ConvProgTest, DestinationShowsTheNameActuallyWritten)
{
    const std::string source = Wav("one.wav");
    std::filesystem::create_directories(m_dir / "out");
    const std::string chosen = m_settings.DesDir + "one.mp3";
    const std::string written = m_settings.DesDir + "one (2).mp3";
    NameTakingConvProg w(RunSettingsOf(m_settings), chosen);
    AddTasks(w, {source}, m_settings);
    w.show();
    ASSERT_TRUE(WaitForEnd(w));
    ASSERT_EQ(w.CurrentState(), CConvProg::State::Finished);
    QCoreApplication::processEvents();
    // The log keeps both lines, as it always has; the Destination text shows the file written.
    const auto lines = Descriptions(w);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Destination: " + chosen + "."), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Destination: " + written + "."), lines.end());
    EXPECT_EQ(Text(w, IDC_PROG_DESTINATION).toStdString(), written);
    EXPECT_TRUE(Decode(written).ok);
    EXPECT_EQ(ReadBytes(chosen).size(), 13u);
}

// --- pause, resume and Cancel keep every sample -----------------------------------------

TEST_F(ConvProgTest, PauseAndCancelAnsweredNoWriteTheSameBytesAsAnUninterruptedRun)
{
    WavSpec spec;
    spec.seconds = 30;
    const std::string source = Wav("long.wav", spec);
    {
        CConvProg plain(RunSettingsOf(m_settings));
        AddTasks(plain, {source}, m_settings);
        plain.show();
        ASSERT_TRUE(WaitForEnd(plain));
        ASSERT_EQ(plain.CurrentState(), CConvProg::State::Finished);
    }
    const auto expected = ReadBytes(m_settings.DesDir + "long.mp3");
    ASSERT_FALSE(expected.empty());

    enum class Action
    {
        PauseResume,
        CancelNo,
        CancelNoWhilePaused,
    };
    const struct
    {
        Action action;
        const char* folder;
    } cases[] = {
        {Action::PauseResume, "paused/"},
        {Action::CancelNo, "cancel-no/"},
        {Action::CancelNoWhilePaused, "cancel-no-paused/"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder);
        AppSettingsRecord settings = m_settings;
        settings.DesDir = m_dir / c.folder;
        // Asked to, the encoder holds at its next step until let go: Pause is pressed there, so
        // that no chunk is under way and the encoder sees the pause at its next look. The flags
        // outlive the window, whose encoder calls the hook until it has ended.
        std::atomic<bool> holdWanted{false};
        std::atomic<bool> held{false};
        std::atomic<bool> letGo{false};
        CConvProg w(RunSettingsOf(settings));
        AddTasks(w, {source}, settings);
        w.Run().SetStageStepHook(
            [&](StageStep step)
            {
                if (step != StageStep::Encoding || !holdWanted.exchange(false))
                    return;
                held = true;
                EXPECT_TRUE(WaitUntil([&] { return letGo.load() || !w.Run().IsRunning(); }, 20000));
            });
        const bool pauses =
            c.action == Action::PauseResume || c.action == Action::CancelNoWhilePaused;
        holdWanted = pauses; // at the first step, however fast the encoder is
        ASSERT_TRUE(ShowAndWaitForEncoding(w));
        QPushButton* pause = Button(w, IDC_PROG_PAUSE);
        if (pauses)
        {
            ASSERT_TRUE(QTest::qWaitFor([&]() { return held.load(); }, 20000));
            QTest::mouseClick(pause, Qt::LeftButton);
            EXPECT_EQ(pause->text(), Q("Resume"));
            EXPECT_TRUE(w.Run().Paused());
            // What the encoder posted before it was held arrives; after that nothing may be
            // encoded and the panels stand still.
            QCoreApplication::processEvents();
            const uint64_t done = w.Run().Counters().overallDone;
            const QString shown = Text(w, IDC_PROG_CURRENT_DONE);
            letGo = true;
            // Standing still is no event: a bound several times the encoder's look at the pause.
            QTest::qWait(150);
            EXPECT_EQ(w.Run().Counters().overallDone, done) << "encoded while paused";
            EXPECT_EQ(Text(w, IDC_PROG_CURRENT_DONE), shown) << "the panel moved while paused";
        }
        if (c.action == Action::CancelNo || c.action == Action::CancelNoWhilePaused)
        {
            m_boxes.answer = platform::IdNo;
            bool pausedWhileAsking = false;
            m_boxes.onBox = [&](const std::string&) { pausedWhileAsking = w.Run().Paused(); };
            QTest::mouseClick(Button(w, IDC_PROG_CANCEL), Qt::LeftButton);
            m_boxes.onBox = nullptr;
            EXPECT_TRUE(Asked());
            EXPECT_TRUE(pausedWhileAsking);
            EXPECT_TRUE(w.isVisible());
            // No keeps the run as the user had it: a pause the user chose stays.
            EXPECT_EQ(w.Run().Paused(), c.action == Action::CancelNoWhilePaused);
            m_boxes.boxes.clear();
        }
        if (w.Run().Paused())
        {
            QTest::mouseClick(pause, Qt::LeftButton);
            EXPECT_EQ(pause->text(), Q("Pause"));
        }
        ASSERT_TRUE(WaitForEnd(w));
        ASSERT_EQ(w.CurrentState(), CConvProg::State::Finished);
        EXPECT_EQ(ReadBytes(settings.DesDir + "long.mp3"), expected);
    }
}

TEST_F(ConvProgTest, CancelAnsweredYesEndsEveryThreadAndCloses)
{
    WavSpec spec;
    spec.seconds = 30;
    const std::vector<std::string> sources = {Wav("a.wav", spec), Wav("b.wav", spec),
                                              Wav("c.wav", spec)};
    CConvProg w(RunSettingsOf(m_settings));
    AddTasks(w, sources, m_settings);
    m_boxes.answer = platform::IdYes;
    bool clicked = false;
    QElapsedTimer afterYes;
    const int result = Exec(w,
                            [&]()
                            {
                                if (!clicked && w.Run().Counters().overallDone > 0)
                                {
                                    clicked = true;
                                    QTest::mouseClick(Button(w, IDC_PROG_CANCEL), Qt::LeftButton);
                                    afterYes.start();
                                }
                            });
    ASSERT_EQ(result, 0);
    EXPECT_LT(afterYes.elapsed(), 3000);
    EXPECT_TRUE(Asked());
    EXPECT_TRUE(w.RunThreadsEnded());
    EXPECT_FALSE(w.Run().IsRunning());
    EXPECT_EQ(w.CurrentState(), CConvProg::State::Aborting);
    EXPECT_EQ(w.windowTitle(), Q("Aborting, Please Wait..."));
    EXPECT_FALSE(Button(w, IDC_PROG_PAUSE)->isEnabled());
    EXPECT_FALSE(Button(w, IDC_PROG_CANCEL)->isEnabled());
    EXPECT_TRUE(Button(w, IDC_PROG_CLEAR)->isEnabled());
    // The first task was cut short, so the run never got to the last one.
    EXPECT_FALSE(std::filesystem::exists(m_settings.DesDir + "c.mp3"));
    const auto lines = Descriptions(w);
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "Finished converting, all done") ==
                lines.end());
}

// --- failed runs ------------------------------------------------------------------------

TEST_F(ConvProgTest, FailedRunShowsItsErrorAndCancelClosesAtOnce)
{
    const std::string source = Wav("f.wav");
    std::ofstream(m_dir / "afile") << "x";
    struct Case
    {
        const char* name;
        const char* library;
        std::string desDir;
        std::string lastLine;
        std::vector<std::string> boxes;
    } cases[] = {
        {"encoder library missing",
         "liblame_enc_missing.so",
         m_dir / "out/",
         "Converting status: ERROR.",
         {"Error Loading liblame_enc.so"}},
        // A folder below a regular file can never be created, whoever runs the test.
        {"unwritable folder",
         DefaultEncoderLibraryName,
         m_dir / "afile/sub/",
         "Fail to create folder " + m_dir / "afile/sub" + " !",
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_boxes.boxes.clear();
        m_opened.clear();
        AppSettingsRecord settings = m_settings;
        settings.DesDir = c.desDir;
        CConvProg w(RunSettingsOf(settings));
        w.Run().Settings().encoderLibrary = c.library;
        AddTasks(w, {source}, settings);
        int result = 1;
        bool pressed = false;
        QElapsedTimer sincePress;
        result = Exec(w,
                      [&]()
                      {
                          if (pressed || w.CurrentState() != CConvProg::State::Failed ||
                              !w.RunThreadsEnded())
                              return;
                          pressed = true;
                          // The run's threads have ended, so all they posted is queued.
                          QCoreApplication::sendPostedEvents();
                          const auto lines = Descriptions(w);
                          ASSERT_FALSE(lines.empty());
                          EXPECT_EQ(lines.back(), c.lastLine);
                          EXPECT_EQ(LogList(w)
                                        ->topLevelItem(LogList(w)->topLevelItemCount() - 1)
                                        ->foreground(3)
                                        .color(),
                                    QColor(255, 0, 0));
                          EXPECT_EQ(w.windowTitle(), Q("Converting 1/1"));
                          // The button still reads Pause; after the run it opens the folder.
                          QTest::mouseClick(Button(w, IDC_PROG_PAUSE), Qt::LeftButton);
                          sincePress.start();
                          QTest::mouseClick(Button(w, IDC_PROG_CANCEL), Qt::LeftButton);
                      });
        ASSERT_EQ(result, 0);
        EXPECT_LT(sincePress.elapsed(), 1000);
        EXPECT_FALSE(Asked()) << "no question after a failed run";
        std::vector<std::string> boxes;
        for (const auto& box : m_boxes.boxes)
            boxes.push_back(box.text);
        EXPECT_EQ(boxes, c.boxes);
        ASSERT_EQ(m_opened.size(), 1u);
        EXPECT_EQ(m_opened[0].toStdString(), c.desDir);
        EXPECT_FALSE(std::filesystem::exists(c.desDir + "f.mp3"));
    }
}

// What the window's shown notifications say to assistive technology.
QStringList Announced(QWidget& window)
{
    QStringList said;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&window);
    for (int i = 0; iface && i < iface->childCount(); ++i)
        if (QAccessibleInterface* child = iface->child(i);
            child->role() == QAccessible::Notification && !child->state().invisible)
            said << child->text(QAccessible::Name);
    return said;
}

// The end of a run is told on the desktop when the window is behind another, and said to
// assistive technology either way.
TEST_F(ConvProgTest, RunThatEndsBehindAnotherWindowIsNotified)
{
    const std::string source = Wav("n.wav");
    QWidget other;
    const struct
    {
        const char* library;
        const char* summary;
        const char* body;
        const char* announced;
    } cases[] = {
        {DefaultEncoderLibraryName, "Finished converting, all done", "2 files converted.",
         "Finished converting, all done. 2 files converted."},
        {"liblame_enc_missing.so", "Converting failed",
         "Error loading liblame_enc.so\n0 of 2 files converted.",
         "Converting failed. Error loading liblame_enc.so. 0 of 2 files converted."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.library);
        m_notified.clear();
        CConvProg w(RunSettingsOf(m_settings));
        w.Run().Settings().encoderLibrary = c.library;
        AddTasks(w, {source, source}, m_settings);
        w.show();
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        ASSERT_TRUE(WaitForEnd(w));
        ASSERT_TRUE(QTest::qWaitFor([&]() { return !m_notified.empty(); }, 2000));
        ASSERT_EQ(m_notified.size(), 1u);
        EXPECT_EQ(m_notified[0].summary, Q(c.summary));
        EXPECT_EQ(m_notified[0].body, Q(c.body));
        EXPECT_EQ(Announced(w), QStringList{Q(c.announced)});
    }
}

// --- the display ------------------------------------------------------------------------

// A window whose run stands still (paused before the encoder begins), fed progress by hand.
class ConvProgDisplayTest : public ConvProgTest
{
protected:
    void SetUp() override
    {
        ConvProgTest::SetUp();
        WavSpec spec;
        spec.seconds = 20;
        m_source = Wav("d.wav", spec);
    }
    // Shows the window with its run paused at once, and gives its log.
    QTreeWidget* ShowPaused(CConvProg& w)
    {
        AddTasks(w, {m_source}, m_settings);
        w.show();
        QTest::mouseClick(Button(w, IDC_PROG_PAUSE), Qt::LeftButton);
        return LogList(w);
    }
    std::string m_source;
};

// The task began 3725 s before now, the run 7450 s before, with 1862.5 s of audio done.
std::function<RunCounters()> KnownTimes(uint32_t now)
{
    return [now]
    {
        RunCounters counters;
        counters.taskStartTick = now - 3725000u;
        counters.batchStartTick = now - 7450000u;
        counters.currentSeconds = 1862.5f;
        counters.overallSeconds = 1862.5f;
        counters.timesSet = true;
        return counters;
    };
}

TEST_F(ConvProgDisplayTest, PercentagesFollowEveryMessageTimesAndSpeedsEveryTenth)
{
    // The encoder goes on from creating its file only once the run is paused: it never posts a
    // message of its own among the ones sent here by hand. The flag outlives the window.
    std::atomic<bool> encoderSawPause{false};
    CConvProg w(RunSettingsOf(m_settings));
    AddTasks(w, {m_source}, m_settings);
    w.Run().SetStageStepHook(
        [&](StageStep step)
        {
            if (step != StageStep::EncoderWriting || encoderSawPause)
                return;
            EXPECT_TRUE(WaitUntil([&] { return w.Run().Paused() || !w.Run().IsRunning(); }, 20000));
            encoderSawPause = true;
        });
    w.show();
    QTest::mouseClick(Button(w, IDC_PROG_PAUSE),
                      Qt::LeftButton); // pause before anything is encoded
    ASSERT_TRUE(QTest::qWaitFor([&]() { return w.Run().Counters().timesSet; }, 5000));
    // The window's own first message: 0.00% with its leading space, empty bars.
    ASSERT_TRUE(
        QTest::qWaitFor([&]() { return Text(w, IDC_PROG_CURRENT_DONE) == Q(" 0.00%"); }, 5000));
    EXPECT_EQ(Text(w, IDC_PROG_OVERALL_DONE), Q(" 0.00%"));
    EXPECT_EQ(Bar(w, IDC_PROG_CURRENT_BAR), 0);
    EXPECT_EQ(Bar(w, IDC_PROG_OVERALL_BAR), 0);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return encoderSawPause.load(); }, 5000));

    const auto send = [&](float c, float o)
    {
        w.Progress(c, o, false);
        QCoreApplication::processEvents();
    };
    // Line up on a tenth message (the counter is process-wide), then set known times: the
    // task began 3725 s ago, the run 7450 s ago, with 1862.5 s of audio done.
    while (ProgressMessageCounter % 10 != 0)
        send(1, 1);
    const uint32_t now = platform::GetTickCount32();
    w.Run().SetCountersForTest(KnownTimes(now));
    std::map<int, QString> before;
    for (int id : {IDC_PROG_CURRENT_SPEED, IDC_PROG_OVERALL_SPEED, IDC_PROG_OVERALL_ELAPSED,
                   IDC_PROG_CURRENT_ELAPSED, IDC_PROG_CURRENT_ETA, IDC_PROG_OVERALL_ETA})
        before[id] = Text(w, id);

    // The nine messages before the next tenth change the percentages and bars only.
    for (int i = 0; i < 8; ++i)
        send(10, 5);
    send(12.5f, 6.25f);
    EXPECT_EQ(Text(w, IDC_PROG_CURRENT_DONE), Q("12.50%"));
    EXPECT_EQ(Text(w, IDC_PROG_OVERALL_DONE), Q(" 6.25%"));
    EXPECT_EQ(Bar(w, IDC_PROG_CURRENT_BAR), 12);
    EXPECT_EQ(Bar(w, IDC_PROG_OVERALL_BAR), 6);
    for (const auto& [id, text] : before)
        EXPECT_EQ(Text(w, id), text) << id;

    // The tenth: remaining time is the elapsed time scaled by what is left.
    send(50, 25);
    EXPECT_EQ(Text(w, IDC_PROG_CURRENT_ELAPSED), Q("01:02:05"));
    EXPECT_EQ(Text(w, IDC_PROG_CURRENT_ETA), Q("01:02:05"));
    EXPECT_EQ(Text(w, IDC_PROG_OVERALL_ELAPSED), Q("02:04:10"));
    EXPECT_EQ(Text(w, IDC_PROG_OVERALL_ETA), Q("06:12:30"));
    EXPECT_EQ(Text(w, IDC_PROG_CURRENT_SPEED), Q("  0.50x"));
    EXPECT_EQ(Text(w, IDC_PROG_OVERALL_SPEED), Q("  0.25x"));

    // Above 100 shows 100.00% and a full bar; a percentage of 0 leaves its remaining time.
    while (ProgressMessageCounter % 10 != 9)
        send(150, 0);
    send(150, 0);
    EXPECT_EQ(Text(w, IDC_PROG_CURRENT_DONE), Q("100.00%"));
    EXPECT_EQ(Bar(w, IDC_PROG_CURRENT_BAR), 100);
    EXPECT_EQ(Text(w, IDC_PROG_CURRENT_ETA), Q("00:00:00"));
    EXPECT_EQ(Text(w, IDC_PROG_OVERALL_ETA), Q("06:12:30"));

    // Once the run no longer goes on, a message changes nothing and is not counted.
    w.Run().Cancel();
    const unsigned counted = ProgressMessageCounter;
    send(70, 70);
    EXPECT_EQ(ProgressMessageCounter, counted);
    EXPECT_EQ(Text(w, IDC_PROG_CURRENT_DONE), Q("100.00%"));
}

TEST_F(ConvProgDisplayTest, FinishShowsTheFinalTimesAndSpeedsWithoutATenthMessage)
{
    CConvProg w(RunSettingsOf(m_settings));
    ShowPaused(w); // paused before anything is encoded
    ASSERT_TRUE(QTest::qWaitFor([&]() { return w.Run().Counters().timesSet; }, 5000));
    // The task began 3725 s ago, the run 7450 s ago, with 1862.5 s of audio done; no tenth
    // progress message comes before the end.
    const uint32_t now = platform::GetTickCount32();
    w.Run().SetCountersForTest(KnownTimes(now));
    w.RunFinished();
    ASSERT_TRUE(
        QTest::qWaitFor([&]() { return w.CurrentState() == CConvProg::State::Finished; }, 5000));
    EXPECT_EQ(Text(w, IDC_PROG_CURRENT_ELAPSED), Q("01:02:05"));
    EXPECT_EQ(Text(w, IDC_PROG_OVERALL_ELAPSED), Q("02:04:10"));
    EXPECT_EQ(Text(w, IDC_PROG_CURRENT_SPEED), Q("  0.50x"));
    EXPECT_EQ(Text(w, IDC_PROG_OVERALL_SPEED), Q("  0.25x"));
    EXPECT_EQ(Text(w, IDC_PROG_CURRENT_ETA), Q("00:00:00"));
    EXPECT_EQ(Text(w, IDC_PROG_OVERALL_ETA), Q("00:00:00"));
}

TEST_F(ConvProgDisplayTest, ElapsedTimesShowZeroUntilTheRunnerHasSetItsStartTimes)
{
    // The runner sets the run's start times only after its start delay; progress messages
    // handled before that (the window's own first one among them) have nothing to measure
    // from, whichever of them is a tenth.
    const QString zero = Q("00:00:00");
    for (unsigned offset = 0; offset < 10; offset += 3)
    {
        SCOPED_TRACE(offset);
        CConvProg w(RunSettingsOf(m_settings));
        AddTasks(w, {m_source}, m_settings);
        w.SetStartDelay(60000);
        // The window's own first message, posted when it opens, is the next tenth (offset 0)
        // or comes a few messages before it.
        ProgressMessageCounter = 9 - offset;
        w.show();
        QCoreApplication::processEvents();
        for (unsigned i = 0; i < 10; ++i)
        {
            w.Progress(2, 1, false);
            QCoreApplication::processEvents();
        }
        ASSERT_GE(ProgressMessageCounter, 19 - offset) << "the messages were not handled";
        // Blank before the first task, not the program's name that an empty title shows.
        EXPECT_EQ(w.windowTitle(), Q(" "));
        EXPECT_FALSE(w.Run().Counters().timesSet);
        EXPECT_EQ(Text(w, IDC_PROG_CURRENT_ELAPSED), zero);
        EXPECT_EQ(Text(w, IDC_PROG_OVERALL_ELAPSED), zero);
        EXPECT_EQ(Text(w, IDC_PROG_CURRENT_DONE), Q(" 2.00%"));
        // Cancelled before it started (the runner's delay ends at once once the run stops).
        w.Run().Cancel();
    }
}

TEST_F(ConvProgDisplayTest, LogClearKeysAndColumnFit)
{
    CConvProg w(RunSettingsOf(m_settings));
    QTreeWidget* log = ShowPaused(w);
    // The runner's lines of the task's start have arrived.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return log->topLevelItemCount() >= 4; }, 5000));

    // Columns as the log starts.
    EXPECT_EQ(log->headerItem()->text(1), Q("#"));
    EXPECT_EQ(log->headerItem()->text(2), Q("Time"));
    EXPECT_EQ(log->headerItem()->text(3), Q("Description"));
    EXPECT_EQ(log->columnWidth(0), 0);
    EXPECT_EQ(log->columnWidth(1), 55);
    EXPECT_EQ(log->columnWidth(2), 63);

    // Clear empties the log; numbering goes on, and the first new row is an even one.
    w.AppendLogLine("before", 2);
    const unsigned last = LogLineCounter;
    QTest::mouseClick(Button(w, IDC_PROG_CLEAR), Qt::LeftButton);
    EXPECT_EQ(log->topLevelItemCount(), 0);
    w.AppendLogLine("after", 0);
    ASSERT_EQ(log->topLevelItemCount(), 1);
    char number[16];
    std::snprintf(number, sizeof number, "%03u ", last + 1);
    EXPECT_EQ(log->topLevelItem(0)->text(1).toStdString(), number);
    EXPECT_EQ(log->topLevelItem(0)->background(2).color(), QColor(255, 255, 255));
    EXPECT_EQ(log->topLevelItem(0)->foreground(2).color(), QColor(0, 0, 255));
    // A line with a control character stays on one row.
    w.AppendLogLine("two\nlines", 2);
    EXPECT_EQ(log->topLevelItem(1)->text(3), Q("two\\nlines"));
    EXPECT_EQ(log->topLevelItem(1)->background(2).color(), QColor(243, 245, 252));
    EXPECT_EQ(log->topLevelItem(1)->foreground(2).color(), QColor(255, 0, 0));

    // Timer 1 fits the Description column to its longest text, about once a second.
    const std::string wide(300, 'W');
    w.AppendLogLine(wide, 0);
    const int fitted = log->sizeHintForIndex(log->model()->index(2, 3)).width();
    ASSERT_GT(fitted, 500);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return log->columnWidth(3) == fitted; }, 3000));

    // Esc and Enter neither close the window nor press a button, wherever the focus is.
    for (QWidget* focus :
         {static_cast<QWidget*>(Button(w, IDC_PROG_CANCEL)), static_cast<QWidget*>(log)})
    {
        focus->setFocus();
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(focus, key);
    }
    QTest::keyClick(&w, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(Asked());
    EXPECT_EQ(w.CurrentState(), CConvProg::State::Running);
}

TEST_F(ConvProgDisplayTest, LogShowsItsNewestLine)
{
    CConvProg w(RunSettingsOf(m_settings));
    QTreeWidget* log = ShowPaused(w);
    // Far more lines than the log shows, arriving together as a task's lines do.
    for (int i = 0; i < 200; ++i)
        w.AppendLogLine("line " + std::to_string(i), 0);
    QTreeWidgetItem* newest = log->topLevelItem(log->topLevelItemCount() - 1);
    ASSERT_EQ(newest->text(3), Q("line 199"));
    const auto shown = [&](QTreeWidgetItem* item)
    { return log->viewport()->rect().contains(log->visualItemRect(item)); };
    EXPECT_TRUE(QTest::qWaitFor([&]() { return shown(newest); }, 3000));
    EXPECT_FALSE(shown(log->topLevelItem(0)));
}

TEST_F(ConvProgDisplayTest, LogLinesReadOnADarkPalette)
{
    const auto contrast = [](const QColor& a, const QColor& b)
    { return testing_support::ContrastRatio(a, b); };
    const QColor base(42, 42, 42);
    const QColor text(Qt::white);
    QPalette dark;
    for (const auto group : {QPalette::Active, QPalette::Inactive})
    {
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::Window, QColor(53, 53, 53));
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::WindowText, text);
    }

    CConvProg w(RunSettingsOf(m_settings));
    AddTasks(w, {m_source}, m_settings);
    QTreeWidget* log = LogList(w);
    log->setPalette(dark);
    w.show();
    QTest::mouseClick(Button(w, IDC_PROG_PAUSE), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return log->topLevelItemCount() >= 4; }, 5000));
    QTest::mouseClick(Button(w, IDC_PROG_CLEAR), Qt::LeftButton);
    // Information and error lines on even and odd rows.
    for (int level : {0, 0, 2, 2})
        w.AppendLogLine(level ? "an error line" : "an information line", level);
    QCoreApplication::processEvents();

    const QImage image = log->viewport()->grab().toImage();
    for (int row = 0; row < 4; ++row)
    {
        SCOPED_TRACE(row);
        const QRect cell = log->visualRect(log->model()->index(row, 3));
        // The description is short: the cell's right end shows the row's ground.
        const QColor ground = image.pixelColor(cell.right() - 5, cell.center().y());
        EXPECT_GE(contrast(ground, text), 4.5);
        EXPECT_LT(contrast(ground, base), 3.0) << "a glaring row";
        EXPECT_GE(contrast(log->topLevelItem(row)->foreground(3).color(), ground), 4.5);
        // And the drawn strokes (smoothed at their edges) come close to it.
        double best = 1.0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x < cell.left() + 150; ++x)
                best = std::max(best, contrast(image.pixelColor(x, y), ground));
        EXPECT_GE(best, 4.0) << "the line's text";
    }
}

} // namespace

namespace
{

// The window's own registrations, read back and then seen at work: what grows, what keeps its
// relative place, what stays.
TEST_F(ConvProgDisplayTest, ResizingFollowsTheWindowsOwnLayoutRules)
{
    using namespace controls;
    CConvProg w(RunSettingsOf(m_settings));
    AddTasks(w, {m_source}, m_settings);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(Button(w, IDC_PROG_PAUSE), Qt::LeftButton); // a run that stands still

    struct Rules
    {
        int id;
        unsigned left, right, top, bottom;
        bool clip;
    };
    std::vector<Rules> expected;
    for (int id : {IDC_PROG_CURRENT_GROUP, IDC_PROG_OVERALL_GROUP, IDC_PROG_CURRENT_BAR,
                   IDC_PROG_OVERALL_BAR})
        expected.push_back({id, RuleStretch, RuleStretch, RuleFixed, RuleFixed, false});
    for (int id : {IDC_PROG_CLEAR, IDC_PROG_PAUSE, IDC_PROG_CANCEL})
        expected.push_back({id, RuleCenter, RuleCenter, RuleMove, RuleMove, false});
    for (int id :
         {IDC_PROG_CURRENT_DONE_LABEL, IDC_PROG_OVERALL_DONE_LABEL, IDC_PROG_CURRENT_SPEED_LABEL,
          IDC_PROG_OVERALL_SPEED_LABEL, IDC_PROG_CURRENT_ELAPSED_LABEL,
          IDC_PROG_OVERALL_ELAPSED_LABEL, IDC_PROG_CURRENT_ETA_LABEL, IDC_PROG_OVERALL_ETA_LABEL,
          IDC_PROG_CURRENT_DONE, IDC_PROG_OVERALL_DONE, IDC_PROG_CURRENT_SPEED,
          IDC_PROG_OVERALL_SPEED, IDC_PROG_CURRENT_ELAPSED, IDC_PROG_OVERALL_ELAPSED,
          IDC_PROG_CURRENT_ETA, IDC_PROG_OVERALL_ETA})
        expected.push_back(
            {id, RuleCenter, RuleCenter, RuleFixed, RuleFixed, id == IDC_PROG_CURRENT_DONE});
    for (int id : {IDC_PROG_SOURCE, IDC_PROG_DESTINATION})
        expected.push_back({id, RuleStretch, RuleStretch, RuleFixed, RuleFixed, false});
    expected.push_back({IDC_PROG_LOG, RuleStretch, RuleStretch, RuleStretch, RuleStretch, false});
    const std::vector<ResizeItem>& items = w.ResizeItems();
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(items[i].ControlId, expected[i].id);
        EXPECT_EQ(items[i].LeftRule, expected[i].left);
        EXPECT_EQ(items[i].RightRule, expected[i].right);
        EXPECT_EQ(items[i].TopRule, expected[i].top);
        EXPECT_EQ(items[i].BottomRule, expected[i].bottom);
        EXPECT_EQ(items[i].ClipOnErase, expected[i].clip);
    }

    const auto geometries = [&w]()
    {
        std::map<int, QRect> rects;
        for (const platform::DialogControl& c : app::g_tmplConvProg.controls)
            rects[c.id] = platform::GetDlgItem(w, c.id)->geometry();
        return rects;
    };
    const std::map<int, QRect> before = geometries();
    const int w0 = w.width();
    const int h0 = w.height();
    const int dx = 203;
    const int dy = 151;
    w.resize(w0 + dx, h0 + dy);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return w.size() == QSize(w0 + dx, h0 + dy); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() { return geometries().at(IDC_PROG_LOG) != before.at(IDC_PROG_LOG); }, 5000));
    const std::map<int, QRect> after = geometries();

    for (int id : {IDC_PROG_CURRENT_GROUP, IDC_PROG_OVERALL_GROUP, IDC_PROG_CURRENT_BAR,
                   IDC_PROG_OVERALL_BAR, IDC_PROG_SOURCE, IDC_PROG_DESTINATION})
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(after.at(id), before.at(id).adjusted(0, 0, dx, 0));
    }
    EXPECT_EQ(after.at(IDC_PROG_LOG), before.at(IDC_PROG_LOG).adjusted(0, 0, dx, dy));
    // A centred control keeps the fraction of the width its centre had; the buttons also
    // stay at the bottom.
    const auto centreFraction = [](const QRect& r, int width)
    { return (r.left() + r.left() + r.width()) * 0.5 / width; };
    for (int id : {IDC_PROG_CLEAR, IDC_PROG_PAUSE, IDC_PROG_CANCEL, IDC_PROG_CURRENT_DONE_LABEL,
                   IDC_PROG_OVERALL_DONE_LABEL, IDC_PROG_CURRENT_SPEED_LABEL,
                   IDC_PROG_OVERALL_SPEED_LABEL, IDC_PROG_CURRENT_ELAPSED_LABEL,
                   IDC_PROG_OVERALL_ELAPSED_LABEL, IDC_PROG_CURRENT_ETA_LABEL,
                   IDC_PROG_OVERALL_ETA_LABEL, IDC_PROG_CURRENT_DONE, IDC_PROG_OVERALL_DONE,
                   IDC_PROG_CURRENT_SPEED, IDC_PROG_OVERALL_SPEED, IDC_PROG_CURRENT_ELAPSED,
                   IDC_PROG_OVERALL_ELAPSED, IDC_PROG_CURRENT_ETA, IDC_PROG_OVERALL_ETA})
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(after.at(id).size(), before.at(id).size());
        EXPECT_NEAR(centreFraction(after.at(id), w0 + dx), centreFraction(before.at(id), w0),
                    1.0 / (w0 + dx));
        const int down =
            (id == IDC_PROG_CLEAR || id == IDC_PROG_PAUSE || id == IDC_PROG_CANCEL) ? dy : 0;
        EXPECT_EQ(after.at(id).y(), before.at(id).y() + down);
    }
    // Not registered: the two captions stay.
    EXPECT_EQ(after.at(IDC_PROG_SOURCE_LABEL), before.at(IDC_PROG_SOURCE_LABEL));
    EXPECT_EQ(after.at(IDC_PROG_DESTINATION_LABEL), before.at(IDC_PROG_DESTINATION_LABEL));
}

// --- several files at once ------------------------------------------------------------------

// The outcome the window announces, as a screen reader hears it.
QString RunStatus(const QWidget& w)
{
    const auto* status = w.findChild<QLabel*>(Q("runStatus"));
    return status ? status->text() : QString();
}

// Name -> bytes of every file in a folder.
std::map<std::string, std::vector<uint8_t>> FolderBytes(const std::string& folder)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    return files;
}

TEST_F(ConvProgTest, ThreeJobsWriteWhatOneJobWritesUnderTheSameNames)
{
    // Different lengths, so the jobs finish out of order; two sources of one name and a name
    // already taken in the output folder.
    struct Source
    {
        const char* name;
        double seconds;
    };
    const Source sources[] = {{"long.wav", 3.0},  {"x/same.wav", 0.4}, {"y/same.wav", 1.5},
                              {"short.wav", 0.3}, {"taken.wav", 1.0},  {"mid.wav", 2.0}};
    std::vector<std::string> paths;
    for (const Source& s : sources)
    {
        WavSpec spec;
        spec.seconds = s.seconds;
        std::filesystem::create_directories(
            std::filesystem::path(m_dir / (std::string("in/") + s.name)).parent_path());
        paths.push_back(Wav(s.name, spec));
    }
    std::map<std::string, std::vector<uint8_t>> written[2];
    const unsigned jobs[] = {1, 3};
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(jobs[run]);
        AppSettingsRecord settings = m_settings;
        settings.DesDir = m_dir / ("out" + std::to_string(jobs[run]) + "/");
        std::filesystem::create_directories(settings.DesDir);
        std::ofstream(settings.DesDir + "taken.mp3") << "keep";
        const unsigned firstNumber = LogLineCounter + 1;
        CConvProg w(RunSettingsOf(settings));
        AddTasks(w, paths, settings);
        w.SetJobs(jobs[run]);
        std::vector<QString> titles;
        QObject::connect(&w, &QWidget::windowTitleChanged,
                         [&](const QString& title) { titles.push_back(title); });
        const int result =
            Exec(w,
                 [&]()
                 {
                     if (w.CurrentState() != CConvProg::State::Running)
                         QTest::mouseClick(Button(w, IDC_PROG_CANCEL), Qt::LeftButton);
                 });
        ASSERT_EQ(result, 0);
        ASSERT_EQ(w.CurrentState(), CConvProg::State::Finished);
        EXPECT_TRUE(w.RunThreadsEnded());
        EXPECT_EQ(w.windowTitle(), Q("Finished Converting"));
        EXPECT_EQ(RunStatus(w), Q("Finished converting, all done. 6 files converted."));
        for (int id : {IDC_PROG_CURRENT_DONE, IDC_PROG_OVERALL_DONE})
            EXPECT_EQ(Text(w, id), Q("100.00%"));
        // The title counts the tasks begun, in list order: every one, never backwards.
        int begun = 0;
        for (const QString& title : titles)
        {
            const QRegularExpressionMatch m =
                QRegularExpression(Q("^Converting (\\d)/6$")).match(title);
            if (!m.hasMatch())
                continue;
            EXPECT_EQ(m.captured(1).toInt(), begun + 1) << title.toStdString();
            begun = m.captured(1).toInt();
        }
        EXPECT_EQ(begun, 6);

        // Each task's six lines together, in list order and numbered in the order shown, as one
        // job logs them; then the totals and the finish line.
        const auto lines = Descriptions(w);
        ASSERT_EQ(lines.size(), 6u * 6u + 3u);
        for (size_t task = 0; task < 6; ++task)
        {
            const size_t at = task * 6;
            EXPECT_EQ(lines[at], std::string(99, '-'));
            EXPECT_EQ(lines[at + 1], "Start a new converting task.");
            EXPECT_EQ(lines[at + 2], "Source:  " + paths[task] + ".");
            ASSERT_TRUE(lines[at + 3].starts_with("Destination: ")) << lines[at + 3];
            EXPECT_TRUE(lines[at + 4].starts_with("Time elapsed ")) << lines[at + 4];
            EXPECT_EQ(lines[at + 5], "Converting status: OK.");
        }
        EXPECT_EQ(lines[9], "Destination: " + settings.DesDir + "same.mp3.");
        EXPECT_EQ(lines[15], "Destination: " + settings.DesDir + "same (2).mp3.");
        EXPECT_EQ(lines[36], std::string(99, '-'));
        EXPECT_TRUE(lines[37].starts_with("Total time elapsed ")) << lines[37];
        EXPECT_EQ(lines[38], "Finished converting, all done");
        QTreeWidget* log = LogList(w);
        for (int row = 0; row < log->topLevelItemCount(); ++row)
        {
            char number[16];
            std::snprintf(number, sizeof number, "%03u ", firstNumber + static_cast<unsigned>(row));
            EXPECT_EQ(log->topLevelItem(row)->text(1).toStdString(), number);
        }
        written[run] = FolderBytes(settings.DesDir);
        EXPECT_EQ(written[run]["taken.mp3"], (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    }
    EXPECT_EQ(written[0].size(), 7u);
    EXPECT_TRUE(written[0] == written[1]) << "three jobs wrote other files than one";
}

TEST_F(ConvProgTest, SeveralJobsPauseResumeAndCancelTogether)
{
    // Long enough that no file ends in the moments between the steps.
    WavSpec spec;
    spec.seconds = 90;
    std::vector<std::string> sources;
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"})
        sources.push_back(Wav(name, spec));
    CConvProg w(RunSettingsOf(m_settings));
    AddTasks(w, sources, m_settings);
    w.SetJobs(3);
    const auto out = [&](const char* name) { return m_settings.DesDir + name; };
    const auto encoded = [&]() { return w.Run().Counters().overallDone; };
    m_boxes.answer = platform::IdYes;
    enum class Step
    {
        Start,
        Paused,
        Resumed,
        Cancelled,
    } step = Step::Start;
    uint64_t pausedAt = 0;
    QString pausedPercent;
    QElapsedTimer still;
    const int result =
        Exec(w,
             [&]()
             {
                 QPushButton* pause = Button(w, IDC_PROG_PAUSE);
                 switch (step)
                 {
                 case Step::Start:
                     // Every job has begun its file and encoding is under way.
                     for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
                         if (!std::filesystem::exists(out(name)) ||
                             std::filesystem::file_size(out(name)) == 0)
                             return;
                     if (encoded() == 0)
                         return;
                     QTest::mouseClick(pause, Qt::LeftButton);
                     EXPECT_EQ(pause->text(), Q("Resume"));
                     step = Step::Paused;
                     pausedAt = encoded();
                     pausedPercent = Text(w, IDC_PROG_OVERALL_DONE);
                     still.start();
                     return;
                 case Step::Paused:
                     // Every job stands still (a block under way may still land first): the count
                     // stays the same over a few refreshes of the panels.
                     if (encoded() != pausedAt || Text(w, IDC_PROG_OVERALL_DONE) != pausedPercent)
                     {
                         pausedAt = encoded();
                         pausedPercent = Text(w, IDC_PROG_OVERALL_DONE);
                         still.restart();
                         return;
                     }
                     if (still.elapsed() < 500)
                         return;
                     EXPECT_FALSE(std::filesystem::exists(out("d.mp3")));
                     QTest::mouseClick(pause, Qt::LeftButton);
                     EXPECT_EQ(pause->text(), Q("Pause"));
                     step = Step::Resumed;
                     return;
                 case Step::Resumed:
                     if (encoded() <= pausedAt)
                         return;
                     step = Step::Cancelled;
                     QTest::mouseClick(Button(w, IDC_PROG_CANCEL), Qt::LeftButton);
                     return;
                 case Step::Cancelled:
                     return;
                 }
             });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(step, Step::Cancelled);
    EXPECT_TRUE(Asked());
    EXPECT_TRUE(w.RunThreadsEnded());
    EXPECT_FALSE(w.Run().IsRunning());
    EXPECT_EQ(w.CurrentState(), CConvProg::State::Aborting);
    EXPECT_EQ(w.windowTitle(), Q("Aborting, Please Wait..."));
    // Each begun file closed and tagged, cut short; none begun after Yes.
    const auto files = FolderBytes(m_settings.DesDir);
    EXPECT_EQ(files.size(), 3u);
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
    {
        EXPECT_TRUE(HasInfoTag(out(name))) << name;
        const DecodedInfo mp3 = Decode(out(name));
        EXPECT_TRUE(mp3.ok) << name;
        EXPECT_LT(mp3.Seconds(), 90.0) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(out("d.mp3")));
    const auto lines = Descriptions(w);
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "Finished converting, all done") ==
                lines.end());
}

TEST_F(ConvProgTest, FailedTaskEndsTheRunAlikeWhateverTheJobs)
{
    std::vector<std::string> sources;
    for (const char* name : {"p1.wav", "p2.wav", "p3.wav", "p4.wav"})
        sources.push_back(Wav(name));
    std::vector<std::string> oneJob;
    for (const unsigned jobs : {1u, 2u, 3u})
    {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        std::filesystem::remove_all(m_settings.DesDir);
        CConvProg w(RunSettingsOf(m_settings));
        AddTasks(w, sources, m_settings);
        w.SetJobs(jobs);
        const std::string gone = m_dir / "p2.wav";
        std::filesystem::rename(sources[1], gone); // listed, then gone
        w.show();
        ASSERT_TRUE(WaitForEnd(w));
        EXPECT_EQ(w.CurrentState(), CConvProg::State::Failed);
        // The failed state is announced once, after the last job ended.
        ASSERT_TRUE(QTest::qWaitFor([&]() { return !RunStatus(w).isEmpty(); }, 10000));
        EXPECT_TRUE(w.RunThreadsEnded());
        EXPECT_EQ(RunStatus(w),
                  Q("Converting failed. File Error: No such file or directory. 1 of 4 files "
                    "converted."));
        // No task begins after the failed one; the one before it is whole.
        const auto files = FolderBytes(m_settings.DesDir);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(Decode(m_settings.DesDir + "p1.mp3").ok);
        // The same lines as one job logs (times aside), and no totals.
        std::vector<std::string> lines = Descriptions(w);
        ASSERT_EQ(lines.size(), 12u);
        EXPECT_EQ(lines[10], "File Error: No such file or directory");
        EXPECT_EQ(lines[11], "Converting status: ERROR.");
        ASSERT_TRUE(lines[4].starts_with("Time elapsed ")) << lines[4];
        lines[4] = "Time elapsed";
        if (jobs == 1)
            oneJob = lines;
        else
            EXPECT_EQ(lines, oneJob);
        std::filesystem::rename(gone, sources[1]);
    }
}

} // namespace
