// The program's command line: options, files made absolute, files reaching the list of a
// shown window, a second start handing its files to the first, and --version run for real.
#include "app/kota_app.h"
#include "app/kota_dlg.h"
#include "controls/report_ctrl.h"
#include "platform/single_instance.h"
#include "platform/window_message.h"
#include "settings/app_settings.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/user_env.h"

#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace testing_support;

namespace
{

constexpr unsigned WaitMs = 20000;

using Action = CommandLine::Action;

TEST(CommandLineTest, OptionsAndFiles)
{
    const QString cwd = QStringLiteral("/home/u/music");
    struct Case
    {
        QStringList args;
        Action action;
        QStringList files;
    };
    const Case cases[] = {
        {{}, Action::Run, {}},
        // Relative names against the working folder, cleaned; absolute ones kept.
        {{QStringLiteral("a.wav"), QStringLiteral("../b c.wav"), QStringLiteral("/x/./y/")},
         Action::Run,
         {QStringLiteral("/home/u/music/a.wav"), QStringLiteral("/home/u/b c.wav"),
          QStringLiteral("/x/y")}},
        // After "--" a name may start with a dash.
        {{QStringLiteral("--"), QStringLiteral("-take 1.wav")},
         Action::Run,
         {QStringLiteral("/home/u/music/-take 1.wav")}},
        // --version wins over everything, even an unknown option; then help.
        {{QStringLiteral("a.wav"), QStringLiteral("--bogus"), QStringLiteral("--version")},
         Action::Version,
         {}},
        {{QStringLiteral("-h"), QStringLiteral("a.wav")}, Action::Help, {}},
        {{QStringLiteral("--help")}, Action::Help, {}},
        {{QStringLiteral("a.wav"), QStringLiteral("--bogus")}, Action::Error, {}},
        // One dash and a word is one unknown option, not a cluster of letters.
        {{QStringLiteral("-reverse")}, Action::Error, {}},
    };
    for (const Case& c : cases)
    {
        const CommandLine cmd =
            ParseCommandLine(QStringList{QStringLiteral("sonoria")} + c.args, cwd);
        EXPECT_EQ(cmd.action, c.action) << c.args.join(u' ').toStdString();
        EXPECT_EQ(cmd.files, c.files) << c.args.join(u' ').toStdString();
        EXPECT_EQ(cmd.error.isEmpty(), c.action != Action::Error);
    }
}

TEST(CommandLineTest, NamesThatAreNotUtf8ReachTheLoadAsTheirBytes)
{
    TempDir dir;
    // Text stays text; bytes that are not UTF-8 travel as an address of those bytes, through
    // the parse (and a hand-over to a running copy) to the load.
    const std::string names[] = {"plain.wav", "caf\xc3\xa9.wav", "caf\xe9.wav", "\xff\xfe.wav",
                                 "new\nline.wav"};
    QStringList args{QStringLiteral("sonoria")};
    for (const std::string& name : names)
        args.push_back(CommandLineArgument((dir / name).c_str()));
    EXPECT_EQ(args[1], QString::fromStdString(dir / "plain.wav"));
    EXPECT_EQ(args[2], QString::fromStdString(dir / "caf\xc3\xa9.wav"));
    const CommandLine cmd = ParseCommandLine(args, QStringLiteral("/elsewhere"));
    ASSERT_EQ(cmd.action, Action::Run);
    const LoadRequest request = CommandLineLoadRequest(cmd.files);
    ASSERT_EQ(request.paths.size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(request.paths[i], dir / names[i]);
}

// The environment of a start without any display, with a runtime folder of its own so that
// Qt has no warning of its own to print first.
QProcessEnvironment WithoutDisplay(const QTemporaryDir& runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    return env;
}

// The real executable: --version and --help print and end without a display or a lock.
TEST(CommandLineTest, VersionAndHelpNeedNoDisplay)
{
    for (const char* option : {"--version", "--help"})
    {
        QProcess sonoria;
        const QTemporaryDir runtime;
        sonoria.setProcessEnvironment(WithoutDisplay(runtime));
        sonoria.start(QStringLiteral(SONORIA_PATH), {QString::fromLatin1(option)});
        ASSERT_TRUE(sonoria.waitForFinished(20000));
        EXPECT_EQ(sonoria.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(sonoria.exitCode(), 0) << sonoria.readAllStandardError().toStdString();
        const QString out = QString::fromLocal8Bit(sonoria.readAllStandardOutput());
        if (std::string(option) == "--version")
            EXPECT_EQ(out, VersionLine() + u'\n');
        else
            EXPECT_TRUE(out.startsWith(QStringLiteral("usage: sonoria "))) << out.toStdString();
    }
    EXPECT_TRUE(VersionLine().startsWith(QStringLiteral("sonoria ")));
}

// The real executable: an unknown option ends with the usage on standard error and status 2,
// with or without a display; Qt's own options still reach Qt.
TEST(CommandLineTest, AnUnknownOptionIsAUsageErrorEvenWithoutADisplay)
{
    const std::vector<QStringList> cases = {
        {QStringLiteral("--bogus")},
        {QStringLiteral("--bogus"), QStringLiteral("a.wav")},
        {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--bogus")},
    };
    for (const QStringList& arguments : cases)
    {
        QProcess sonoria;
        const QTemporaryDir runtime;
        sonoria.setProcessEnvironment(WithoutDisplay(runtime));
        sonoria.start(QStringLiteral(SONORIA_PATH), arguments);
        ASSERT_TRUE(sonoria.waitForFinished(20000));
        const QString err = QString::fromLocal8Bit(sonoria.readAllStandardError());
        const std::string what = arguments.join(u' ').toStdString();
        EXPECT_EQ(sonoria.exitStatus(), QProcess::NormalExit) << what << ": " << err.toStdString();
        EXPECT_EQ(sonoria.exitCode(), 2) << what << ": " << err.toStdString();
        EXPECT_TRUE(err.startsWith(QStringLiteral("sonoria: Unknown option 'bogus'.\n")))
            << what << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("\nusage: sonoria [FILE | FOLDER]...\n")))
            << what << ": " << err.toStdString();
        EXPECT_TRUE(sonoria.readAllStandardOutput().isEmpty()) << what;
    }
}

// The test's own user folders, profile and message boxes; a folder of WAV files to name.
class CommandLineWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(user.Config()));
        AppSettings = AppSettingsRecord{};

