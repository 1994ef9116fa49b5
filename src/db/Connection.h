#pragma once

#include "ConnectionParams.h"
#include "Error.h"
#include "NativeStatement.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace db {

class Statement;

// One Firebird connection configured by a name=value list. It connects on first use,
// can be set to disconnected at any time (the next statement connects again) and, when
// the list says "CreateDatabase=true", creates a missing database file as it connects.
class Connection {
public:
    explicit Connection(const QString& purpose);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Replaces the whole list; an open connection is closed first.
    void setParams(const QStringList& lines);
    const ConnectionParams& params() const { return params_; }

    void open();
    void close();
    bool isConnected() const;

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
    QSqlDatabase handle() const;

    // A lock-taking statement (Statement::setWaitBounded) on a server connection that waits
    // longer than this for rows another attachment holds is cancelled (0: no limit). The
    // window keeps repainting meanwhile. Other statements may run as long as their work takes.
    void setLockWaitLimit(int milliseconds) { lockWaitLimit_ = milliseconds; }

    // Runs one engine call of a statement. With a wait limit on a server connection it runs
    // beside the GUI thread, which goes on painting, and is cancelled once the limit is over;
    // `cancelled` tells the caller so.
    bool runBounded(const std::function<bool()>& call, bool& cancelled);

    // The error for a failed call: when the connection turns out to be gone it is dropped and
    // the error says so in the program's words above the engine's text.
    Error failure(const QString& engineText, bool waitCancelled = false);

    // Ends every bounded wait at once (the program is being ended).
    static void CancelWaits();

    // Runs a statement in the reserving transaction (reservesTables()); throws NativeFailure.
    NativeResult runReserved(const QString& sql,
                             const std::function<QVariant(const QString&)>& named,
                             const QVariantList& positional);

private:
    bool isAlive() const;
    void endReserving(bool commit);
    void cancelRunningCall() const;

    friend class Statement;
    void attach(Statement* statement);
    void detach(Statement* statement);

    QString qtName_;
    // Statements on this connection: closing it ends their selects first, or the engine would
    // refuse to detach while their transactions are open.
    std::vector<Statement*> statements_;
    ConnectionParams params_;
    quint64 generation_ = 0;
    bool inTransaction_ = false;
    int lockWaitLimit_ = 0;
    bool boundedCallRunning_ = false;
    // The client library's transaction that reserves tables, when one runs.
    struct Reserving;
    std::unique_ptr<Reserving> reserving_;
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

} // namespace db
