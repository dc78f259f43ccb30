#include "platform/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform
{
namespace
{

// The request a later copy sends: this tag, then the list of files. The tag keeps a stray
// client of the socket from being taken for a copy of ours.
constexpr quint32 RequestTag = 0x534F4E31; // "SON1"
// The same followed by the launch feedback, two more strings: startup id, activation token.
// A copy that only knows "SON1" closes the connection without an answer, and the sender
// hands the files over again as "SON1".
constexpr quint32 LaunchRequestTag = 0x534F4E32; // "SON2"
constexpr quint32 LaunchStrings = 2;
// The first copy's answer: one byte.
constexpr char Acknowledge = 'A';
// The most one request may hold. A path handed over is one argument made absolute: at most
// 128 KiB (the kernel's limit for one argument) and the working folder, about 264 KiB as
// UTF-16; a longer list goes in several requests. With MaxPendingConnections readers the
// window holds no more than 16 MiB for requests, however many clients try.
constexpr qint64 MaxRequestBytes = 1024 * 1024;
// Connections being read at once; more are closed as they come (a later copy tries again).
constexpr int MaxPendingConnections = 16;
// A client that has not sent its whole request by then is dropped.
constexpr int RequestTimeoutMs = 5000;
// After running out of descriptors, accepting is tried again this much later.
constexpr int AcceptRetryMs = 100;

constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_0;

// The name as part of a file name, one key per name: the bytes of [A-Za-z0-9._-] stay as they
// are, every other byte of its UTF-8 (and so '%' itself) becomes %XX. Replacing them instead
// would let "a b" and "a_b" share one copy; a plain name keeps the key earlier builds gave it,
// so their running copy is still found. A long key is shortened with a digest of the whole
// name, so the socket's path stays within the 108 bytes a local socket address holds.
QString SafeName(const QString& name)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    QString safe;
    for (const char byte : name.toUtf8())
    {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.')
        {
            safe += QLatin1Char(byte);
            continue;
        }
        safe += QLatin1Char('%');
        safe += QLatin1Char(Hex[c >> 4]);
        safe += QLatin1Char(Hex[c & 0xF]);
    }
    if (safe.isEmpty())
        return QStringLiteral("Sonoria");
    constexpr int MaxLength = 40;
    if (safe.size() <= MaxLength)
        return safe;
    const QByteArray digest =
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return safe.left(MaxLength - 13) + u'-' + QString::fromLatin1(digest);
}

// Empty when `folder` is a folder only this user can write to: the socket in it must not be
// reachable or replaceable by anybody else.
QString FolderProblem(const QString& folder)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return QStringLiteral("cannot use the runtime folder %1: %2")
            .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("the runtime folder %1 is not a folder").arg(folder);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("the runtime folder %1 belongs to another user").arg(folder);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("the runtime folder %1 is writable by other users").arg(folder);
    return {};
}

