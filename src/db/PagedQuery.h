#pragma once

#include "Field.h"
#include "Statement.h"

#include <QMap>
#include <QMetaType>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace db {

class Connection;

// A select whose rows are fetched forward only, a page at a time, as they are asked for: the
// first rows are there without waiting for the engine to hand over all the others, and memory
// holds only the rows fetched so far. The select keeps its own read transaction until closed.
class PagedQuery {
public:
    explicit PagedQuery(Connection& connection);
    PagedQuery(const PagedQuery&) = delete;
    PagedQuery& operator=(const PagedQuery&) = delete;

    Connection& connection() const { return connection_; }

    // Replaces the statement; the bound values go with it.
    void setLines(const QStringList& lines);
    const QStringList& lines() const { return lines_; }
    void bind(const QString& name, const QVariant& value);

    // Runs the select and fetches up to firstPage rows; an open select is closed first.
    void open(int firstPage);
    // Ends the select and its transaction and drops the rows.
    void close();
    bool isOpen() const { return open_; }

    // Fetches up to count further rows and returns how many came. Fetching stops for good at
    // the end of the rows, on an error (thrown), and when the connection was closed or opened
    // again since the select ran: its cursor is gone then.
    int fetch(int count);
    bool atEnd() const { return !open_ || !statement_.isOpen(); }

    int rowCount() const { return static_cast<int>(rows_.size()); }
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    QString fieldName(int index) const { return fields_[index].name; }
    QMetaType::Type fieldType(int index) const { return fields_[index].type; }
    // -1 when the select gives no such field.
    int fieldIndex(const QString& name) const;

    const QVariant& value(int row, int fieldIndex) const { return rows_[row][fieldIndex]; }
    // A value with the program's conversions; a field the select does not give reads as null.
    Field field(int row, const QString& name) const;

private:
    struct FieldDef {
        QString name;
        QMetaType::Type type = QMetaType::UnknownType;
    };

    bool cursorLost() const;

    Connection& connection_;
    Statement statement_;
    QStringList lines_;
    QMap<QString, QVariant> values_;
    std::vector<FieldDef> fields_;
    std::vector<std::vector<QVariant>> rows_;
    quint64 openGeneration_ = 0;
    bool open_ = false;
};

} // namespace db
