#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

namespace platform {

// Lets one instance per user run. The first instance holds a lock file and listens on a
// local socket; a later instance finds the lock taken, asks the first one over the socket
// to bring its window forward, and is told to end. A lock file or socket left behind by a
// crashed instance does not block the next start.
//
// Needs a QCoreApplication; the raise request arrives through its event loop.
class SingleInstanceGuard : public QObject {
    Q_OBJECT

public:
    explicit SingleInstanceGuard(const QString& key, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // True for the first instance, which keeps the guard as long as this object lives.
    // False when another instance holds it; that instance has been asked to raise its window
    // before this returns.
    bool tryAcquire();

    QString lockFilePath() const { return m_lockPath; }
    QString serverName() const { return m_serverName; }

signals:
    // Another instance was started; the receiver brings the main window forward.
    void raiseRequested();

private:
    void listen();
    void onNewConnection();
    void askFirstInstanceToRaise() const;

    QString m_lockPath;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace platform
