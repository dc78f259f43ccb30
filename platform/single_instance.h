// One running copy per executable name and user: the first copy holds a lock file and listens
// on a local socket; a later copy finds the lock taken, asks the first to show its window
// (optionally handing it files) and ends.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QWidget;

namespace platform
{

class CSingleInstance : public QObject
{
    Q_OBJECT

public:
    // `name` is the application name (the executable's file name without its extension); the
    // lock and the socket are named after it and the user, so copies under other names and
    // other users' copies never meet.
    explicit CSingleInstance(const QString& name, QObject* parent = nullptr);
    ~CSingleInstance() override;

    // The executable's file name without its extension, "Sonoria" when it is unknown.
    static QString ApplicationName();

    // True for the first copy, which then keeps the lock and answers later copies until this
    // object goes. A lock left by a copy that died is taken over. Where no lock file can be
    // made at all (a folder without write access), the copy runs: refusing to start would be
    // worse than a second window.
    bool Acquire();
    bool IsFirst() const { return m_bFirst; }

    // For a later copy: asks the first copy to show itself and take `files` (none: only show).
    // Serves this thread's events while it waits, at most `timeoutMs`. True when the first
    // copy received the request.
    bool AskFirstToShow(const QStringList& files = {}, int timeoutMs = 5000);

    // Where the lock lives and what the socket is called; for tests and diagnostics.
    QString LockFilePath() const { return m_strLockPath; }
    QString ServerName() const { return m_strServerName; }

signals:
    // In the first copy, on its thread: a later copy asked it to show itself.
    void showRequested(const QStringList& files);

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);

    QString m_strLockPath;
    QString m_strServerName;
    std::unique_ptr<QLockFile> m_pLock;
    QLocalServer* m_pServer = nullptr;
    bool m_bFirst = false;
};

// Brings a top-level window to the front: restored when minimised, raised and activated, then
// the modal dialog open over it, if any.
// False (nothing done) for a missing or hidden window.
bool ActivateWindow(QWidget* window);

} // namespace platform
