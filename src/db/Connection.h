#pragma once

#include "ConnectionParams.h"
#include "Error.h"
#include "NativeStatement.h"

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace db {

class EngineThread;
class Statement;

// One Firebird connection configured by a name=value list. It connects on first use,
// can be set to disconnected at any time (the next statement connects again) and, when
// the list says "CreateDatabase=true", creates a missing database file as it connects.
//
// A connection made with its own thread makes its link and runs every engine call there; the
// thread that uses it waits with its events processed, so the window paints and can be closed
// while a call runs, and a call that does not come back is given up (see call()).
class Connection {
public:
    enum class Threading { Caller, OwnThread };

    explicit Connection(const QString& purpose, Threading threading = Threading::Caller);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Replaces the whole list; an open connection is closed first.
    void setParams(const QStringList& lines);
    const ConnectionParams& params() const { return params_; }

    void open();
    // A link that is gone counts as closed; only a stop by the user or the program's end
    // comes through as an error.
    void close();
    bool isConnected() const { return connected_; }

    // With tables named, the transaction reserves them for protected write: other attachments
    // may read them but not write them until it ends, and a second such transaction waits for
    // the first (bounded by the lock-wait limit), even while the tables are empty. The driver
    // cannot start one, so statements then run through the client library (NativeStatement).
    void startTransaction(const QStringList& reservedTables = {});
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }
    bool reservesTables() const { return reserving_ != nullptr; }

    // Rises with every connect and every transaction boundary: a prepared handle belongs to the
    // transaction it was prepared in, so statements prepare again when it changes.
    quint64 generation() const { return generation_; }

    // A lock-taking statement (Statement::setWaitBounded) on a server connection that waits
    // longer than this for rows another attachment holds is cancelled (0: no limit). Other
    // statements may run as long as their work takes.
    void setLockWaitLimit(int milliseconds) { lockWaitLimit_ = milliseconds; }
    // How long a cancelled call may take to answer before the link is abandoned on this side.
    void setAbortAfter(int milliseconds) { abortAfter_ = milliseconds; }

    // Runs one engine call. Without a thread of its own it runs at once. Otherwise it runs on
    // the connection's thread while the caller waits with events processed; the call is
    // cancelled once a bounded wait is over, when the user stops the command (StopCommand) or
    // the program ends; a cancel without an answer within the abort limit abandons the link
    // here, and the call ends with the lost-connection error (the next call connects afresh).
    // The job runs on the engine side: it may touch only what it holds itself.
    void call(const std::function<void()>& job, bool bounded = false);
    // True while one of its calls is waited for: a second call, started by an event that ran
    // during the wait, would be refused, so what paints or polls leaves it for later.
    bool callRunning() const { return callRunning_; }

    // The Qt connection of this link. Engine side only (inside a job, or without a thread).
    QSqlDatabase handle() const;
    // Lets an engine-side object go on the thread that made it.
    void dispose(std::shared_ptr<void> engineObject);

    // The program is ending: every running call is abandoned at once and later calls fail.
    static void CancelWaits();
    static bool Ending();
    // The user asks to stop the running command (Esc, 中止): the running call is cancelled and
    // the command ends with Error::Kind::Stopped, its transaction rolled back.
    static void StopCommand();
    // True while a call of a threaded connection is being waited for.
    static bool Waiting();
    // Waits as for a call, with events processed on the window's thread, until `ready` holds:
    // for work another thread does for the window on an attachment of its own. Esc or 中止
    // ends the wait with Error::Kind::Stopped, the program's end with Error::Kind::Ended.
    static void WaitUntil(const std::function<bool()>& ready);
    // Told when a wait begins (true) and ends (false); while one is set, user input reaches
    // the window during a wait, and the watcher decides what of it may pass.
    static void SetWaitWatcher(std::function<void(bool)> watcher);

private:
    struct Link;
    struct CallState;
    // The client library's transaction that reserves tables; its jobs hold it too.
    struct Reserving;

    // Runs a statement in the reserving transaction, rows fetched whole.
    NativeResult runReserved(const QString& sql, const QMap<QString, QVariant>& named,
                             const QVariantList& positional, bool bounded);
    void endReserving(bool commit);

    void closeLink(bool quietly);
    void makeLink();
    // The link is given up: its thread is left to itself and the next call connects afresh.
    void abandonLink();
    void waitFor(const std::shared_ptr<CallState>& state, bool bounded);
    void runOnThread(const std::function<void()>& job, bool bounded);

    friend class Statement;
    QString linkName() const;
    void attach(Statement* statement);
    void detach(Statement* statement);

    QString purpose_;
    std::unique_ptr<EngineThread> thread_;
    std::shared_ptr<Link> link_;
    // Statements on this connection: closing it ends their selects first, or the engine would
    // refuse to detach while their transactions are open.
    std::vector<Statement*> statements_;
    ConnectionParams params_;
    quint64 generation_ = 0;
    bool connected_ = false;
    bool inTransaction_ = false;
    int lockWaitLimit_ = 0;
    int abortAfter_ = 3000;
    bool callRunning_ = false;
    bool committing_ = false;
    bool lastCallStopped_ = false;
    std::shared_ptr<Reserving> reserving_;
};

// Commits only when told to; leaving the scope otherwise rolls the work back.
class Transaction {
public:
    explicit Transaction(Connection& connection, const QStringList& reservedTables = {});
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    void rollback();

private:
    Connection& connection_;
    bool done_ = false;
};

// Creates an empty database file (page size 16384) as the list describes it. Without forced
// writes the engine leaves flushing to the system: right for a work database that is rebuilt
// at every start, where waiting for the disk on every commit buys nothing.
void CreateDatabase(const ConnectionParams& params, const QString& characterSet = "UTF8",
                    bool forcedWrites = true);

// The attach string the client library understands: a path, or "server/port:path".
QString AttachString(const ConnectionParams& params);

// The error for a failed engine call on an open link (engine side): when the link turns out to
// be gone, the error says so in the program's words above the engine's text.
Error EngineFailure(const QSqlDatabase& db, const QString& engineText);

} // namespace db