// The user a connected local socket's other end runs as; -1 when it cannot be told.
uid_t PeerUid(qintptr fd)
{
    ucred cred{};
    socklen_t length = sizeof cred;
    if (fd < 0 || ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return static_cast<uid_t>(-1);
    return cred.uid;
}

bool MakeAddress(const QByteArray& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

enum class SocketState
{
    None,  // nothing at the path
    Live,  // somebody listens there
    Stale, // a file nobody listens on
    Error,
};

// Whether a copy still listens at `path`: only a refused connection proves nobody does.
SocketState ProbeSocket(const QByteArray& path)
{
    struct stat st = {};
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? SocketState::None : SocketState::Error;
    sockaddr_un address{};
    if (!MakeAddress(path, address))
        return SocketState::Error;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return SocketState::Error;
    SocketState state = SocketState::Live;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        switch (errno)
        {
        case EAGAIN: // a full backlog: a listener that is busy, not gone
        case EINPROGRESS:
            break;
        case ECONNREFUSED:
            state = SocketState::Stale;
            break;
        case ENOENT:
            state = SocketState::None;
            break;
        default:
            state = SocketState::Error;
        }
    }
    ::close(fd);
    return state;
}

QString NoRuntimeFolder()
{
    return QStringLiteral("no private runtime folder for the lock and the socket (set "
                          "XDG_RUNTIME_DIR to a folder only you can write to)");
}

QString Errno()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// One connection of a later copy, read as it arrives: the header, then each path once it is
// whole, so nothing is parsed twice and nothing beyond MaxRequestBytes is kept.
class CRequestPeer : public QObject
{
public:
    using Handler = std::function<void(const QStringList&, const LaunchFeedback&)>;

    CRequestPeer(int fd, QObject* parent, Handler handler)
        : QObject(parent), m_pSocket(new QLocalSocket(this)), m_handler(std::move(handler))
    {
        // Qt stops reading from the socket once this much waits: the bound holds even
        // before we look.
        m_pSocket->setReadBufferSize(MaxRequestBytes + 1);
        if (!m_pSocket->setSocketDescriptor(fd))
        {
            ::close(fd);
            Finish();
            return;
        }
        connect(m_pSocket, &QLocalSocket::readyRead, this, &CRequestPeer::OnReadyRead);
        connect(m_pSocket, &QLocalSocket::disconnected, this,
                [this]
                {
                    m_state = State::Closed;
                    m_deadline.stop();
                    deleteLater();
                });
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this,
                [this]
                {
                    // What came in while the window was busy counts before the time is up,
                    // and the answer to it gets its own time to go out.
                    if (m_state == State::Reading)
                    {
                        OnReadyRead();
                        if (m_state == State::Answered)
                        {
                            m_deadline.start(RequestTimeoutMs);
                            return;
                        }
                    }
                    Finish();
                });
        m_deadline.start(RequestTimeoutMs);
    }

    ~CRequestPeer() override
    {
        // Closing must not call back into this half-destroyed object.
        m_pSocket->disconnect(this);
        m_pSocket->abort();
    }

    // Still reading a request: counts against MaxPendingConnections.
    bool IsReading() const { return m_state == State::Reading; }

private:
    enum class State
    {
        Reading,
        Answered, // the answer is on its way; the socket closes once it went
        Closed,
    };
    enum class Step
    {
        More,
        Done,
        Bad,
    };

    void OnReadyRead()
    {
        if (m_state != State::Reading)
            return;
        switch (Parse())
        {
        case Step::More:
            return;
        case Step::Bad:
            Finish();
            return;
        case Step::Done:
            m_state = State::Answered;
            m_pSocket->write(&Acknowledge, 1);
            m_pSocket->flush();
            m_pSocket->disconnectFromServer();
            m_handler(m_files, m_launch);
            return;
        }
    }

    Step Parse()
    {
        if (m_nConsumed + m_pSocket->bytesAvailable() > MaxRequestBytes)
            return Step::Bad;
        if (!m_bHeader)
        {
            if (m_pSocket->bytesAvailable() < 8)
                return Step::More;
            const QByteArray header = m_pSocket->read(8);
            m_nConsumed = 8;
            const quint32 tag = qFromBigEndian<quint32>(header.constData());
            m_nCount = qFromBigEndian<quint32>(header.constData() + 4);
            // Each path takes at least its 4-byte length.
            if ((tag != RequestTag && tag != LaunchRequestTag) ||
                m_nCount > (MaxRequestBytes - 8) / 4)
                return Step::Bad;
            m_nStrings = m_nCount + (tag == LaunchRequestTag ? LaunchStrings : 0);
            m_bHeader = true;
        }
        while (static_cast<quint32>(m_files.size()) < m_nStrings)
        {
            char length[4];
            if (m_pSocket->peek(length, 4) < 4)
                return Step::More;
            const quint32 bytes = qFromBigEndian<quint32>(length);
            if (bytes == 0xFFFFFFFFu) // a null string
            {
                m_pSocket->skip(4);
                m_nConsumed += 4;
                m_files.append(QString());
                continue;
            }
            if (bytes % 2 != 0 || m_nConsumed + 4 + bytes > MaxRequestBytes)
                return Step::Bad;
            if (m_pSocket->bytesAvailable() < 4 + qint64(bytes))
                return Step::More;
            const QByteArray element = m_pSocket->read(4 + qint64(bytes));
            m_nConsumed += element.size();
            QDataStream in(element);
            in.setVersion(StreamVersion);
            QString file;
            in >> file;
            if (in.status() != QDataStream::Ok)
                return Step::Bad;
            m_files.append(file);
        }
        if (m_nStrings > m_nCount)
        {
            m_launch.startupId = m_files.value(int(m_nCount));
            m_launch.activationToken = m_files.value(int(m_nCount) + 1);
            m_files.resize(int(m_nCount));
        }
        return Step::Done;
    }

    void Finish()
    {
        m_state = State::Closed;
        m_deadline.stop();
        m_pSocket->abort();
        deleteLater();
    }

    QLocalSocket* m_pSocket;
    Handler m_handler;
    QTimer m_deadline;
    State m_state = State::Reading;
    bool m_bHeader = false;
    quint32 m_nCount = 0;
    // The files and, in a "SON2" request, the launch feedback after them.
    quint32 m_nStrings = 0;
    qint64 m_nConsumed = 0;
    QStringList m_files;
    LaunchFeedback m_launch;
};

