#include "platform/single_instance.h"

#include <QApplication>
#include <QDataStream>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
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

sockaddr_un AddressOf(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(),
                std::min(sizeof address.sun_path - 1, static_cast<std::size_t>(bytes.size())));
    return address;
}

// A client of our own making, below Qt: connects and then does only what the test says.
int ConnectRaw(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_un address = AddressOf(path);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True once the other end closed the connection.
bool ClosedByPeer(int fd)
{
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return got == 0 || (got < 0 && errno != EAGAIN);
}

// An environment variable set (or unset) for the object's life.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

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

TEST(SingleInstanceTest, TheLaunchFeedbackTravelsWithTheFiles)
{
    const QString name = UniqueName("launch");
    CSingleInstance first(name);
    ASSERT_TRUE(first.Acquire());
    std::vector<std::pair<QStringList, platform::LaunchFeedback>> requests;
    QObject::connect(&first, &CSingleInstance::showRequested,
                     [&](const QStringList& files, const platform::LaunchFeedback& launch)
                     { requests.emplace_back(files, launch); });

    CSingleInstance second(name);
    ASSERT_FALSE(second.Acquire());
    const platform::LaunchFeedback launch{QStringLiteral("openbox-42-host-sonoria_TIME1234"),
                                          QStringLiteral("wayland token \u00e9")};
    const QStringList files = {QStringLiteral("/music/a.wav")};
    EXPECT_TRUE(second.AskFirstToShow(files, 5000, launch));
    EXPECT_TRUE(second.LaunchDelivered());
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 1; }, 5000));
    EXPECT_EQ(requests[0].first, files);
    EXPECT_EQ(requests[0].second.startupId, launch.startupId);
    EXPECT_EQ(requests[0].second.activationToken, launch.activationToken);

    // Only the startup id, without files.
    EXPECT_TRUE(second.AskFirstToShow({}, 5000, {QStringLiteral("id-only"), QString()}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 2; }, 5000));
    EXPECT_TRUE(requests[1].first.isEmpty());
    EXPECT_EQ(requests[1].second.startupId, QStringLiteral("id-only"));
    EXPECT_TRUE(requests[1].second.activationToken.isEmpty());
}

// A running copy of an older build knows only requests without the launch feedback: it
// closes the connection on any other tag, and answers those with one byte.
TEST(SingleInstanceTest, AnOlderFirstCopyStillGetsTheFiles)
{
    const QString name = UniqueName("older");
    CSingleInstance probe(name);
    QLocalServer older;
    QLocalServer::removeServer(probe.ServerName());
    ASSERT_TRUE(older.listen(probe.ServerName()));
    QStringList received;
    int refused = 0;
    QObject::connect(&older, &QLocalServer::newConnection,
                     [&]
                     {
                         QLocalSocket* peer = older.nextPendingConnection();
                         QObject::connect(peer, &QLocalSocket::readyRead,
                                          [&, peer]
                                          {
                                              QDataStream in(peer);
                                              in.setVersion(QDataStream::Qt_6_0);
                                              in.startTransaction();
                                              quint32 tag = 0;
                                              QStringList files;
                                              in >> tag;
                                              if (tag != 0x534F4E31)
                                              {
                                                  ++refused;
                                                  peer->abort();
                                                  return;
                                              }
                                              in >> files;
                                              if (!in.commitTransaction())
                                                  return;
                                              received = files;
                                              peer->write("A", 1);
                                              peer->flush();
                                              peer->disconnectFromServer();
                                          });
                     });

    CSingleInstance second(name);
    const QStringList files = {QStringLiteral("/music/a.wav"), QStringLiteral("/music/b.wav")};
    EXPECT_TRUE(second.AskFirstToShow(files, 5000, {QStringLiteral("id_TIME5"), QString()}));
    EXPECT_FALSE(second.LaunchDelivered());
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(received, files);
}

