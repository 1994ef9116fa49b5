// The unit-price revision: a list of the members of the stored details with their greatest
// prices, and the write of the revised prices into every stored detail row of each member.
#include "MasterCommands.h"
#include "Recalculation.h"
#include "SharedWrite.h"
#include "Undo.h"
#include "WhereUsed.h"
#include "data/SharedSearch.h"
#include "data/TDM2.h"
#include "data/WorkTables.h"
#include "db/Error.h"
#include "util/Numbers.h"
#include "util/Text.h"

#include <QHash>
#include <limits>
#include <vector>

namespace master {

namespace {

// A search text longer than this finds nothing rather than failing; its converted forms may
// be twice as long as the text.
constexpr int kPatternLength = 400;

// The detail columns the write sets, kept as they were for F11.
const QList<db::KeyedBatchUpdate::Column> kKeptDetailColumns = {
    {"KAMOKU", db::KeyedBatchUpdate::Type::SmallInt},
    {"KIN_01", db::KeyedBatchUpdate::Type::Double},
    {"KIN_02", db::KeyedBatchUpdate::Type::Double},
    {"KIN_03", db::KeyedBatchUpdate::Type::Double},
    {"KIN_04", db::KeyedBatchUpdate::Type::Double}};

const QString kQuestion =
    QStringLiteral("表示中の部材単価から\n\r \n\r歩掛マスターの単価を更新しますか？");

// The name filter over the three search forms of each typed text; the forms are bound.
void AddNameFilter(const data::SharedSearch& search, QStringList& lines, QVariantMap& values,
                   const QStringList& texts) {
    QStringList alternatives;
    for (const QString& text : texts) {
        if (text.isEmpty())
            continue;
        for (const QString& form : util::SearchForms(text).mid(0, 3)) {
            const QString name = QStringLiteral("P%1").arg(values.size());
            values.insert(name, search.text('%' + form + '%'));
            alternatives << search.like("NAME_01", name, kPatternLength)
                         << search.like("NAME_02", name, kPatternLength);
        }
    }
    if (!alternatives.isEmpty())
        lines << "and (" + alternatives.join(" or ") + ")";
}

struct Target {
    double cost;
    double price;
    int kamoku;
};

// What the list asks for, read from the dataset as the user sees it (edits not yet saved
// included): the local table behind it is also the scratch space of the detail tab, so it may
// no longer hold the list. A later row of the same member wins, as it would when written in
// list order.
struct Revision {
    std::vector<Target> targets;
    QHash<QString, int> byMember;
};

Revision RevisionOf(const db::Dataset& list) {
    Revision revision;
    const int name01 = list.fieldIndex("NAME_01");
    const int name02 = list.fieldIndex("NAME_02");
    const int tan = list.fieldIndex("TAN");
    const int kamoku = list.fieldIndex("KAMOKU");
    const int cost = list.fieldIndex("KIN_01");
    const int price = list.fieldIndex("KIN_02");
    for (int row = 0; row < list.recordCount(); ++row) {
        if (list.displayText(row, name01).isEmpty() && list.displayText(row, name02).isEmpty())
            continue;
        const int code = util::TextToInt(db::Field(list.value(row, kamoku)).asString());
        if (code < std::numeric_limits<qint16>::min() || code > std::numeric_limits<qint16>::max())
            throw db::Error(
                QStringLiteral("%1 行目の科目 %2 は登録できない値です。").arg(row + 1).arg(code));
        const Target target{util::ParseAmount(db::Field(list.value(row, cost)).asString()),
                            util::ParseAmount(db::Field(list.value(row, price)).asString()), code};
        const QString key =
            StoredMemberKey(list.value(row, name01), list.value(row, name02), list.value(row, tan));
        const auto found = revision.byMember.constFind(key);
        if (found != revision.byMember.cend()) {
            revision.targets[*found] = target;
        } else {
            revision.byMember.insert(key, static_cast<int>(revision.targets.size()));
            revision.targets.push_back(target);
        }
    }
    return revision;
}

db::KeyedBatchUpdate RevisedDetails() {
    using Type = db::KeyedBatchUpdate::Type;
    return db::KeyedBatchUpdate(
        "MAS_SIAGE02", {{"KEY", Type::RowKey}},
        {{"KIN_01", Type::Double}, {"KIN_02", Type::Double}, {"KAMOKU", Type::SmallInt}},
        {"KIN_03 = FLOOR(TAN_SUU * :NEW_KIN_01)", "KIN_04 = FLOOR(TAN_SUU * :NEW_KIN_02)"});
}

// What the write does to the stored details, found in one pass over them in storage order:
// written in that order, each data page is changed once.
struct DetailWrites {
    // Rows of listed members whose prices or cost category differ from the list's.
    db::KeyedBatchUpdate revised = RevisedDetails();
    // Other rows whose amounts are not their quantity times their prices.
    db::KeyedBatchUpdate stale = StaleDetailAmounts();
    // The amounts every detail holds once both are written.
    SummaryTotals totals;
};

DetailWrites FindDetailWrites(TDM2& dm, const Revision& revision, Progress& progress,
                              KeptWrite& kept) {
    DetailWrites writes;
    db::Statement& rows = dm.FDQ_KORVANTE2;
    rows.close();
    rows.setLines({"select " + db::KeyedBatchUpdate::RowKeySelect() + ",",
                   "NAME_01,NAME_02,TAN,KAMOKU,KIN_01,KIN_02,", "BUI,BANGOU,TAN_SUU,KIN_03,KIN_04",
                   "from MAS_SIAGE02"});
    kept.setChangedColumns("MAS_SIAGE02", kKeptDetailColumns);
    // What F11 puts back: the former values of the columns the write sets.
    const auto keep = [&](const QVariant& key) {
        kept.changed("MAS_SIAGE02", key.toByteArray(),
                     {rows.field(4).value(), rows.field(5).value(), rows.field(6).value(),
                      rows.field(10).value(), rows.field(11).value()});
    };
    progress.start(0);
    try {
        rows.open();
        int fetched = 0;
        for (; !rows.eof(); rows.next()) {
            if (++fetched % kRowsPerStep == 0)
                progress.step();
            const QVariant bangou = rows.field(8).value();
            const QVariant quantity = rows.field(9).value();
            if (!bangou.isNull() && bangou.toInt() > 0) {
                const auto found = revision.byMember.constFind(StoredMemberKey(
                    rows.field(1).value(), rows.field(2).value(), rows.field(3).value()));
                if (found != revision.byMember.cend()) {
                    const Target& t = revision.targets[*found];
                    const QVariant kamoku = rows.field(4).value();
                    if (kamoku.isNull() || kamoku.toInt() != t.kamoku ||
                        !Holds(rows.field(5).value(), t.cost) ||
                        !Holds(rows.field(6).value(), t.price)) {
                        const QVariant key = db::KeyedBatchUpdate::RowKey(rows.field(0));
                        writes.revised.add({key}, {t.cost, t.price, t.kamoku});
                        keep(key);
                        writes.totals.add(rows.field(7).value(), bangou,
                                          DetailAmount(quantity, t.cost),
                                          DetailAmount(quantity, t.price));
                        continue;
                    }
                }
            }
            const std::optional<double> cost = DetailAmount(quantity, rows.field(5).value());
            const std::optional<double> sales = DetailAmount(quantity, rows.field(6).value());
            if (!Holds(rows.field(10).value(), cost) || !Holds(rows.field(11).value(), sales)) {
                const QVariant key = db::KeyedBatchUpdate::RowKey(rows.field(0));
                writes.stale.add({key});
                keep(key);
            }
            writes.totals.add(rows.field(7).value(), bangou, cost, sales);
        }
    } catch (...) {
        rows.close();
        throw;
    }
    rows.close();
    return writes;
}

} // namespace

void LoadRevisionList(TDM2& dm, const QString& text1, const QString& text2, int kamokuOption) {
    dm.FDQ_0.close();
    db::Statement& source = dm.FDQ_KORVANTE2;
    source.close();
    // Null and empty text group as one member: the list could not tell them apart.
    QStringList lines{"select max(KAMOKU) as KAMOKU, coalesce(NAME_01,'') as NAME_01,",
                      "coalesce(NAME_02,'') as NAME_02, coalesce(TAN,'') as TAN,",
                      "max(KIN_01) as KIN_01, max(KIN_02) as KIN_02",
                      "from MAS_SIAGE02",
                      "where BUI>0 and BANGOU>0",
                      "and (NAME_01 is not null or NAME_02 is not null)"};
    QVariantMap values;
    if (!text1.isEmpty() || !text2.isEmpty())
        AddNameFilter(data::SharedSearch(dm.FDConnection1), lines, values, {text1, text2});
    if (kamokuOption > 0) {
        lines << "and KAMOKU between :KAMOKU_LOW and :KAMOKU_HIGH";
        values.insert("KAMOKU_LOW", kamokuOption * 100);
        values.insert("KAMOKU_HIGH", kamokuOption * 100 + 99);
    }
    lines << "group by 2,3,4"
          << "order by 1,2,3";
    source.setLines(lines);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        source.bind(it.key(), it.value());

    try {
        source.open();
        db::Transaction transaction(dm.FDConnection_L);
        Run(dm.FDQ_UP, {"Delete from MAS_03"});
        Run(dm.FDQ_UP, {"Delete from MAS_03W"});
        const QVariant nullInt = db::Statement::nullOf(QMetaType::Int);
        const QVariant nullDouble = db::Statement::nullOf(QMetaType::Double);
        int n = 1;
        for (; !source.eof(); source.next())
            Run(dm.FDQ_UP, data::InsertLines(data::kDetailList, "MAS_03W"),
                {{"CNT", n++},
                 {"BUI", nullInt},
                 {"BANGOU", nullInt},
                 {"KAMOKU", source.field("KAMOKU").value()},
                 {"NAME_01", source.field("NAME_01").value()},
                 {"NAME_02", source.field("NAME_02").value()},
                 {"KIN_01", source.field("KIN_01").value()},
                 {"KIN_02", source.field("KIN_02").value()},
                 {"KIN_03", nullDouble},
                 {"KIN_04", nullDouble},
                 {"TAN_SUU", nullDouble},
                 {"TAN", source.field("TAN").value()}});
        transaction.commit();
    } catch (...) {
        source.close();
        throw;
    }
    // Ends the read on the shared database with its transaction.
    source.close();
    // The detail list's table is empty now; the detail tab loads it again when shown.
    dm.FDQ_3.close();
    dm.FDQ_0.open();
}

void WriteRevisedPrices(TDM2& dm, const MasterHost& host) {
    dm.FDConnection1.close();
    db::Dataset& list = dm.FDQ_0;
    if (!list.isActive())
        return;
    if (!host.confirm(kQuestion))
        return;
    const Revision revision = RevisionOf(list);
    KeptWrite kept(dm, QStringLiteral("部材単価の更新"));
    kept.setChangedColumns("MAS_SIAGE01", {{"KIN_01", db::KeyedBatchUpdate::Type::Double},
                                           {"KIN_02", db::KeyedBatchUpdate::Type::Double}});
    list.disableControls();
    try {
        Progress progress(host);
        // The amounts and summary prices follow in the same transaction, so no other program
        // ever sees revised prices with old amounts.
        InSharedTransaction(dm.FDConnection1, [&] {
            LockAllCategories(dm.FDQ_KORVANTE);
            DetailWrites writes = FindDetailWrites(dm, revision, progress, kept);
            WriteBatch(writes.revised, dm.FDQ_KORVANTE, progress);
            WriteBatch(writes.stale, dm.FDQ_KORVANTE, progress);
            WriteSummaryPrices(dm, writes.totals, progress, &kept);
            kept.seal();
        });
        kept.commit();
    } catch (...) {
        list.enableControls();
        dm.FDConnection1.close();
        throw;
    }
    list.enableControls();
    list.first();
    dm.FDConnection1.close();
}

} // namespace master
