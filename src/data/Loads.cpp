#include "Loads.h"

#include "TDM2.h"
#include "WorkTables.h"
#include "util/Numbers.h"

namespace data {

namespace {

void OpenSource(db::Statement& source, const QStringList& lines) {
    source.setLines(lines);
    source.open();
}

// Copies the open source rows into a local table, numbering them 1..n.
void CopyRows(TDM2& dm, const QString& table, const QStringList& insertLines,
              const QStringList& columns) {
    db::Statement& source = dm.FDQ_KORVANTE2;
    db::Statement& up = dm.FDQ_UP;
    db::Transaction transaction(dm.FDConnection_L);
    up.close();
    up.clear();
    up.add("Delete from " + table);
    up.execute();
    int n = 1;
    for (; !source.eof(); source.next()) {
        up.close();
        up.clear();
        for (const QString& line : insertLines)
            up.add(line);
        up.bind("CNT", n++);
        for (const QString& column : columns)
            up.bind(column, source.field(column).value());
        up.execute();
    }
    transaction.commit();
    // Ends the read on the shared database with its transaction.
    source.close();
}

} // namespace

void LoadCategories(TDM2& dm) {
    dm.FDQ_1.close();
    dm.FDQ_1.setSql({"select * from MAS_01W order by CNT"});
    try {
        OpenSource(dm.FDQ_KORVANTE2, {"Select * from MAS_BUI ", "order by CNT"});
        CopyRows(dm, "MAS_01W",
                 {"Insert into MAS_01W", "(CNT,", "BUI,", "NAME_01)", "Values", "(:CNT,", ":BUI,",
                  ":NAME_01)"},
                 {"BUI", "NAME_01"});
    } catch (...) {
        // The list stays on screen as the work table still holds it.
        dm.FDQ_KORVANTE2.close();
        dm.FDQ_1.open();
        throw;
    }
    dm.FDQ_1.open();
    dm.CategoriesAsLoaded.clear();
    const int bui = dm.FDQ_1.fieldIndex("BUI");
    const int name = dm.FDQ_1.fieldIndex("NAME_01");
    for (int row = 0; row < dm.FDQ_1.recordCount(); ++row)
        dm.CategoriesAsLoaded.append({util::TextToInt(dm.FDQ_1.value(row, bui).toString()),
                                      dm.FDQ_1.value(row, name).toString()});
}

void LoadSummaries(TDM2& dm) {
    dm.FDQ_2.close();
    dm.FDQ_KORVANTE2.close();
    const int bui = util::TextToInt(dm.FDQ_1.field("BUI").asString());
    OpenSource(dm.FDQ_KORVANTE2,
               {"Select * from MAS_SIAGE01", "where BUI=" + util::IntToText(bui), "order by CNT"});
    CopyRows(dm, kSummaryList.table, InsertLines(kSummaryList, kSummaryList.table),
             kSummaryList.columns);
    dm.FDQ_2.open();
}

void LoadDetails(TDM2& dm) {
    dm.FDQ_3.close();
    dm.FDQ_KORVANTE2.close();
    const int bui = util::TextToInt(dm.FDQ_2.field("BUI").asString());
    const int bangou = util::TextToInt(dm.FDQ_2.field("BANGOU").asString());
    OpenSource(dm.FDQ_KORVANTE2,
               {"Select * from MAS_SIAGE02", "where BUI=" + util::IntToText(bui),
                "and BANGOU=" + util::IntToText(bangou), "order by BANGOU,KAMOKU,CNT"});
    CopyRows(dm, kDetailList.table, InsertLines(kDetailList, kDetailList.table),
             kDetailList.columns);
    dm.FDQ_3.open();
}

} // namespace data