TEST(SingleInstanceTest, StartupMessagesAndTimes)
{
    const std::pair<const char*, const char*> messages[] = {
        {"openbox-12-host-sonoria-0_TIME77", "remove: ID=openbox-12-host-sonoria-0_TIME77"},
        {"with space", "remove: ID=\"with space\""},
        {"q\"uote\\slash", "remove: ID=\"q\\\"uote\\\\slash\""},
    };
    for (const auto& [id, message] : messages)
        EXPECT_EQ(platform::StartupRemoveMessage(QString::fromUtf8(id)), QByteArray(message)) << id;

    const std::pair<const char*, std::optional<quint32>> times[] = {
        {"kde-1-host-2_TIME123456", 123456u}, {"a_TIME1_TIME99", 99u}, {"no-time", std::nullopt},
        {"bad_TIMEx1", std::nullopt},         {"", std::nullopt},
    };
    for (const auto& [id, time] : times)
        EXPECT_EQ(platform::StartupIdTime(QString::fromUtf8(id)), time) << id;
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

// The lock and the socket live in the user's own runtime folder: with none to be had (Qt's
// fallback below the temporary folder taken by somebody else, or open to all) a start is
// refused rather than listening where others can reach, and it leaves nothing behind.
TEST(SingleInstanceTest, OnlyAPrivateRuntimeFolderIsUsed)
{
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const std::string fallback = std::string("runtime-") + user->pw_name;
    const bool root = ::geteuid() == 0;
    struct Case
    {
        const char* what;
        int mode; // of the fallback folder made beforehand; 0: none
        bool othersOwn;
        bool accepted;
    };
    const Case cases[] = {
        {"fallback made by Qt", 0, false, true},
        {"fallback writable by all", 0777, false, false},
        {"fallback of another user", 0700, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.othersOwn && !root)
        {
            std::printf("skipped \"%s\": making a folder of another user needs root\n", c.what);
            continue;
        }
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const std::string tmpPath = QFile::encodeName(tmp.path()).toStdString();
        const ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
        const ScopedEnv tmpdir("TMPDIR", QByteArray::fromStdString(tmpPath));
        const std::string folder = tmpPath + "/" + fallback;
        if (c.mode != 0)
        {
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(folder.c_str(), static_cast<mode_t>(c.mode)), 0);
            if (c.othersOwn)
            {
                ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
            }
        }

        CSingleInstance instance(UniqueName("private"));
        EXPECT_EQ(instance.Acquire(), c.accepted);
        EXPECT_EQ(instance.ErrorString().isEmpty(), c.accepted)
            << instance.ErrorString().toStdString();
        if (c.accepted)
        {
            EXPECT_EQ(QFileInfo(instance.ServerName()).path(), QString::fromStdString(folder));
            EXPECT_EQ(QFileInfo(instance.LockFilePath()).path(), QString::fromStdString(folder));
            struct stat st = {};
            ASSERT_EQ(::stat(folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            continue;
        }
        // Nothing was made, neither in the temporary folder nor in the refused one.
        std::vector<std::string> made;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tmpPath))
            if (entry.path() != folder)
                made.push_back(entry.path().string());
        EXPECT_TRUE(made.empty()) << made.front();
    }
}

// Another user listening on the socket's path (possible only by root's doing, or where the
// folder is shared) gets no file name: the later copy refuses to send and says why.
TEST(SingleInstanceTest, AListenerOfAnotherUserGetsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing another user's listener needs root (setuid to nobody)";
    const QString name = UniqueName("stranger-listener");
    CSingleInstance later(name);
    // The first copy's lock is held, so `later` looks for a listener.
    QLockFile lock(later.LockFilePath());
    ASSERT_TRUE(lock.tryLock(0));

    int ready[2];
    int result[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(result, O_CLOEXEC), 0);
    const sockaddr_un address = AddressOf(later.ServerName());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Bound as root, in the root-owned folder; listening as nobody, which is whose
        // credentials a client sees.
        long total = -1;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(fd, 4) != 0)
            ::_exit(3);
        if (::write(ready[1], "r", 1) != 1)
            ::_exit(4);
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 20000) == 1)
        {
            const int client = ::accept(fd, nullptr, nullptr);
            total = 0;
            char buffer[4096];
            for (pollfd more{client, POLLIN, 0}; ::poll(&more, 1, 20000) == 1;)
            {
                const ssize_t got = ::read(client, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                total += got;
            }
        }
        ::unlink(address.sun_path);
        ::_exit(::write(result[1], &total, sizeof total) == sizeof total ? 0 : 5);
    }
    ::close(ready[1]);
    ::close(result[1]);
    char byte = 0;
    const bool listening = ::read(ready[0], &byte, 1) == 1;

    if (listening)
    {
        EXPECT_FALSE(later.Acquire());
        EXPECT_TRUE(later.ErrorString().isEmpty()) << later.ErrorString().toStdString();
        EXPECT_FALSE(later.AskFirstToShow({QStringLiteral("/home/me/secret plans.wav")}, 3000));
        EXPECT_EQ(later.ErrorString(),
                  later.ServerName() +
                      QStringLiteral(" belongs to another user; nothing was handed over"));
    }
    long received = -2;
    const bool reported = ::read(result[0], &received, sizeof received) == sizeof received;
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(result[0]);
    QFile::remove(later.ServerName()); // nobody may not remove it from root's folder
    ASSERT_TRUE(listening) << "the listener did not start, exit status " << status;
    ASSERT_TRUE(reported);
    EXPECT_EQ(received, 0) << "bytes the stranger received";
}

