#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

namespace db {

class Error;
class Field;
class Statement;

// Updates many rows of one table by key, a few thousand rows per statement. A statement sends
// two blobs of fixed-width text records: the rows' keys, grouped by their new values, and one
// record per group holding the number of its rows and the values, which the engine decodes
// once per group. Numbers travel exactly (a double as an odd integer times a power of two,
// which the engine turns back into the very same double, its sign and subnormals included),
// nulls as nulls. The statement fails when its group counts do not add up to its keys: a
// fault in the records then writes nothing, rather than values into the wrong rows. It also
// fails when a key no longer finds its row (RowsGone): the rows were read on another
// attachment, and another terminal deleted or replaced them since.
class KeyedBatchUpdate {
public:
    // RowKey is the row's rdb$db_key, read with RowKeySelect and taken by add() as RowKey().
    enum class Type { RowKey, SmallInt, Integer, Double };
    struct Column {
        QString name;
        Type type;
    };

    // `extra` assignments go with every row; they read a value column's new value as
    // :NEW_<column>, e.g. "KIN_03 = FLOOR(TAN_SUU * :NEW_KIN_01)".
    KeyedBatchUpdate(QString table, QList<Column> keys, QList<Column> values,
                     QStringList extra = {});

    // The select expression of a row key, and the value add() takes for what it read.
    static QString RowKeySelect();
    static QVariant RowKey(const Field& field);

    // Queues a row: its key, then its new values, each in the order of the columns. A value
    // that does not fit its column is an error here, before anything is written.
    void add(const QVariantList& key, const QVariantList& values = {});
    // The same for rows that share their new values: group() checks and encodes them once.
    int group(const QVariantList& values);
    void addToGroup(const QVariantList& key, int group);
    qsizetype size() const { return static_cast<qsizetype>(groupOf_.size()); }
    bool isEmpty() const { return groupOf_.empty(); }

    // The rows of one statement, and of one slice the engine reads of a blob at a time.
    void setRowsPerStatement(int rows) { rowsPerStatement_ = rows; }
    void setRecordsPerSlice(int records) { recordsPerSlice_ = records; }

    // Writes the queued rows, statement by statement in the order they were added, within the
    // caller's transaction, and empties the queue. `written` hears the number of rows written
    // so far after each statement.
    void write(Statement& statement, const std::function<void(qsizetype)>& written = {});

    // What write() runs: the statement, and the two blobs bound to it for each run.
    struct Records {
        QByteArray keys;
        QByteArray groups;
        qsizetype rows = 0;
    };
    QStringList statementLines() const;
    std::vector<Records> records() const;

    // Takes the queued rows out as the records of their statements, so that a writer can
    // start on them while further rows are still being found. Groups stay for later rows.
    std::vector<Records> take();
    // Runs one statement's records within the caller's transaction.
    void execute(Statement& statement, const Records& records) const;

    // Whether a write failed because a key found no row.
    static bool RowsGone(const Error& error);

private:
    Records encode(qsizetype first, qsizetype end) const;
    QByteArray encodeKey(const QVariantList& key) const;
    QByteArray encodeValues(const QVariantList& values) const;
    int groupBytes() const;

    QString table_;
    QList<Column> keys_;
    QList<Column> values_;
    QStringList extra_;
    int keyBytes_ = 0;
    int rowsPerStatement_ = 5000;
    int recordsPerSlice_ = 500;

    // The encoded keys one after the other, and each row's group of equal values.
    QByteArray keyRecords_;
    std::vector<int> groupOf_;
    std::vector<QByteArray> groupValues_;
    QHash<QByteArray, int> groupByValues_;
};

} // namespace db
