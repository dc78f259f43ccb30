#include "platform/single_instance.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

namespace platform
{
namespace
{

// The request a later copy sends: this tag, then the list of files. The tag keeps a stray
// client of the same socket name from being taken for a copy of ours.
constexpr quint32 RequestTag = 0x534F4E31; // "SON1"
// The first copy's answer: one byte.
constexpr char Acknowledge = 'A';
// A request larger than this is not ours; the connection is dropped.
constexpr qint64 MaxRequestBytes = 16 * 1024 * 1024;

constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_0;

// A name safe as a file name and a socket name.
QString SafeName(const QString& name)
{
    QString safe;
    for (const QChar c : name)
        safe += (c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.') ? c : QChar(u'_');
    return safe.isEmpty() ? QStringLiteral("Sonoria") : safe;
}

} // namespace

CSingleInstance::CSingleInstance(const QString& name, QObject* parent) : QObject(parent)
{
    // The user's id rather than the name: it cannot contain anything a file name refuses.
    const QString key = SafeName(name) + u'-' + QString::number(::getuid());
    m_strServerName = key;
    // The runtime folder is the user's own; elsewhere the user's id in the name keeps copies
    // of different users apart.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    m_strLockPath = folder + u'/' + key + QStringLiteral(".lock");
}

CSingleInstance::~CSingleInstance()
{
    if (m_pServer)
        m_pServer->close();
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
    m_pLock = std::make_unique<QLockFile>(m_strLockPath);
    // Stale only when the owner is gone: a running copy may hold the lock for weeks.
    m_pLock->setStaleLockTime(0);
    if (!m_pLock->tryLock(0))
    {
        if (m_pLock->error() == QLockFile::LockFailedError)
            return false;
        // No lock file can be made here: run as the only copy we know of.
        m_pLock.reset();
        m_bFirst = true;
        return true;
    }
    m_bFirst = true;

    // Holding the lock, any socket under our name belongs to a copy that died.
    QLocalServer::removeServer(m_strServerName);
    m_pServer = new QLocalServer(this);
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_pServer->listen(m_strServerName))
        qWarning("single instance: cannot listen on %s: %s", qPrintable(m_strServerName),
                 qPrintable(m_pServer->errorString()));
    connect(m_pServer, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    return true;
}

void CSingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_pServer->nextPendingConnection())
    {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        // A client that never sends anything is dropped after a while.
        QTimer::singleShot(10000, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket);
    }
}

void CSingleInstance::OnReadyRead(QLocalSocket* socket)
{
    if (socket->bytesAvailable() > MaxRequestBytes)
    {
        socket->abort();
        return;
    }
    QDataStream in(socket);
    in.setVersion(StreamVersion);
    in.startTransaction();
    quint32 tag = 0;
    quint32 count = 0;
    in >> tag >> count;
    // The list is read by hand: a count that was never sent with its strings must not make
    // us reserve room for it. Each string takes at least its 4-byte length.
    const bool sane = tag == RequestTag && count <= MaxRequestBytes / 4;
    QStringList files;
    for (quint32 i = 0; sane && i < count && in.status() == QDataStream::Ok; ++i)
    {
        QString file;
        in >> file;
        files.append(file);
    }
    if (!in.commitTransaction())
    {
        // Incomplete: wait for the rest, unless what came already is not ours.
        if (in.status() != QDataStream::ReadPastEnd || (tag != 0 && !sane))
            socket->abort();
        return;
    }
    if (!sane)
    {
        socket->abort();
        return;
    }
    socket->write(&Acknowledge, 1);
    socket->flush();
    socket->disconnectFromServer();
    emit showRequested(files);
}

bool CSingleInstance::AskFirstToShow(const QStringList& files, int timeoutMs)
{
    QByteArray request;
    {
        QDataStream out(&request, QIODevice::WriteOnly);
        out.setVersion(StreamVersion);
        out << RequestTag << files;
    }

    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    bool answered = false;
    QEventLoop loop;
    connect(&socket, &QLocalSocket::connected, &loop,
            [&]
            {
                socket.write(request);
                socket.flush();
            });
    connect(&socket, &QLocalSocket::readyRead, &loop,
            [&]
            {
                if (socket.read(1) == QByteArray(1, Acknowledge))
                    answered = true;
                loop.quit();
            });
    connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);

    // The first copy may hold the lock but not listen yet: try again until the time is up.
    while (!answered && clock.elapsed() < timeoutMs)
    {
        socket.abort();
        socket.connectToServer(m_strServerName);
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        deadline.start(static_cast<int>(left));
        if (socket.state() != QLocalSocket::UnconnectedState)
            loop.exec();
        deadline.stop();
        if (answered || socket.state() == QLocalSocket::ConnectedState)
            break;
        QEventLoop pause;
        QTimer::singleShot(50, &pause, &QEventLoop::quit);
        pause.exec();
    }
    socket.abort();
    return answered;
}

bool ActivateWindow(QWidget* window)
{
    if (!window || !window->isVisible())
        return false;
    window = window->window();
    if (window->isMinimized())
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    // A dialog open over the window (the busy dialog, a message box) comes to the front too,
    // as it is where the user has to answer.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window)
    {
        modal->raise();
        modal->activateWindow();
    }
    return true;
}

} // namespace platform