// A copy whose lock file was removed under it still answers on its socket: a new start must
// not take that socket over, but hand its files to it.
TEST(SingleInstanceTest, ASocketALiveCopyAnswersOnIsNeverTakenOver)
{
    const QString name = UniqueName("live");
    CSingleInstance first(name);
    ASSERT_TRUE(first.Acquire());
    QSignalSpy requests(&first, &CSingleInstance::showRequested);
    ASSERT_TRUE(QFile::remove(first.LockFilePath()));

    CSingleInstance second(name);
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.ErrorString().isEmpty()) << second.ErrorString().toStdString();
    EXPECT_TRUE(second.AskFirstToShow({QStringLiteral("/x.wav")}, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.count() == 1; }, 5000));
    EXPECT_EQ(requests.at(0).at(0).toStringList(), QStringList{QStringLiteral("/x.wav")});
}

// On its end a copy removes its own socket only, not one that replaced it under the name.
TEST(SingleInstanceTest, OnExitOnlyTheOwnSocketGoes)
{
    const QString name = UniqueName("own");
    QString path;
    int other = -1;
    {
        CSingleInstance first(name);
        ASSERT_TRUE(first.Acquire());
        path = first.ServerName();
        ASSERT_TRUE(QFile::exists(path));
        ASSERT_TRUE(QFile::remove(path));
        other = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = AddressOf(path);
        ASSERT_EQ(::bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(other, 4), 0);
    }
    EXPECT_TRUE(QFile::exists(path));
    ::close(other);
    QFile::remove(path);

    // And its own does go.
    {
        CSingleInstance first(name);
        ASSERT_TRUE(first.Acquire());
        ASSERT_TRUE(QFile::exists(first.ServerName()));
    }
    EXPECT_FALSE(QFile::exists(path));
}

// Holding the lock but unable to listen, a copy is neither the first nor a later one: it is
// told so, and keeps no lock that would turn the next start away.
TEST(SingleInstanceTest, AFailureToListenIsAnError)
{
    const QString name = UniqueName("nolisten");
    CSingleInstance blocked(name);
    // A folder where the socket would go cannot be replaced by it.
    ASSERT_TRUE(QDir().mkdir(blocked.ServerName()));
    EXPECT_FALSE(blocked.Acquire());
    EXPECT_FALSE(blocked.IsFirst());
    EXPECT_FALSE(blocked.ErrorString().isEmpty());
    ASSERT_TRUE(QDir().rmdir(blocked.ServerName()));

    CSingleInstance next(name);
    EXPECT_TRUE(next.Acquire()) << next.ErrorString().toStdString();
}

// Running out of descriptors while clients wait makes accepting pause, not stop: once
// descriptors are free again a later copy is served.
TEST(SingleInstanceTest, RunningOutOfDescriptorsDoesNotEndListening)
{
    const QString name = UniqueName("emfile");
    CSingleInstance first(name);
    ASSERT_TRUE(first.Acquire());
    QSignalSpy requests(&first, &CSingleInstance::showRequested);

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    const auto open =
        static_cast<rlim_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator{}));
    rlimit low = old;
    low.rlim_cur = open + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Clients until not one descriptor is left, so the first copy's accept fails.
    std::vector<int> clients;
    int connected = 0;
    for (int fd; (fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) >= 0;)
    {
        clients.push_back(fd);
        const sockaddr_un address = AddressOf(first.ServerName());
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            ++connected;
    }
    const int exhausted = errno;
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    for (const int fd : clients)
        ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
    ASSERT_EQ(exhausted, EMFILE);
    ASSERT_GT(connected, 0);

    EXPECT_TRUE(QFile::exists(first.ServerName()));
    CSingleInstance second(name);
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.AskFirstToShow({QStringLiteral("/after.wav")}, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests.count() == 1; }, 5000));
}

