#include "CompositeCopy.h"

#include "TForm_set_buzai.h"
#include "data/TDM2.h"
#include "data/WorkTables.h"
#include "dialogs/SharedVariables.h"

#include <vector>

namespace {

using Row = std::vector<QVariant>;

// The composite's detail rows as values of the detail list's columns, in its own order.
std::vector<Row> ReadComposite(TDM2& dm, int bui, int bangou) {
    db::Statement& source = dm.FDQ_KORVANTE2;
    source.close();
    source.clear();
    source.add("select * from MAS_SIAGE02 where BUI=:BUI and BANGOU=:BANGOU");
    source.add("order by CNT");
    source.bind("BUI", bui);
    source.bind("BANGOU", bangou);
    source.open();
    std::vector<Row> rows;
    for (; !source.eof(); source.next()) {
        Row row;
        for (const QString& column : data::kDetailList.columns)
            row.push_back(source.field(column).value());
        rows.push_back(std::move(row));
    }
    // Ends the read on the shared database with its transaction.
    source.close();
    return rows;
}

int LastDetailNumber(TDM2& dm) {
    db::Statement& max = dm.FDQ_UP2;
    max.close();
    max.clear();
    max.add("Select max(CNT) as CNT from MAS_03");
    max.open();
    const int last = max.field("CNT").asInteger();
    max.close();
    return last;
}

// The rows as written, CNT first.
std::vector<Row> InsertRows(TDM2& dm, const std::vector<Row>& rows) {
    db::Statement& up = dm.FDQ_UP;
    int n = LastDetailNumber(dm) + 1;
    const QStringList& columns = data::kDetailList.columns;
    std::vector<Row> written;
    written.reserve(rows.size());
    for (const Row& row : rows) {
        // The same text every time: the statement is prepared once.
        up.close();
        up.clear();
        for (const QString& line : data::InsertLines(data::kDetailList, "MAS_03"))
            up.add(line);
        up.bind("CNT", n);
        for (qsizetype i = 0; i < columns.size(); ++i)
            up.bind(columns[i], row[i]);
        up.execute();
        Row stored{QVariant(n++)};
        stored.insert(stored.end(), row.begin(), row.end());
        written.push_back(std::move(stored));
    }
    return written;
}

} // namespace

namespace {

void AppendRows(TDM2& dm, const std::vector<Row>& rows) {
    auto insert = [&] {
        db::Transaction transaction(dm.FDConnection_L);
        std::vector<Row> written = InsertRows(dm, rows);
        transaction.commit();
        return written;
    };
    db::Dataset& list = dm.FDQ_3;
    // An open list without cached edits holds what the table holds: it takes the copies as
    // written instead of reading all its rows again. A failing insert leaves it untouched.
    if (list.isActive() && list.state() == db::Dataset::State::Browse &&
        !list.hasPendingUpdates()) {
        const std::vector<Row> written = insert();
        list.appendStoredRows(QStringList{"CNT"} + data::kDetailList.columns, written);
        list.first();
        return;
    }
    data::ChangeAndReopen(list, insert, 1);
}

} // namespace

void AppendComposite(TDM2& dm, int bui, int bangou) {
    // Read before the detail list closes: a failing read leaves it as it stands.
    AppendRows(dm, ReadComposite(dm, bui, bangou));
}

void CopyComposite(TDM2& dm, TForm_set_buzai& picker) {
    std::vector<Row> rows;
    {
        // The picker's selects and the read of the composite in one read transaction.
        db::Transaction read(dm.FDConnection1);
        if (picker.exec() != 1 || PickedCompositeBangou <= 0 || PickedCompositeBui <= 0)
            return;
        rows = ReadComposite(dm, PickedCompositeBui, PickedCompositeBangou);
        read.commit();
    }
    AppendRows(dm, rows);
}
