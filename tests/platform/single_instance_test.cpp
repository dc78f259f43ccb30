#include "platform/single_instance.h"

#include <QApplication>
#include <QDataStream>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

using platform::CSingleInstance;

namespace
{

// Set in a child copy of this test program: take the lock under this name, then die without
// releasing anything, as a crashed copy would.
constexpr char CrashEnv[] = "SONORIA_SINGLE_INSTANCE_CRASH";

// A name no other test run on the machine uses.
QString UniqueName(const char* what)
{
    static int counter = 0;
    return QStringLiteral("sonoria-test-%1-%2-%3")
        .arg(QString::fromUtf8(what))
        .arg(::getpid())
        .arg(++counter);
}

TEST(SingleInstanceTest, SecondCopyAsksTheFirstWhichGetsTheFiles)
{
    const QString name = UniqueName("pair");
    CSingleInstance first(name);
    ASSERT_TRUE(first.Acquire());
    QSignalSpy requests(&first, &CSingleInstance::showRequested);

    CSingleInstance second(name);
    EXPECT_FALSE(second.Acquire());
    EXPECT_FALSE(second.IsFirst());

    const QStringList files = {QStringLiteral("/music/a b.wav"),
                               QStringLiteral("/music/\u00e9t\u00e9/back\\slash.wav")};
    EXPECT_TRUE(second.AskFirstToShow(files, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.count() == 1; }, 5000));
    EXPECT_EQ(requests.at(0).at(0).toStringList(), files);

    // Without files it only asks to be shown.
    EXPECT_TRUE(second.AskFirstToShow({}, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.count() == 2; }, 5000));
    EXPECT_TRUE(requests.at(1).at(0).toStringList().isEmpty());
}

TEST(SingleInstanceTest, AskingWithNobodyListeningFailsInTime)
{
    CSingleInstance lonely(UniqueName("lonely"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(lonely.AskFirstToShow({}, 300));
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST(SingleInstanceTest, StrangersOnTheSocketAreDroppedAndTheFirstKeepsServing)
{
    const QString name = UniqueName("stranger");
    CSingleInstance first(name);
    ASSERT_TRUE(first.Acquire());
    QSignalSpy requests(&first, &CSingleInstance::showRequested);

    QLocalSocket stranger;
    stranger.connectToServer(first.ServerName());
    ASSERT_TRUE(stranger.waitForConnected(2000));
    stranger.write(QByteArray("GET / HTTP/1.0\r\n\r\n"));
    stranger.flush();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return stranger.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(requests.count(), 0);

    // Our tag with a list that claims four thousand million files and sends none.
    QLocalSocket liar;
    liar.connectToServer(first.ServerName());
    ASSERT_TRUE(liar.waitForConnected(2000));
    QByteArray lie;
    QDataStream(&lie, QIODevice::WriteOnly) << quint32(0x534F4E31) << quint32(0xFFFFFFF0);
    liar.write(lie);
    liar.flush();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return liar.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(requests.count(), 0);

    CSingleInstance second(name);
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.AskFirstToShow({}, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests.count() == 1; }, 5000));
}

TEST(SingleInstanceTest, LockAndSocketOfACrashedCopyDoNotBlockAStart)
{
    const QString name = UniqueName("crash");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromUtf8(CrashEnv), name);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(20000));
    ASSERT_EQ(child.exitCode(), 42) << child.readAllStandardError().toStdString();

    CSingleInstance next(name);
    // The dead copy left its lock file behind, and its socket name too.
    ASSERT_TRUE(QFile::exists(next.LockFilePath()));
    EXPECT_TRUE(next.Acquire());

    // And the new first copy is reachable under the old name.
    QSignalSpy requests(&next, &CSingleInstance::showRequested);
    CSingleInstance later(name);
    EXPECT_FALSE(later.Acquire());
    EXPECT_TRUE(later.AskFirstToShow({QStringLiteral("/x.wav")}, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests.count() == 1; }, 5000));
}

TEST(SingleInstanceTest, CopiesUnderDifferentNamesBothRunAndTheLockGoesWithTheFirst)
{
    const QString name = UniqueName("a");
    {
        CSingleInstance a(name);
        CSingleInstance b(UniqueName("b"));
        EXPECT_TRUE(a.Acquire());
        EXPECT_TRUE(b.Acquire());
        EXPECT_NE(a.LockFilePath(), b.LockFilePath());
        EXPECT_NE(a.ServerName(), b.ServerName());
    }
    // When the first copy ends, the next start is a first copy again.
    CSingleInstance again(name);
    EXPECT_TRUE(again.Acquire());
}

TEST(SingleInstanceTest, ActivateWindowRestoresAMinimisedWindowAndSkipsHiddenOnes)
{
    EXPECT_FALSE(platform::ActivateWindow(nullptr));
    QWidget window;
    window.resize(200, 100);
    EXPECT_FALSE(platform::ActivateWindow(&window)); // never shown: nothing to bring back

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(window.isMinimized());
    EXPECT_TRUE(platform::ActivateWindow(&window));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());

    // A maximised window that was minimised comes back maximised.
    window.setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    EXPECT_TRUE(platform::ActivateWindow(&window));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isMaximized());

    // With a dialog open over it, the dialog ends up in front, where the user must answer.
    QDialog busy(&window);
    busy.setModal(true);
    busy.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&busy));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(platform::ActivateWindow(&window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &busy; }, 5000));
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray crashName = qgetenv(CrashEnv);
    if (!crashName.isEmpty())
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication app(argc, argv);
        CSingleInstance dying(QString::fromUtf8(crashName));
        if (!dying.Acquire())
            return 1;
        // Leaves the lock file and the socket file behind: no destructor runs.
        ::_exit(42);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
