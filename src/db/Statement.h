#pragma once

#include "Field.h"

#include <QMap>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <memory>
#include <vector>

namespace db {

class Connection;

// A statement built from text lines, sent joined by line breaks, with values bound by
// name (":CNT"). Executing or opening it connects its connection when needed. Outside an
// explicit transaction every statement commits by itself.
class Statement {
public:
    explicit Statement(Connection& connection);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Connection& connection() const { return connection_; }

    // Ends a running select (and with it the select's own transaction).
    void close();
    // Ends a running select and lets go of the prepared handle, as its connection closes.
    void release();
    // Removes the lines and the bound values.
    void clear();
    void add(const QString& line);
    void setLines(const QStringList& lines);
    const QStringList& lines() const { return lines_; }
    QString text() const { return lines_.join('\n'); }

    void bind(const QString& name, const QVariant& value);
    // Values for the "?" parameters of a statement, in their order: the header of an EXECUTE
    // BLOCK takes no named ones, since its body names its own variables with a colon.
    void bindInOrder(const QVariantList& values) { positional_ = values; }
    // A typed null, so that the engine stores NULL in a column of any type.
    static QVariant nullOf(QMetaType::Type type) { return QVariant(QMetaType(type)); }

    // Marks a statement whose only wait is for rows another attachment holds, such as a
    // writer's lock: its wait is bounded by the connection's lock-wait limit.
    void setWaitBounded(bool bounded) { waitBounded_ = bounded; }

    // Runs a statement that gives no rows; returns the number of rows it touched.
    int execute();

    // Runs a select and stands on its first row.
    void open();
    bool isOpen() const { return open_; }
    bool eof() const { return !open_ || eof_; }
    void next();

    int fieldCount() const;
    QString fieldName(int index) const;
    QMetaType fieldType(int index) const;
    Field field(int index) const;
    Field field(const QString& name) const;

private:
    struct Engine;

    // Runs the statement on the engine side: prepared when its text or the connection's
    // generation changed, values bound, executed, and for a select the first rows fetched.
    void run(bool select);
    // Takes the rows the engine side fetched; fetches more when none are left.
    void takeRows();
    // Runs the statement in its connection's reserving transaction, rows fetched whole.
    void runReserved(bool select);

    Connection& connection_;
    QStringList lines_;
    QMap<QString, QVariant> values_;
    QVariantList positional_;
    bool waitBounded_ = false;
    // What lives on the engine side: the prepared query and the rows fetched ahead.
    std::shared_ptr<Engine> engine_;
    QString preparedText_;
    quint64 preparedGeneration_ = 0;
    int rowsAffected_ = 0;
    QSqlRecord record_;
    std::deque<std::vector<QVariant>> rows_;
    std::vector<QVariant> current_;
    bool engineAtEnd_ = true;
    bool open_ = false;
    bool eof_ = true;
};

} // namespace db
