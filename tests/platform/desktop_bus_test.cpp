// The desktop services on the session bus: nothing waits where there is no bus or no service,
// and, on a private bus of our own with stand-in services, the calls carry what they should
// and a service that never answers cannot hold the caller.
#include "platform/desktop_notify.h"
#include "platform/file_manager.h"
#include "platform/session_bus.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <mutex>

namespace
{

// A bound far above any answer and far below a hang.
constexpr qint64 kPromptMs = 1500;

// With no session bus reachable, every desktop call must return false at once; the one clock
// covers both phases, so neither a bus search nor a connection attempt may wait.
TEST(DesktopBus, NoSessionBusAnswersFalseAtOnce)
{
    const QString file = QStringLiteral("/tmp/x.wav");
    QElapsedTimer clock;
    clock.start();
    // No address and no per-user socket: no bus, and none is started.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Pointing the runtime folder at a path that does not exist leaves no per-user bus socket to
    // be found.
    qputenv("XDG_RUNTIME_DIR", "/nonexistent-runtime-dir");
    // Each call below returns false instead of blocking, first with no address and then with an
    // address nobody serves.
    EXPECT_FALSE(platform::DesktopSessionBus().isConnected());
    EXPECT_FALSE(platform::NotifyDesktop(QStringLiteral("Done"), QStringLiteral("3 files")));
    EXPECT_FALSE(platform::ShowItemProperties(file));
    // An address where nothing listens.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-dir/bus");
    EXPECT_FALSE(platform::NotifyDesktop(QStringLiteral("Done"), QStringLiteral("3 files")));
    EXPECT_FALSE(platform::ShowItemProperties(file));
    // Five calls in two phases must all finish inside the one bound together.
    EXPECT_LT(clock.elapsed(), kPromptMs);
}

// Installed handlers take the place of the bus, so NotifyDesktop and ShowItemProperties call them
// directly and pass their result back.
TEST(DesktopBus, ReplaceableHandlersSeeTheCalls)
{
    QString seen;
    platform::DesktopServices services;
    // Both lambdas hold a reference to seen; restoring the old services before the test returns
    // keeps them from outliving it, and since only EXPECT checks run first, that restore is always
    // reached.
    services.notify = [&](const QString& s, const QString& b)
    {
        seen = s + QLatin1Char('|') + b;
        return true;
    };
    services.itemProperties = [&](const QString& path)
    {
        seen = path;
        return true;
    };
    // InstallDesktopServices returns the set it replaced, and putting it back leaves the bus path
    // in place for later tests.
    const platform::DesktopServices old = platform::InstallDesktopServices(services);
    EXPECT_TRUE(platform::NotifyDesktop(QStringLiteral("S"), QStringLiteral("B")));
    EXPECT_EQ(seen, QStringLiteral("S|B"));
    EXPECT_TRUE(platform::ShowItemProperties(QStringLiteral("/a/b.wav")));
    EXPECT_EQ(seen, QStringLiteral("/a/b.wav"));
    platform::InstallDesktopServices(old);
}

// --- A private bus with stand-in services -------------------------------------------------

struct NotifyCall
{
    // Notify fills this with braces, so the fields must stay in this order, which differs from the
    // D-Bus argument order: replacesId comes after the four texts here.
    QString appName, appIcon, summary, body;
    uint replacesId = 99;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 99;
};

// Stands in for the notification service; its slot signature is the D-Bus method the caller
// reaches, and because the slot runs on the fixture's service thread while the test reads calls
// from its own thread, both sides lock mutex.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    std::mutex mutex;
    std::vector<NotifyCall> calls;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout)
    {
        std::lock_guard lock(mutex);
        calls.push_back(
            {appName, appIcon, summary, body, replacesId, actions, hints, expireTimeout});
        // The tests check only the recorded call, not the returned id.
        return 7;
    }
};

// Stands in for the file manager service; QDBusContext gives the slot access to the message it is
// answering, which sendErrorReply and setDelayedReply need.
class FakeFileManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    enum class Mode
    {
        Answer,
        Refuse,
        Silent,
    };
    // Atomic because the test thread switches the mode while the service thread reads it.
    std::atomic<Mode> mode{Mode::Answer};
    std::mutex mutex;
    std::vector<QStringList> uris;
    std::vector<QString> startupIds;

public slots:
    // Every call is recorded before the mode is looked at, so refused and unanswered calls are
    // counted too.
    void ShowItemProperties(const QStringList& itemUris, const QString& startupId)
    {
        {
            std::lock_guard lock(mutex);
            uris.push_back(itemUris);
            startupIds.push_back(startupId);
        }
        // In Answer mode the slot simply returns and Qt sends the empty reply; setDelayedReply
        // tells Qt to send none, and since the message is not kept, none ever comes and the caller
        // has to rely on its own timeout.
        if (mode == Mode::Refuse)
            sendErrorReply(QDBusError::NotSupported, QStringLiteral("not here"));
        else if (mode == Mode::Silent)
            setDelayedReply(true); // and never reply
    }
};

class PrivateBus : public testing::Test
{
protected:
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // A machine without the daemon skips these tests instead of failing them.
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        const QString config = QString::fromStdString(m_dir / "bus.conf");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=");
        file.write(m_dir.Path().c_str());
        file.write("</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\"/><allow eavesdrop=\"true\"/>"
                   "<allow own=\"*\"/></policy></busconfig>\n");
        file.close();

        // --nofork keeps the daemon as this process's child, so terminate in TearDown stops it;
        // --print-address=1 writes the bus address to standard output.
        m_daemon.start(daemon,
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForStarted(5000));
        QByteArray line;
        // Reads for at most 50 waits of 100 ms, about five seconds, until a whole line has
        // arrived, since the address can come in pieces.
        for (int i = 0; i < 50 && !line.contains('\n'); ++i)
        {
            m_daemon.waitForReadyRead(100);
            line += m_daemon.readAllStandardOutput();
        }
        m_address = QString::fromUtf8(line.trimmed());
        ASSERT_FALSE(m_address.isEmpty()) << m_daemon.readAllStandardError().constData();