        // A folder with a WAV file, a subfolder and a file that is no WAV; one loose file.
        WavSpec spec;
        spec.seconds = 0.2;
        std::filesystem::create_directories(files / "album/cd2");
        WriteWav(files / "album/b.wav", spec);
        WriteWav(files / "album/cd2/c.WAV", spec);
        std::ofstream(files / "album/cover.txt") << "no audio";
        WriteWav(files / "a \u00e9t\u00e9.wav", spec);
    }

    static bool WaitRows(const CKOTADlg& dlg, int rows)
    {
        return platform::WaitServingMessages(
            [&]() { return !dlg.IsLoading() && dlg.List().GetRowCount() == rows; }, WaitMs);
    }

    using Texts = std::vector<std::string>;
    static Texts Names(const CKOTADlg& dlg)
    {
        Texts texts;
        for (int r = 0; r < dlg.List().GetRowCount(); ++r)
            texts.push_back(dlg.List().GetCellText(r, ColName).toStdString());
        return texts;
    }

    // A name for the single instance no other run on the machine uses.
    static QString InstanceName()
    {
        static int counter = 0;
        return QStringLiteral("sonoria-cmdline-test-%1-%2").arg(::getpid()).arg(++counter);
    }

    ScopedUserFolders user;
    MessageBoxRecorder boxes;
    TempDir files;
};

TEST_F(CommandLineWindowTest, FilesAndFoldersOfTheCommandLineReachTheListOnceShown)
{
    // Named relative to the working folder, as a shell passes them; a missing one is skipped
    // as a drop skips it.
    const CommandLine cmd =
        ParseCommandLine({QStringLiteral("sonoria"), QStringLiteral("album"),
                          QStringLiteral("missing.wav"), QString::fromUtf8("a \u00e9t\u00e9.wav")},
                         QString::fromStdString(files.Path()));
    ASSERT_EQ(cmd.action, Action::Run);

    CKOTADlg dlg;
    CKOTAApp::LoadWhenShown(dlg, cmd.files);
    QApplication::processEvents();
    EXPECT_EQ(dlg.List().GetRowCount(), 0); // nothing loads into a window not yet shown
    dlg.show();
    ASSERT_TRUE(WaitRows(dlg, 3)) << dlg.List().GetRowCount();
    // Sorted by name after the load, as Add files leaves them.
    EXPECT_EQ(Names(dlg), (Texts{"a \u00e9t\u00e9.wav", "b.wav", "c.WAV"}));
    EXPECT_EQ(dlg.List().GetCellText(2, ColPath).toStdString(), files / "album/cd2/");
    EXPECT_TRUE(boxes.boxes.empty());
    dlg.CloseMainWindow();
}