// Many clients that connect and send nothing: those beyond the first sixteen are closed at
// once, the rest when their time is up, and a later copy is served in the end.
TEST(SingleInstanceTest, IdleClientsBeyondTheLimitAreClosedAtOnce)
{
    const QString name = UniqueName("idle");
    CSingleInstance first(name);
    ASSERT_TRUE(first.Acquire());
    QSignalSpy requests(&first, &CSingleInstance::showRequested);

    std::vector<int> clients;
    for (int i = 0; i < 40; ++i)
    {
        const int fd = ConnectRaw(first.ServerName());
        ASSERT_GE(fd, 0) << std::strerror(errno);
        clients.push_back(fd);
    }
    const auto closed = [&] { return std::count_if(clients.begin(), clients.end(), ClosedByPeer); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed() >= 24; }, 20000)) << closed();
    EXPECT_EQ(closed(), 24);

    CSingleInstance second(name);
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.AskFirstToShow({}, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests.count() == 1; }, 5000));
    for (const int fd : clients)
        ::close(fd);
}

// Requests that grow past what one may hold are dropped while they come in, however many
// clients send them; a long list of a real copy still arrives whole.
TEST(SingleInstanceTest, OversizedRequestsAreDroppedAndLongListsArriveWhole)
{
    const QString name = UniqueName("big");
    CSingleInstance first(name);
    ASSERT_TRUE(first.Acquire());
    QSignalSpy requests(&first, &CSingleInstance::showRequested);

    const auto header = [](quint32 count, quint32 firstBytes)
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << quint32(0x534F4E31) << count << firstBytes;
        return bytes;
    };
    struct Case
    {
        const char* what;
        QByteArray start;
    };
    // Each client then sends filler: path text of the declared length and beyond.
    const Case cases[] = {
        {"one path of 15 MiB", header(1, 15u << 20)},
        {"a hundred paths of 64 KiB", header(100, 64u << 10)},
    };
    constexpr qint64 Offer = 2 << 20;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        struct Client
        {
            int fd;
            qint64 sent;
            bool closed;
        };
        std::vector<Client> clients;
        for (int i = 0; i < 20; ++i)
        {
            const int fd = ConnectRaw(first.ServerName());
            ASSERT_GE(fd, 0) << std::strerror(errno);
            // What the kernel holds for a client stays well below what it offers, whatever
            // the system's default.
            const int buffer = 64 * 1024;
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
            clients.push_back({fd, 0, false});
        }
        const QByteArray filler(64 * 1024, 'a');
        const auto pushAll = [&]
        {
            bool allClosed = true;
            for (Client& client : clients)
            {
                if (!client.closed && client.sent < Offer)
                {
                    const QByteArray& chunk = client.sent == 0 ? c.start : filler;
                    const ssize_t put =
                        ::send(client.fd, chunk.constData(), static_cast<std::size_t>(chunk.size()),
                               MSG_DONTWAIT | MSG_NOSIGNAL);
                    if (put > 0)
                        client.sent += put;
                    else if (put < 0 && errno != EAGAIN)
                        client.closed = true;
                }
                client.closed = client.closed || ClosedByPeer(client.fd);
                allClosed = allClosed && client.closed;
            }
            return allClosed;
        };
        EXPECT_TRUE(QTest::qWaitFor(pushAll, 30000));
        for (const Client& client : clients)
        {
            EXPECT_LT(client.sent, Offer) << "a client sent all it offered";
            ::close(client.fd);
        }
    }
    EXPECT_EQ(requests.count(), 0);

    // Paths of 100,000 characters, three megabytes in all: more than one request may hold.
    QStringList files;
    for (int i = 0; i < 15; ++i)
        files.append(QStringLiteral("/%1/").arg(i) + QString(100000, QChar(u'\u00e9')));
    CSingleInstance second(name);
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.AskFirstToShow(files, 20000));
    QStringList received;
    EXPECT_TRUE(QTest::qWaitFor(
        [&]
        {
            received.clear();
            for (const QList<QVariant>& request : requests)
                received += request.at(0).toStringList();
            return received.size() >= files.size();
        },
        5000));
    EXPECT_EQ(received, files);
}

