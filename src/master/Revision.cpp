// The unit-price revision: a list of the members of the stored details with their greatest
// prices, and the write of the revised prices into every stored detail row of each member.
#include "MasterCommands.h"
#include "Recalculation.h"
#include "SharedWrite.h"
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

// The rows whose keys one write statement carries: the keys travel as text, 36 characters
// each, in one parameter, which over a UTF8 connection holds at most 8191 characters.
constexpr int kKeysPerStatement = 220;
constexpr int kKeyLength = 36;

// How many fetched or written detail rows make one step of the progress bar.
constexpr int kRowsPerStep = 100;

const QString kQuestion =
    QStringLiteral("表示中の部材単価から\n\r \n\r歩掛マスターの単価を更新しますか？");

// The name filter over the three search forms of each typed text; the forms are bound.
void AddNameFilter(QStringList& lines, QVariantMap& values, const QStringList& texts) {
    QStringList alternatives;
    for (const QString& text : texts) {
        if (text.isEmpty())
            continue;
        for (const QString& form : util::SearchForms(text).mid(0, 3)) {
            const QString name = QStringLiteral("P%1").arg(values.size());
            values.insert(name, '%' + form + '%');
            const QString pattern =
                QStringLiteral("cast(:%1 as varchar(%2))").arg(name).arg(kPatternLength);
            alternatives << "NAME_01 like " + pattern << "NAME_02 like " + pattern;
        }
    }
    if (!alternatives.isEmpty())
        lines << "and (" + alternatives.join(" or ") + ")";
}

// A member's identity as the engine compares it: null and empty text are one value (the list
// cannot show them apart), and trailing blanks do not count.
QString Normalized(const QVariant& value) {
    if (value.isNull())
        return {};
    QString text = value.toString();
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == QChar(' '))
        --end;
    text.truncate(end);
    return text;
}

QString MemberKey(const QVariant& name01, const QVariant& name02, const QVariant& tan) {
    return Normalized(name01) + QChar(0x1f) + Normalized(name02) + QChar(0x1f) + Normalized(tan);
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
            MemberKey(list.value(row, name01), list.value(row, name02), list.value(row, tan));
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

bool Differs(const QVariant& stored, double value) {
    return stored.isNull() || stored.toDouble() != value;
}

// The stored detail rows of the listed members whose prices or cost category differ from the
// list's, as row keys per member. One pass over the details replaces a full pass per member.
std::vector<QStringList> RowsToRevise(TDM2& dm, const Revision& revision, Progress& progress) {
    std::vector<QStringList> keys(revision.targets.size());
    db::Statement& rows = dm.FDQ_KORVANTE2;
    rows.close();
    // As varchar: a char column comes back padded to its width in bytes.
    rows.setLines({"select cast(uuid_to_char(rdb$db_key || x'0000000000000000') as varchar(36))",
                   "as K,", "NAME_01,NAME_02,TAN,KAMOKU,KIN_01,KIN_02 from MAS_SIAGE02",
                   "where BANGOU>0"});
    progress.start(0);
    try {
        rows.open();
        int fetched = 0;
        for (; !rows.eof(); rows.next()) {
            if (++fetched % kRowsPerStep == 0)
                progress.step();
            const auto found = revision.byMember.constFind(
                MemberKey(rows.field(1).value(), rows.field(2).value(), rows.field(3).value()));
            if (found == revision.byMember.cend())
                continue;
            const Target& t = revision.targets[*found];
            const QVariant kamoku = rows.field(4).value();
            if (kamoku.isNull() || kamoku.toInt() != t.kamoku ||
                Differs(rows.field(5).value(), t.cost) || Differs(rows.field(6).value(), t.price))
                keys[*found] << rows.field(0).asString();
        }
    } catch (...) {
        rows.close();
        throw;
    }
    rows.close();
    return keys;
}

// Each member's rows take its prices and cost category, with amounts to match, in statements
// of up to kKeysPerStatement rows found by their keys.
void ReviseRows(TDM2& dm, const Revision& revision, const std::vector<QStringList>& keys,
                Progress& progress) {
    // The bar counts rows, so that it moves as evenly through a few large members as through
    // many small ones.
    qsizetype total = 0;
    for (const QStringList& k : keys)
        total += k.size();
    progress.start(static_cast<int>(total / kRowsPerStep));
    qsizetype written = 0;
    const QString key = "substring(:KEYS from :i for " + QString::number(kKeyLength) + ")";
    const QStringList block = {
        QStringLiteral("execute block (KEYS varchar(%1) character set ascii = ?,")
            .arg(kKeysPerStatement * kKeyLength),
        "ROWS_ integer = ?, A double precision = ?, B double precision = ?, C smallint = ?)",
        "as",
        "declare i integer = 1;",
        "begin",
        "  while (i < :ROWS_ * " + QString::number(kKeyLength) + ") do",
        "  begin",
        "    update MAS_SIAGE02 set KIN_01 = :A, KIN_02 = :B, KAMOKU = :C,",
        "      KIN_03 = FLOOR(TAN_SUU * :A), KIN_04 = FLOOR(TAN_SUU * :B)",
        "    where rdb$db_key = cast(substring(char_to_uuid(" + key +
            ") from 1 for 8) as char(8) character set octets);",
        "    i = i + " + QString::number(kKeyLength) + ";",
        "  end",
        "end"};
    db::Statement& statement = dm.FDQ_KORVANTE;
    for (size_t member = 0; member < keys.size(); ++member) {
        const Target& t = revision.targets[member];
        const QStringList& rows = keys[member];
        for (qsizetype first = 0; first < rows.size(); first += kKeysPerStatement) {
            statement.setLines(block);
            const QStringList part = rows.mid(first, kKeysPerStatement);
            statement.bindInOrder(
                {part.join(QString()), static_cast<int>(part.size()), t.cost, t.price, t.kamoku});
            statement.execute();
            for (qsizetype r = 0; r < part.size(); ++r)
                if (++written % kRowsPerStep == 0)
                    progress.step();
        }
    }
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
    AddNameFilter(lines, values, {text1, text2});
    if (kamokuOption > 0)
        lines << "and KAMOKU between " + util::IntToText(kamokuOption * 100) + " and " +
                     util::IntToText(kamokuOption * 100 + 99);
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
    list.disableControls();
    try {
        Progress progress(host);
        // The amounts and summary prices follow in the same transaction, so no other program
        // ever sees revised prices with old amounts.
        InSharedTransaction(dm.FDConnection1, [&] {
            LockAllCategories(dm.FDQ_KORVANTE);
            ReviseRows(dm, revision, RowsToRevise(dm, revision, progress), progress);
            Recalculate(dm, progress, DetailAmounts::Differing);
        });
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
