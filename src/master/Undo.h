#pragma once

#include "db/KeyedBatchUpdate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <limits>
#include <memory>
#include <vector>

class TDM2;

namespace db {
class Transaction;
}

namespace master {

struct MasterHost;

// Rows for KeptWrite::changed, gathered where the write's rows are read, which may be another
// thread than the window's.
class KeptRows {
public:
    void add(const QByteArray& key, const QVariantList& before);
    void append(const KeptRows& rows) {
        packed_ += rows.packed_;
        rows_ += rows.rows_;
    }

private:
    friend class KeptWrite;
    QByteArray packed_;
    int rows_ = 0;
};

// What a writer of the shared master keeps of its write, so that F11 can take it back: the
// rows as they were before, read inside the write's own transaction (or, once it holds its
// locks, on an attachment of its own that sees what it writes over), and the write's
// transaction number, which every row it leaves carries as its record version. Nothing is kept
// of the rows after the write: a row is still as the write left it exactly when its record
// version is still the write's, since any later change makes a new version.
//
// Use: make it before the shared transaction; inside it, name the rows the write will change
// before it changes them (scope, changed), call seal() after the last write and commit() once
// the shared transaction is committed. Until commit() the former kept write stays; when the
// shared write fails, nothing of the new one is kept.
class KeptWrite {
public:
    KeptWrite(TDM2& dm, QString what);
    ~KeptWrite();
    KeptWrite(const KeptWrite&) = delete;
    KeptWrite& operator=(const KeptWrite&) = delete;

    // Every row of a table, or of one category, or of one summary, which the write replaces or
    // deletes as a whole: each row is read with every column.
    static constexpr int kAny = std::numeric_limits<int>::min();
    void scope(const QString& table, int bui = kAny, int bangou = kAny);

    // Rows the write updates in place, found by their row key (8 bytes), with the former values
    // of the columns it sets (the same columns for every row of a table).
    void setChangedColumns(const QString& table,
                           const QList<db::KeyedBatchUpdate::Column>& columns);
    void changed(const QString& table, const QByteArray& key, const QVariantList& before);
    void changed(const QString& table, const KeptRows& rows);

    // After the write's last statement, inside its transaction: counts what it left and puts
    // the kept rows into the local work database, not yet committed.
    void seal();
    // After the shared commit: the kept write replaces the former one.
    void commit();

    // Off, every write runs as if nothing were kept, and the former kept write stays: for
    // measuring what keeping costs.
    static void setKeeping(bool on);
    static bool keeping();

    struct Scope;
    struct Changed;

private:
    Changed& changedOf(const QString& table);

    TDM2& dm_;
    QString what_;
    std::vector<std::unique_ptr<Scope>> scopes_;
    std::vector<std::unique_ptr<Changed>> changed_;
    // The columns of the master tables, read with the first scope.
    struct MasterColumns;
    std::unique_ptr<MasterColumns> columns_;
    std::unique_ptr<db::Transaction> local_;
};

// F11: what happened.
enum class UndoOutcome { NothingKept, Declined, Undone };

// Takes back the last kept write in one shared transaction, after asking the user. When a row
// it would put back has been changed by another terminal since, it writes nothing and throws
// an error naming those rows. On success the kept write is gone.
UndoOutcome UndoLastWrite(TDM2& dm, const MasterHost& host);

// The text F11 shows when nothing is kept.
QString NothingToUndoText();

} // namespace master