TEST_F(CommandLineWindowTest, SecondStartHandsItsFilesToTheFirst)
{
    const QString name = InstanceName();
    platform::CSingleInstance first(name);
    ASSERT_TRUE(first.Acquire());
    CKOTADlg dlg;
    CKOTAApp::ConnectInstance(first, dlg);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    // The second copy runs in the album folder: its relative name must reach the first whole.
    platform::CSingleInstance second(name);
    ASSERT_FALSE(second.Acquire());
    const CommandLine cmd = ParseCommandLine({QStringLiteral("sonoria"), QStringLiteral("b.wav")},
                                             QString::fromStdString(files / "album"));
    EXPECT_EQ(CKOTAApp::HandToFirst(second, cmd.files), 0);
    ASSERT_TRUE(WaitRows(dlg, 1));
    EXPECT_EQ(Names(dlg), (Texts{"b.wav"}));
    EXPECT_EQ(dlg.List().GetCellText(0, ColPath).toStdString(), files / "album/");

    // Without files a second start only raises the first: the list stays. The first runs its
    // handler in the same step that sends its answer (both copies live on this thread), so a
    // load the handler started would run by now; a later one shows in the count below.
    EXPECT_EQ(CKOTAApp::HandToFirst(second, {}), 0);
    EXPECT_FALSE(dlg.IsLoading());
    EXPECT_EQ(dlg.List().GetRowCount(), 1);

    // A folder handed over is walked; the rows add to those there.
    EXPECT_EQ(CKOTAApp::HandToFirst(second, {QString::fromStdString(files / "album")}), 0);
    ASSERT_TRUE(WaitRows(dlg, 3)) << dlg.List().GetRowCount();
    dlg.CloseMainWindow();
}

TEST_F(CommandLineWindowTest, NobodyAnsweringIsAFailure)
{
    platform::CSingleInstance lonely(InstanceName());
    EXPECT_EQ(CKOTAApp::HandToFirst(lonely, {QStringLiteral("/x.wav")}, 300), 1);
}

// Files handed over while a long load runs wait for it: the first load is not cut short.
TEST_F(CommandLineWindowTest, FilesHandedDuringALoadWaitForIt)
{
    WavSpec spec;
    spec.seconds = 0.1;
    spec.rate = 8000;
    spec.channels = 1;
    std::filesystem::create_directories(files / "many");
    std::ofstream(files / "many/a_refused.wav") << "plain text";
    for (int i = 0; i < 100; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "b_%03d.wav", i);
        WriteWav(files / ("many/" + std::string(name)), spec);
    }

    const QString name = InstanceName();
    platform::CSingleInstance first(name);
    ASSERT_TRUE(first.Acquire());
    CKOTADlg dlg;
    CKOTAApp::ConnectInstance(first, dlg);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    // The refused file's message box holds the loader early on: there the request arrives.
    boxes.onBox = [&](const std::string&)
    {
        platform::CallOnThreadOf(&dlg,
                                 [&]()
                                 {
                                     EXPECT_TRUE(dlg.IsLoading());
                                     emit first.showRequested(
                                         {QString::fromStdString(files / "album/b.wav")}, {});
                                 });
    };
    CKOTAApp::LoadWhenShown(dlg, {QString::fromStdString(files / "many")});
    ASSERT_TRUE(WaitRows(dlg, 102)) << dlg.List().GetRowCount();
    const Texts names = Names(dlg);
    EXPECT_EQ(std::count(names.begin(), names.end(), "b.wav"), 1);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    dlg.CloseMainWindow();
}

} // namespace