QByteArray MakeRequest(const QStringList& files, const LaunchFeedback* launch)
{
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    out << (launch ? LaunchRequestTag : RequestTag) << files;
    if (launch)
        out << launch->startupId << launch->activationToken;
    return request;
}

// The requests for `files`: one, unless the list is longer than one request may be. The
// last one carries `launch` when it is not empty.
QList<QByteArray> MakeRequests(const QStringList& files, const LaunchFeedback& launch,
                               QStringList& lastFiles)
{
    QList<QByteArray> requests;
    QStringList part;
    // The launch feedback's room is kept in every part: any of them may be the last.
    const qint64 reserve =
        launch.IsEmpty() ? 0
                         : 8 + 2 * qint64(launch.startupId.size() + launch.activationToken.size());
    qint64 size = 8 + reserve;
    const auto flush = [&]
    {
        requests.append(MakeRequest(part, nullptr));
        lastFiles = part;
        part.clear();
        size = 8 + reserve;
    };
    for (const QString& file : files)
    {
        const qint64 bytes = 4 + 2 * qint64(file.size());
        if (!part.isEmpty() && size + bytes > MaxRequestBytes)
            flush();
        part.append(file);
        size += bytes;
    }
    flush();
    if (!launch.IsEmpty())
        requests.last() = MakeRequest(lastFiles, &launch);
    return requests;
}

enum class Delivery
{
    Answered,
    NoAnswer,
    Stranger,
    Refused, // read and closed without an answer (with `refusable` only)
};

// Sends one request to the socket at `path` and waits for the answer until `deadlineMs` on
// `clock`. A request closed without an answer is sent again, unless `refusable`: then the
// first copy did not understand it.
Delivery Deliver(const QString& path, const QByteArray& request, const QElapsedTimer& clock,
                 qint64 deadlineMs, bool refusable)
{
    QLocalSocket socket;
    bool answered = false;
    bool stranger = false;
    bool sent = false;
    QEventLoop loop;
    QObject::connect(&socket, &QLocalSocket::connected, &loop,
                     [&]
                     {
                         // Whoever listens there gets the user's file names: only the user.
                         if (PeerUid(socket.socketDescriptor()) != ::geteuid())
                         {
                             stranger = true;
                             socket.abort();
                             loop.quit();
                             return;
                         }
                         socket.write(request);
                         socket.flush();
                         sent = true;
                     });
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop,
                     [&]
                     {
                         if (socket.read(1) == QByteArray(1, Acknowledge))
                             answered = true;
                         loop.quit();
                     });
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);

    // The first copy may hold the lock but not listen yet, or have no room for us right now:
    // try again until the time is up.
    while (!answered && !stranger && clock.elapsed() < deadlineMs)
    {
        socket.abort();
        socket.connectToServer(path);
        const qint64 left = deadlineMs - clock.elapsed();
        if (left <= 0 || stranger)
            break;
        deadline.start(static_cast<int>(left));
        if (socket.state() != QLocalSocket::UnconnectedState && !answered)
            loop.exec();
        deadline.stop();
        if (!answered && socket.bytesAvailable() > 0 &&
            socket.read(1) == QByteArray(1, Acknowledge))
            answered = true;
        if (answered || stranger || socket.state() == QLocalSocket::ConnectedState)
            break;
        if (sent && refusable)
        {
            socket.abort();
            return Delivery::Refused;
        }
        QEventLoop pause;
        QTimer::singleShot(50, &pause, &QEventLoop::quit);
        pause.exec();
    }
    socket.abort();
    if (stranger)
        return Delivery::Stranger;
    return answered ? Delivery::Answered : Delivery::NoAnswer;
}

} // namespace