// The lock and the socket are named by a key made from the executable's name: names of
// letters, digits, '.', '_' and '-' keep the key they always had (a running copy of an installed
// build is still found), any other byte is written as %XX, so no two names share a key.
TEST(SingleInstanceTest, TheKeyKeepsEveryNameApart)
{
    const QString uid = QString::number(::getuid());
    const QString longPlain = QStringLiteral("sonoria-") + QString(60, QChar(u'x'));
    const QString longAccented = QString(30, QChar(u'\u00e9'));
    const struct
    {
        QString name;
        const char* key; // null: only bounded and apart from the others
    } cases[] = {
        {QStringLiteral("Sonoria"), "Sonoria"},
        {QStringLiteral("Sonoria.Portable-2024.10_build-rc1"),
         "Sonoria.Portable-2024.10_build-rc1"},
        // Long plain names keep their shortened key: 27 characters, '-', 12 digits of SHA-1.
        {longPlain, "sonoria-xxxxxxxxxxxxxxxxxxx-d93ca62a858a"},
        {QStringLiteral("sonoria copy"), "sonoria%20copy"},
        {QStringLiteral("sonoria_copy"), "sonoria_copy"},
        {QStringLiteral("sonoria%20copy"), "sonoria%2520copy"},
        {QStringLiteral("sonoria%"), "sonoria%25"},
        {QStringLiteral("sonoria\u00e9"), "sonoria%C3%A9"},
        {QStringLiteral("sonoria\u00c9"), "sonoria%C3%89"},
        {QStringLiteral("sonoria\u0301"), "sonoria%CC%81"},
        {QStringLiteral("sonoria\U0001F3B5"), "sonoria%F0%9F%8E%B5"},
        {QStringLiteral("sonoria__"), "sonoria__"},
        {QStringLiteral("sonoria\\copy"), "sonoria%5Ccopy"},
        {longPlain + u'y', nullptr},
        {longAccented, nullptr},
        {longAccented + u'\u00e8', nullptr},
        {longPlain + u' ', nullptr},
        {longPlain + u'_', nullptr},
        {longPlain + QStringLiteral("%20"), nullptr},
    };
    std::set<QString> servers;
    std::set<QString> locks;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name.toStdString());
        const CSingleInstance instance(c.name);
        const QString server = QFileInfo(instance.ServerName()).fileName();
        const QString lock = QFileInfo(instance.LockFilePath()).fileName();
        ASSERT_TRUE(server.endsWith(u'-' + uid + QStringLiteral(".socket")))
            << server.toStdString();
        ASSERT_TRUE(lock.endsWith(u'-' + uid + QStringLiteral(".lock"))) << lock.toStdString();
        const QString key = server.chopped(uid.size() + 8);
        EXPECT_EQ(lock.chopped(uid.size() + 6), key);
        if (c.key)
        {
            EXPECT_EQ(key.toStdString(), c.key);
        }
        // Within a file name, and short enough for a local socket address in any usual
        // runtime folder.
        EXPECT_LE(key.size(), 40);
        for (const QChar ch : key)
            EXPECT_TRUE(ch.unicode() < 0x80 &&
                        (ch.isLetterOrNumber() || QStringLiteral("._-%").contains(ch)))
                << key.toStdString();
        EXPECT_TRUE(servers.insert(server).second) << "shared socket " << server.toStdString();
        EXPECT_TRUE(locks.insert(lock).second) << "shared lock " << lock.toStdString();
    }
}

// A long executable name still makes a socket path a local socket address can hold, and a
// later copy of the same name finds the first.
TEST(SingleInstanceTest, ALongNameStillServes)
{
    const QString names[] = {
        UniqueName("long") + QString(200, QChar(u'x')),
        UniqueName("long") + QString(200, QChar(u'\u00e9')),
    };
    for (const QString& name : names)
    {
        SCOPED_TRACE(name.toStdString());
        CSingleInstance first(name);
        ASSERT_TRUE(first.Acquire()) << first.ErrorString().toStdString();
        QSignalSpy requests(&first, &CSingleInstance::showRequested);
        CSingleInstance second(name);
        EXPECT_FALSE(second.Acquire());
        EXPECT_TRUE(second.AskFirstToShow({}, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return requests.count() == 1; }, 5000));
        // Names alike up to the point where they are shortened still differ.
        CSingleInstance other(name + QStringLiteral("y"));
        EXPECT_NE(other.ServerName(), first.ServerName());
    }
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

// The progress window of a conversion is a modal window of its own, not the main window's
// child, and may be minimised on its own: it comes back too, in front, or behind the message
// box open over it.
TEST(SingleInstanceTest, ActivateWindowBringsBackAMinimisedProgressWindow)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QDialog progress;
    progress.setWindowModality(Qt::ApplicationModal);
    progress.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
    QWidget other;
    other.show();

    const auto minimiseAndActivateOther = [&]
    {
        progress.setWindowState(Qt::WindowMinimized);
        ASSERT_TRUE(progress.isMinimized());
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    };
    minimiseAndActivateOther();
    EXPECT_TRUE(platform::ActivateWindow(&window));
    EXPECT_FALSE(progress.isMinimized());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &progress; }, 5000));

    QDialog box(&progress);
    box.setModal(true);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    minimiseAndActivateOther();
    EXPECT_TRUE(platform::ActivateWindow(&window));
    EXPECT_FALSE(progress.isMinimized());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; }, 5000));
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
