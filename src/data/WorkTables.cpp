#include "WorkTables.h"

#include "TDM2.h"
#include "db/Connection.h"

namespace data {

const ListTables kSummaryList = {
    "MAS_02", "MAS_02W", {"BUI", "BANGOU", "NAME_01", "NAME_02", "KIN_01", "KIN_02", "TAN"}};

const ListTables kDetailList = {"MAS_03",
                                "MAS_03W",
                                {"BUI", "BANGOU", "KAMOKU", "NAME_01", "NAME_02", "KIN_01",
                                 "KIN_02", "KIN_03", "KIN_04", "TAN_SUU", "TAN"}};

QStringList InsertLines(const ListTables& list, const QString& into) {
    if (&list == &kSummaryList)
        return {"Insert into " + into,
                "(CNT,",
                "BUI,BANGOU,",
                "NAME_01,NAME_02,KIN_01,KIN_02,TAN)",
                "Values",
                "(:CNT,",
                ":BUI,:BANGOU,",
                ":NAME_01,:NAME_02,:KIN_01,:KIN_02,:TAN)"};
    return {"Insert into " + into,
            "(CNT,",
            "BUI,BANGOU,KAMOKU,",
            "NAME_01,NAME_02,KIN_01,KIN_02,KIN_03,KIN_04,TAN_SUU,TAN)",
            "Values",
            "(:CNT,",
            ":BUI,:BANGOU,:KAMOKU,",
            ":NAME_01,:NAME_02,:KIN_01,:KIN_02,:KIN_03,:KIN_04,:TAN_SUU,:TAN)"};
}

void ListRewrite::run(const QString& sql) {
    db::Statement& up = dm_.FDQ_UP;
    up.close();
    up.clear();
    for (const QString& line : sql.split('\n'))
        up.add(line);
    up.execute();
}

void ListRewrite::copyWorkTableToScratch() {
    run(QStringLiteral("Delete from %1").arg(list_.scratch));
    run(QStringLiteral("Insert into %1 select * from %2 order by CNT")
            .arg(list_.scratch, list_.table));
}

void ListRewrite::fillScratch(const std::vector<std::vector<QVariant>>& rows) {
    run(QStringLiteral("Delete from %1").arg(list_.scratch));
    db::Statement& up = dm_.FDQ_UP;
    int n = 1;
    for (const auto& row : rows) {
        up.close();
        up.clear();
        for (const QString& line : InsertLines(list_, list_.scratch))
            up.add(line);
        up.bind("CNT", n++);
        for (qsizetype i = 0; i < list_.columns.size(); ++i)
            up.bind(list_.columns[i], row[i]);
        up.execute();
    }
}

void ListRewrite::appendBlankRow(int bangou) {
    // After every row whatever the list's length: a fixed placeholder such as 99999 would
    // sort among the rows of a long list and scramble its order.
    const QString next =
        QStringLiteral("(select coalesce(max(CNT), 0) + 1 from %1)").arg(list_.scratch);
    if (bangou > 0)
        run(QStringLiteral("Insert into %1\n(CNT,BANGOU) values (%2,%3)")
                .arg(list_.scratch, next)
                .arg(bangou));
    else
        run(QStringLiteral("Insert into %1\n(CNT) values (%2)").arg(list_.scratch, next));
}

void ListRewrite::insertBlankRow(int p, int bangou) {
    run(QStringLiteral("UPDATE %1 set CNT=CNT+1 where CNT>=%2").arg(list_.scratch).arg(p));
    if (bangou > 0)
        run(QStringLiteral("Insert into %1\n(CNT,BANGOU) values (%2,%3)")
                .arg(list_.scratch)
                .arg(p)
                .arg(bangou));
    else
        run(QStringLiteral("Insert into %1\n(CNT) values (%2)").arg(list_.scratch).arg(p));
}

void ListRewrite::deleteScratchRow(int cnt) {
    run(QStringLiteral("Delete from %1 where CNT=%2").arg(list_.scratch).arg(cnt));
}

int ListRewrite::highestSummaryNumber() {
    db::Statement& up = dm_.FDQ_UP;
    up.close();
    up.clear();
    up.add("select max(BANGOU) as BANGOU from MAS_02");
    up.open();
    const int highest = up.field("BANGOU").asInteger();
    up.close();
    return highest;
}

void ListRewrite::copyBack() {
    run(QStringLiteral("Delete from %1").arg(list_.table));
    // One statement numbers the rows 1..n in CNT order; row by row it was half of every
    // rewrite's time.
    const QString columns = list_.columns.join(',');
    run(QStringLiteral("Insert into %1 (CNT,%2)\nselect row_number() over (order by CNT),%2 from "
                       "%3\norder by CNT")
            .arg(list_.table, columns, list_.scratch));
}

void RewriteList(TDM2& dm, const ListTables& list, const std::function<void(ListRewrite&)>& steps) {
    db::Transaction transaction(dm.FDConnection_L);
    ListRewrite rewrite(dm, list);
    steps(rewrite);
    rewrite.copyBack();
    dm.FDQ_UP2.close();
    transaction.commit();
}

void ChangeAndReopen(db::Dataset& dataset, const std::function<void()>& change, int recNo) {
    const int former = dataset.recNo();
    dataset.close();
    try {
        change();
    } catch (...) {
        // The first error is the one the user needs; a failing reopen would only hide it.
        try {
            dataset.open();
            dataset.moveTo(former);
        } catch (...) {
        }
        throw;
    }
    dataset.open();
    if (recNo > 0)
        dataset.moveTo(recNo);
    else
        dataset.last();
}

void RewriteAndReopen(TDM2& dm, db::Dataset& dataset, const ListTables& list,
                      const std::function<void(ListRewrite&)>& steps, int recNo) {
    ChangeAndReopen(
        dataset, [&] { RewriteList(dm, list, steps); }, recNo);
}

std::vector<std::vector<QVariant>> DatasetRows(db::Dataset& dataset, const ListTables& list) {
    std::vector<std::vector<QVariant>> rows;
    std::vector<int> fields;
    for (const QString& column : list.columns)
        fields.push_back(dataset.fieldIndex(column));
    for (int r = 0; r < dataset.recordCount(); ++r) {
        std::vector<QVariant> values;
        for (int f : fields)
            values.push_back(dataset.value(r, f));
        rows.push_back(std::move(values));
    }
    return rows;
}

} // namespace data