CSingleInstance::CSingleInstance(const QString& name, QObject* parent) : QObject(parent)
{
    // The user's id rather than the name: it cannot contain anything a file name refuses.
    const QString key = SafeName(name) + u'-' + QString::number(::getuid());
    // Only the user's own runtime folder: a shared folder such as /tmp would let anybody
    // take the name first. Without one, Acquire refuses.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!folder.isEmpty())
    {
        m_strLockPath = folder + u'/' + key + QStringLiteral(".lock");
        m_strServerName = folder + u'/' + key + QStringLiteral(".socket");
    }
    m_acceptRetry.setSingleShot(true);
    m_acceptRetry.setInterval(AcceptRetryMs);
    connect(&m_acceptRetry, &QTimer::timeout, this,
            [this]
            {
                if (!m_pNotifier)
                    return;
                // The spare may have gone to another thread's file meanwhile.
                if (m_nSpareFd < 0)
                    m_nSpareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                m_pNotifier->setEnabled(true);
            });
}

CSingleInstance::~CSingleInstance()
{
    const QObjectList peers = m_peers.children();
    qDeleteAll(peers);
    StopListening();
    if (m_pLock)
        m_pLock->unlock();
}

QString CSingleInstance::ApplicationName()
{
    const QString path = QCoreApplication::applicationFilePath();
    const QString base = QFileInfo(path).completeBaseName();
    return base.isEmpty() ? QStringLiteral("Sonoria") : base;
}

bool CSingleInstance::Acquire()
{
    if (m_bFirst)
        return true;
    m_strError.clear();
    if (m_strLockPath.isEmpty())
    {
        m_strError = NoRuntimeFolder();
        return false;
    }
    m_strError = FolderProblem(QFileInfo(m_strLockPath).path());
    if (!m_strError.isEmpty())
        return false;

    auto lock = std::make_unique<QLockFile>(m_strLockPath);
    // Stale only when the owner is gone: a running copy may hold the lock for weeks.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
    {
        if (lock->error() != QLockFile::LockFailedError)
            m_strError = QStringLiteral("cannot create the lock file %1").arg(m_strLockPath);
        return false;
    }

    // Holding the lock, a socket under our name is left by a copy that died, unless a copy
    // still answers on it (its lock file was removed under it): that copy stays the first.
    const QByteArray path = QFile::encodeName(m_strServerName);
    switch (ProbeSocket(path))
    {
    case SocketState::Live:
        return false;
    case SocketState::Stale:
        if (::unlink(path.constData()) != 0 && errno != ENOENT)
        {
            m_strError =
                QStringLiteral("cannot remove the old socket %1: %2").arg(m_strServerName, Errno());
            return false;
        }
        break;
    case SocketState::Error:
        m_strError = QStringLiteral("cannot check the socket %1").arg(m_strServerName);
        return false;
    case SocketState::None:
        break;
    }
    if (!Listen())
        return false;
    m_pLock = std::move(lock);
    m_bFirst = true;
    return true;
}