        // Named connections, so TearDown can close them by name; the same names are opened again
        // by the next test's SetUp.
        m_client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_address, QStringLiteral("client")));
        m_server = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(m_address, QStringLiteral("server")));
        ASSERT_TRUE(m_client->isConnected());
        ASSERT_TRUE(m_server->isConnected());
        // The services answer from a thread of their own while the caller blocks.
        m_notifications.moveToThread(&m_thread);
        m_fileManager.moveToThread(&m_thread);
        m_thread.start();
    }

    // TearDown also runs after a skip or a failed assertion in SetUp, so each step copes with
    // parts never made: empty pointers, a thread never started and a daemon never running.
    void TearDown() override
    {
        m_client.reset();
        m_server.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
        m_thread.quit();
        m_thread.wait();
        if (m_daemon.state() != QProcess::NotRunning)
        {
            m_daemon.terminate();
            m_daemon.waitForFinished(5000);
        }
    }

    // Exports every slot of the object at path and claims the service name on the server
    // connection; a failed ASSERT here ends only Offer, not the calling test.
    void Offer(QObject& object, const QString& service, const QString& path)
    {
        ASSERT_TRUE(m_server->registerObject(path, &object, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_server->registerService(service));
    }

    testing_support::TempDir m_dir;
    QProcess m_daemon;
    QString m_address;
    std::unique_ptr<QDBusConnection> m_client, m_server;
    QThread m_thread;
    FakeNotifications m_notifications;
    FakeFileManager m_fileManager;
};

// Nothing owns either service name on this bus, so both calls fail, and within the bound.
TEST_F(PrivateBus, WithoutServicesNothingIsCalled)
{
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(platform::NotifyDesktop(*m_client, QStringLiteral("S"), QStringLiteral("B")));
    EXPECT_FALSE(platform::ShowItemProperties(*m_client, QStringLiteral("/tmp/a.wav")));
    EXPECT_LT(clock.elapsed(), kPromptMs);
}

TEST_F(PrivateBus, NotificationCarriesTheTexts)
{
    Offer(m_notifications, QStringLiteral("org.freedesktop.Notifications"),
          QStringLiteral("/org/freedesktop/Notifications"));
    EXPECT_TRUE(platform::NotifyDesktop(*m_client, QStringLiteral("Finished converting, all done"),
                                        QStringLiteral("2 files converted")));
    // NotifyDesktop returned true, so the reply came after the slot ran; the lock orders this read
    // after the service thread's write.
    std::lock_guard lock(m_notifications.mutex);
    ASSERT_EQ(m_notifications.calls.size(), 1u);
    const NotifyCall& call = m_notifications.calls[0];
    // The application name, icon and desktop-entry hint are the fixed values the sender puts in
    // every notification.
    EXPECT_EQ(call.appName, QStringLiteral("Sonoria"));
    // The installed entry and icon, named by their desktop id.
    EXPECT_EQ(call.appIcon, QStringLiteral("com.quillory.Sonoria"));
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("com.quillory.Sonoria"));
    // A replacesId of 0 asks for a new notification, and an expireTimeout of -1 leaves the expiry
    // to the server.
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.summary, QStringLiteral("Finished converting, all done"));
    EXPECT_EQ(call.body, QStringLiteral("2 files converted"));
    EXPECT_TRUE(call.actions.isEmpty());
    EXPECT_EQ(call.expireTimeout, -1);
}

TEST_F(PrivateBus, FileManagerGetsTheFileAsAnEncodedUri)
{
    Offer(m_fileManager, QStringLiteral("org.freedesktop.FileManager1"),
          QStringLiteral("/org/freedesktop/FileManager1"));
    // The file name holds a space, a hash and a percent sign, which must reach the service
    // percent-encoded.
    EXPECT_TRUE(platform::ShowItemProperties(*m_client, QStringLiteral("/music/a b#1%.wav")));

    m_fileManager.mode = FakeFileManager::Mode::Refuse;
    EXPECT_FALSE(platform::ShowItemProperties(*m_client, QStringLiteral("/music/c.wav")));

    // A file manager that never answers holds the caller no longer than the bound.
    m_fileManager.mode = FakeFileManager::Mode::Silent;
    QElapsedTimer clock;
    clock.start();
    // The last argument is the reply timeout, here 300 ms, well inside the bound.
    EXPECT_FALSE(platform::ShowItemProperties(*m_client, QStringLiteral("/music/d.wav"), 300));
    EXPECT_LT(clock.elapsed(), kPromptMs);

    std::lock_guard lock(m_fileManager.mutex);
    // Three calls were recorded, including the refused one and the unanswered one, and each item
    // list holds one file URI; for instance the space becomes %20, # becomes %23 and % becomes
    // %25.
    ASSERT_EQ(m_fileManager.uris.size(), 3u);
    EXPECT_EQ(m_fileManager.uris[0], QStringList{QStringLiteral("file:///music/a%20b%231%25.wav")});
    EXPECT_EQ(m_fileManager.uris[1], QStringList{QStringLiteral("file:///music/c.wav")});
    // The startup id is sent empty.
    EXPECT_EQ(m_fileManager.startupIds[0], QString());
}

} // namespace

int main(int argc, char** argv)
{
    // Nothing a test does may reach the user's own desktop.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent-dir/bus");
    // InitGoogleTest runs first and removes its own flags from argc and argv, so the application
    // object sees only what is left.
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

#include "desktop_bus_test.moc"
