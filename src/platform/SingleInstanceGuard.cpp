#include "SingleInstanceGuard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace platform {

namespace {

const QByteArray kRaiseRequest = "raise\n";
const QByteArray kRaiseReply = "ok\n";

// The guard is per user: the temporary folder and the socket namespace may be shared by
// all users of the machine.
QString userTag() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    QString tag;
    for (const QChar c : user) {
        const bool plain = (c >= QChar('a') && c <= QChar('z')) ||
                           (c >= QChar('A') && c <= QChar('Z')) ||
                           (c >= QChar('0') && c <= QChar('9')) || c == QChar('_');
        tag += plain ? c : QChar('_');
    }
    return tag.isEmpty() ? QStringLiteral("user") : tag;
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& key, QObject* parent) : QObject(parent) {
    const QString name = key + QChar('-') + userTag();
    m_lockPath = QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock"));
    m_serverName = name;
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

bool SingleInstanceGuard::tryAcquire() {
    if (m_lock && m_lock->isLocked())
        return true;
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // Only a dead holder makes the lock stale; its age says nothing about a program that
    // runs all day.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();
        return true;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // The lock cannot be made at all (no temporary folder, no rights): this says nothing
        // about another instance, so run rather than refuse to start.
        m_lock.reset();
        return true;
    }
    m_lock.reset();
    askFirstInstanceToRaise();
    return false;
}

void SingleInstanceGuard::listen() {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A crashed instance leaves its socket file behind; we hold the lock, so it is not in use.
    QLocalServer::removeServer(m_serverName);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::onNewConnection);
    // Without the server this instance still runs; a second start just cannot raise it.
    m_server->listen(m_serverName);
}

void SingleInstanceGuard::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine() == kRaiseRequest) {
                    socket->write(kRaiseReply);
                    emit raiseRequested();
                }
            }
        });
    }
}

void SingleInstanceGuard::askFirstInstanceToRaise() const {
    // The first instance may hold the lock a moment before its server listens.
    QDeadlineTimer deadline(2000);
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return;
        socket.abort();
        QThread::msleep(50);
    }
#ifdef Q_OS_WIN
    // Windows lets only the foreground process hand the foreground on; without this the
    // first instance's window would just flash in the task bar.
    AllowSetForegroundWindow(ASFW_ANY);
#endif
    socket.write(kRaiseRequest);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return;
    // The reply only tells that the request was read before this process goes away.
    socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    socket.disconnectFromServer();
}

} // namespace platform