bool CSingleInstance::Listen()
{
    const QByteArray path = QFile::encodeName(m_strServerName);
    sockaddr_un address{};
    if (!MakeAddress(path, address))
    {
        m_strError = QStringLiteral("the socket path %1 is too long").arg(m_strServerName);
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    struct stat st = {};
    if (!bound || ::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 64) != 0 ||
        ::lstat(path.constData(), &st) != 0)
    {
        m_strError = QStringLiteral("cannot listen on %1: %2").arg(m_strServerName, Errno());
        if (bound)
            ::unlink(path.constData());
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_nListenFd = fd;
    m_nSpareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    m_socketDev = st.st_dev;
    m_socketIno = st.st_ino;
    m_pNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CSingleInstance::OnAcceptable);
    return true;
}

void CSingleInstance::StopListening()
{
    if (m_nListenFd < 0)
        return;
    delete m_pNotifier;
    m_pNotifier = nullptr;
    m_acceptRetry.stop();
    ::close(m_nListenFd);
    m_nListenFd = -1;
    if (m_nSpareFd >= 0)
        ::close(m_nSpareFd);
    m_nSpareFd = -1;
    // Only our own socket: another copy may have put its own under the name since.
    const QByteArray path = QFile::encodeName(m_strServerName);
    struct stat st = {};
    if (::lstat(path.constData(), &st) == 0 && st.st_dev == m_socketDev && st.st_ino == m_socketIno)
        ::unlink(path.constData());
}

void CSingleInstance::OnAcceptable()
{
    // A bounded batch, so a flood of clients cannot starve the window's other events.
    for (int i = 0; i < 64; ++i)
    {
        const int fd = ::accept4(m_nListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
        {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN)
                return;
            if ((errno == EMFILE || errno == ENFILE) && m_nSpareFd >= 0)
            {
                // Out of descriptors: the spare one takes the waiting client off the backlog
                // to close it (a later copy tries again), so the socket does not stay
                // readable with nobody served. Nothing here may need a descriptor.
                ::close(m_nSpareFd);
                const int shed =
                    ::accept4(m_nListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                // Out of descriptors, accept fails even with nobody waiting.
                const bool drained = shed < 0 && errno == EAGAIN;
                if (shed >= 0)
                    ::close(shed);
                m_nSpareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                if (drained)
                    return;
                if (shed >= 0)
                    continue;
            }
            // Out of memory, or no spare descriptor: the clients wait in the backlog, and
            // accepting resumes shortly. Listening goes on either way.
            m_pNotifier->setEnabled(false);
            m_acceptRetry.start();
            return;
        }
        int pending = 0;
        for (const QObject* child : m_peers.children())
            if (const auto* peer = dynamic_cast<const CRequestPeer*>(child);
                peer && peer->IsReading())
                ++pending;
        if (pending >= MaxPendingConnections || PeerUid(fd) != ::geteuid())
        {
            ::close(fd);
            continue;
        }
        new CRequestPeer(fd, &m_peers,
                         [this](const QStringList& files, const LaunchFeedback& launch)
                         { emit showRequested(files, launch); });
    }
}

bool CSingleInstance::AskFirstToShow(const QStringList& files, int timeoutMs,
                                     const LaunchFeedback& launch)
{
    m_strError.clear();
    m_bLaunchDelivered = false;
    if (m_strServerName.isEmpty())
    {
        m_strError = NoRuntimeFolder();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    QStringList lastFiles;
    const QList<QByteArray> requests = MakeRequests(files, launch, lastFiles);
    for (qsizetype i = 0; i < requests.size(); ++i)
    {
        const bool withLaunch = !launch.IsEmpty() && i + 1 == requests.size();
        Delivery delivery = Deliver(m_strServerName, requests[i], clock, timeoutMs, withLaunch);
        if (delivery == Delivery::Refused)
            delivery =
                Deliver(m_strServerName, MakeRequest(lastFiles, nullptr), clock, timeoutMs, false);
        else if (delivery == Delivery::Answered && withLaunch)
            m_bLaunchDelivered = true;
        switch (delivery)
        {
        case Delivery::Answered:
            break;
        case Delivery::Refused:
        case Delivery::NoAnswer:
            return false;
        case Delivery::Stranger:
            m_strError = QStringLiteral("%1 belongs to another user; nothing was handed over")
                             .arg(m_strServerName);
            return false;
        }
    }
    return true;
}

} // namespace platform
