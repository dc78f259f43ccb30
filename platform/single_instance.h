// One running copy per executable name and user: the first copy holds a lock file and listens
// on a local socket beside it, both in the user's private runtime folder; a later copy finds
// the lock taken, asks the first to show its window (optionally handing it files and the
// desktop's launch feedback) and ends.
#pragma once

#include "platform/launch_feedback.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

#include <sys/types.h>

class QSocketNotifier;

namespace platform
{

class CSingleInstance : public QObject
{
    Q_OBJECT

public:
    // `name` is the application name (the executable's file name without its extension); the
    // lock and the socket are named after it and the user, so copies under other names and
    // other users' copies never meet. Both live in the runtime folder (XDG_RUNTIME_DIR, or
    // Qt's private fallback below the temporary folder): a user with two runtime folders (a
    // desktop and an ssh session) runs one copy in each, and neither disturbs the other.
    explicit CSingleInstance(const QString& name, QObject* parent = nullptr);
    ~CSingleInstance() override;

    // The executable's file name without its extension, "Sonoria" when it is unknown.
    static QString ApplicationName();

    // True for the first copy, which then keeps the lock and answers later copies until this
    // object goes. A lock or socket left by a copy that died is taken over; a socket a live
    // copy still answers on is never removed (that copy is the first, even if its lock file
    // went). False for a later copy, and when this copy can be neither (no private runtime
    // folder, no lock file, no socket): then ErrorString() says why and the copy must not run.
    bool Acquire();
    bool IsFirst() const { return m_bFirst; }

    // For a later copy: asks the first copy to show itself and take `files` (none: only show)
    // and `launch`. Serves this thread's events while it waits, at most `timeoutMs`. True when
    // the first copy received the request. Nothing is sent to a socket another user listens
    // on: then ErrorString() says so. A first copy too old to take the launch feedback gets
    // the files alone; LaunchDelivered() then says false and this copy ends the feedback.
    bool AskFirstToShow(const QStringList& files = {}, int timeoutMs = 5000,
                        const LaunchFeedback& launch = {});
    bool LaunchDelivered() const { return m_bLaunchDelivered; }

    // Why the last Acquire or AskFirstToShow failed; empty when it did not, or when it only
    // found no answer.
    QString ErrorString() const { return m_strError; }

    // Where the lock and the socket live; for tests and diagnostics.
    QString LockFilePath() const { return m_strLockPath; }
    QString ServerName() const { return m_strServerName; }

signals:
    // In the first copy, on its thread: a later copy asked it to show itself.
    void showRequested(const QStringList& files, const platform::LaunchFeedback& launch);

private:
    bool Listen();
    void StopListening();
    void OnAcceptable();

    QString m_strLockPath;
    QString m_strServerName;
    QString m_strError;
    std::unique_ptr<QLockFile> m_pLock;
    bool m_bFirst = false;
    bool m_bLaunchDelivered = false;

    int m_nListenFd = -1;
    // Held in reserve for accepting when the process runs out of descriptors.
    int m_nSpareFd = -1;
    QSocketNotifier* m_pNotifier = nullptr;
    // Which file is ours: on exit only that one is removed.
    dev_t m_socketDev = 0;
    ino_t m_socketIno = 0;
    // Accepting again after the process ran out of descriptors.
    QTimer m_acceptRetry;
    // Parent of the connections being read; destroyed first, while this object is whole.
    QObject m_peers;
};

} // namespace platform
