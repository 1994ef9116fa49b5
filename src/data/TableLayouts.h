#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace db {
class Statement;
}

namespace data {

struct ColumnLayout {
    QString name;
    QString type;
};

struct TableLayout {
    QString name;
    QList<ColumnLayout> columns;
};

// The local work tables, in the order the rebuild drops and creates them. Each pair
// (MAS_02, MAS_02W) and (MAS_03, MAS_03W) has the same columns in the same order, because
// rows are copied between them with "select *".
const QList<TableLayout>& WorkTableLayouts();
// The hand-over table of picked members: created once, emptied at every start.
const TableLayout& BusaiSelLayout();
// The last write of the shared master and the rows it replaced (F11): created once, kept
// across starts, replaced by each new write.
const QList<TableLayout>& KeptWriteLayouts();

// Columns the shared master holds as small integers. The work tables hold some of them wider
// and the engine wraps a larger value bound to a small integer, so typed values are kept
// within this range.
inline constexpr int kSmallIntMin = -32768;
inline constexpr int kSmallIntMax = 32767;
const QStringList& SharedSmallIntColumns();

// "CREATE TABLE name" followed by one column per line.
QStringList CreateTableLines(const TableLayout& layout);

// Drops and creates the six work tables (errors ignored: a missing table is expected on the
// first start), creates or empties BUSAI_SEL and creates the kept-write tables when missing.
void RebuildWorkTables(db::Statement& statement);

} // namespace data
