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
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace master {

namespace {

// A search text longer than this finds nothing rather than failing; its converted forms may
// be twice as long as the text.
constexpr int kPatternLength = 400;

// The write sends each statement's rows as two blobs of fixed-width records. One holds the
// rows' 8-byte keys, grouped by member; the other holds one record per group: the number of
// its rows, then the cost category, the cost price and the selling price as text (see
// TargetText). The engine reads each blob in slices of whole records.
constexpr int kKeyBytes = 8;
constexpr int kCountWidth = 6;
constexpr int kKamokuWidth = 6;
constexpr int kMantissaWidth = 18;
constexpr int kExponentWidth = 6;
constexpr int kAmountWidth = kMantissaWidth + kExponentWidth;
constexpr int kKamokuAt = kCountWidth;
constexpr int kCostAt = kKamokuAt + kKamokuWidth;
constexpr int kPriceAt = kCostAt + kAmountWidth;
constexpr int kGroupBytes = kPriceAt + kAmountWidth;
constexpr int kSliceRecords = 500;
// Rows per write statement: the bar moves and the window repaints between statements.
constexpr int kRowsPerStatement = 5000;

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

// A double as an odd integer times a power of two, which the engine turns back into the very
// same double (integer to double and scaling by a power of two are exact), unlike a decimal
// text, whose conversion may round differently.
QByteArray ExactText(double value) {
    qint64 mantissa = 0;
    int exponent = 0;
    if (value != 0) {
        int binary = 0;
        mantissa = static_cast<qint64>(std::ldexp(std::frexp(value, &binary), 53));
        exponent = binary - 53;
        while (mantissa % 2 == 0) {
            mantissa /= 2;
            ++exponent;
        }
    }
    char text[kAmountWidth + 1];
    std::snprintf(text, sizeof text, "%+0*lld%+0*d", kMantissaWidth,
                  static_cast<long long>(mantissa), kExponentWidth, exponent);
    return text;
}

// What every row of a member takes, as the part of a group record after its count.
QByteArray TargetText(const Target& t) {
    char kamoku[kKamokuWidth + 1];
    std::snprintf(kamoku, sizeof kamoku, "%+0*d", kKamokuWidth, t.kamoku);
    return kamoku + ExactText(t.cost) + ExactText(t.price);
}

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

// What the write does to the stored details, found in one pass over them, in storage order:
// written in that order, each data page is changed once. Keys are 8 bytes each.
struct DetailWrites {
    // Rows of listed members whose prices or cost category differ from the list's.
    QByteArray revisedKeys;
    std::vector<int> revisedMembers;
    // Other rows whose amounts are not their quantity times their prices.
    QByteArray staleKeys;
};

DetailWrites FindDetailWrites(TDM2& dm, const Revision& revision, Progress& progress) {
    DetailWrites writes;
    db::Statement& rows = dm.FDQ_KORVANTE2;
    rows.close();
    // The driver passes only text through: the key's bytes come as Latin-1 characters, each
    // of which stands for one byte whatever its value. F tells a row the revision may change
    // (2) and a row whose amounts are stale (1).
    rows.setLines({"select cast(rdb$db_key as varchar(8) character set iso8859_1) as K,",
                   "NAME_01,NAME_02,TAN,KAMOKU,KIN_01,KIN_02,",
                   "case when BANGOU>0 then 2 else 0 end +",
                   "case when " + StaleAmounts() + " then 1 else 0 end as F", "from MAS_SIAGE02"});
    progress.start(0);
    try {
        rows.open();
        int fetched = 0;
        for (; !rows.eof(); rows.next()) {
            if (++fetched % kRowsPerStep == 0)
                progress.step();
            const int flags = rows.field(7).value().toInt();
            if (flags & 2) {
                const auto found = revision.byMember.constFind(
                    MemberKey(rows.field(1).value(), rows.field(2).value(), rows.field(3).value()));
                if (found != revision.byMember.cend()) {
                    const Target& t = revision.targets[*found];
                    const QVariant kamoku = rows.field(4).value();
                    if (kamoku.isNull() || kamoku.toInt() != t.kamoku ||
                        Differs(rows.field(5).value(), t.cost) ||
                        Differs(rows.field(6).value(), t.price)) {
                        writes.revisedKeys += rows.field(0).asString().toLatin1();
                        writes.revisedMembers.push_back(*found);
                        continue;
                    }
                }
            }
            if (flags & 1)
                writes.staleKeys += rows.field(0).asString().toLatin1();
        }
    } catch (...) {
        rows.close();
        throw;
    }
    rows.close();
    return writes;
}

QString Number(int n) {
    return QString::number(n);
}

// The key of the row the body of ForEachKey runs for.
const QString kKey = "substring(:slice from :i for " + Number(kKeyBytes) + ")";

// An EXECUTE BLOCK that runs its body once per row key of its blob parameter KEYS, read in
// slices of whole keys. Further parameters follow KEYS.
QStringList ForEachKey(const QString& parameters, const QStringList& declarations,
                       const QStringList& body) {
    const QString slice = Number(kSliceRecords * kKeyBytes);
    QStringList lines{"execute block (KEYS blob sub_type 0 = ?" + parameters + ")", "as",
                      "declare p integer = 1;", "declare i integer;",
                      "declare slice varchar(" + slice + ") character set octets;"};
    lines << declarations;
    lines << "begin"
          << "  while (p <= octet_length(:KEYS)) do"
          << "  begin"
          << "    slice = substring(:KEYS from :p for " + slice + ");"
          << "    i = 1;"
          << "    while (i < octet_length(:slice)) do"
          << "    begin";
    for (const QString& line : body)
        lines << "      " + line;
    lines << "      i = i + " + Number(kKeyBytes) + ";"
          << "    end"
          << "    p = p + " + slice + ";"
          << "  end"
          << "end";
    return lines;
}

// One statement's share of the rows: the values it binds and the number of rows it writes.
struct Share {
    QVariantList values;
    qsizetype rows;
};

// Runs the statement once per share, moving the bar by the rows written.
void WriteShares(db::Statement& statement, const std::vector<Share>& shares, qsizetype& written,
                 Progress& progress) {
    for (const Share& share : shares) {
        statement.bindInOrder(share.values);
        statement.execute();
        const qsizetype before = written / kRowsPerStep;
        written += share.rows;
        for (qsizetype step = before; step < written / kRowsPerStep; ++step)
            progress.step();
    }
}

// The revised rows, kRowsPerStatement to a share in storage order. Within a share the rows of
// one member follow each other as a group (the share's pages are few enough to stay in the
// engine's cache), so the engine converts a member's prices once per group.
std::vector<Share> RevisedShares(const Revision& revision, const DetailWrites& writes) {
    std::vector<QByteArray> targets;
    targets.reserve(revision.targets.size());
    for (const Target& t : revision.targets)
        targets.push_back(TargetText(t));
    const qsizetype rows = static_cast<qsizetype>(writes.revisedMembers.size());
    std::vector<Share> shares;
    std::vector<qsizetype> order;
    for (qsizetype first = 0; first < rows; first += kRowsPerStatement) {
        const qsizetype end = std::min<qsizetype>(first + kRowsPerStatement, rows);
        order.resize(end - first);
        for (qsizetype row = first; row < end; ++row)
            order[row - first] = row;
        const auto member = [&](qsizetype row) { return writes.revisedMembers[row]; };
        std::stable_sort(order.begin(), order.end(),
                         [&](qsizetype a, qsizetype b) { return member(a) < member(b); });
        QByteArray keys;
        QByteArray groups;
        keys.reserve((end - first) * kKeyBytes);
        for (size_t at = 0; at < order.size();) {
            size_t next = at;
            for (; next < order.size() && member(order[next]) == member(order[at]); ++next)
                keys += writes.revisedKeys.mid(order[next] * kKeyBytes, kKeyBytes);
            char count[kCountWidth + 1];
            std::snprintf(count, sizeof count, "%0*d", kCountWidth, static_cast<int>(next - at));
            groups += count + targets[member(order[at])];
            at = next;
        }
        shares.push_back({{keys, groups}, end - first});
    }
    return shares;
}

std::vector<Share> StaleShares(const DetailWrites& writes) {
    std::vector<Share> shares;
    const qsizetype rows = writes.staleKeys.size() / kKeyBytes;
    for (qsizetype first = 0; first < rows; first += kRowsPerStatement) {
        const qsizetype count = std::min<qsizetype>(kRowsPerStatement, rows - first);
        shares.push_back({{writes.staleKeys.mid(first * kKeyBytes, count * kKeyBytes)}, count});
    }
    return shares;
}

// Revised rows take their member's prices and cost category, with amounts to match; stale rows
// get their amounts recomputed, as the recalculation would.
void WriteDetails(TDM2& dm, const Revision& revision, const DetailWrites& writes,
                  Progress& progress) {
    const qsizetype revised = static_cast<qsizetype>(writes.revisedMembers.size());
    const qsizetype stale = writes.staleKeys.size() / kKeyBytes;
    progress.start(static_cast<int>((revised + stale) / kRowsPerStep));
    // A field of the current group.
    const auto field = [](int at, int width) {
        return "substring(:g from " + Number(at + 1) + " for " + Number(width) + ")";
    };
    const auto amount = [&](int at) {
        return "cast(" + field(at, kMantissaWidth) + " as bigint) * power(2e0, cast(" +
               field(at + kMantissaWidth, kExponentWidth) + " as integer))";
    };
    const QString groupSlice = Number(kSliceRecords * kGroupBytes);
    QStringList declarations;
    declarations << "declare gp integer = 1;"
                 << "declare gi integer = 1;"
                 << "declare group_slice varchar(" + groupSlice + ") character set octets = '';"
                 << "declare g varchar(" + Number(kGroupBytes) + ") character set octets;"
                 << "declare remaining integer = 0;"
                 << "declare A double precision;"
                 << "declare B double precision;"
                 << "declare C smallint;";
    // The next group is read when the rows of the last one are done.
    QStringList body;
    body << "if (remaining = 0) then"
         << "begin"
         << "  if (gi > octet_length(:group_slice)) then"
         << "  begin"
         << "    group_slice = substring(:GROUPS from :gp for " + groupSlice + ");"
         << "    gp = gp + " + groupSlice + ";"
         << "    gi = 1;"
         << "  end"
         << "  g = substring(:group_slice from :gi for " + Number(kGroupBytes) + ");"
         << "  gi = gi + " + Number(kGroupBytes) + ";"
         << "  remaining = cast(" + field(0, kCountWidth) + " as integer);"
         << "  A = " + amount(kCostAt) + ";"
         << "  B = " + amount(kPriceAt) + ";"
         << "  C = cast(" + field(kKamokuAt, kKamokuWidth) + " as smallint);"
         << "end"
         << "update MAS_SIAGE02 set KIN_01 = :A, KIN_02 = :B, KAMOKU = :C,"
         << "  KIN_03 = FLOOR(TAN_SUU * :A), KIN_04 = FLOOR(TAN_SUU * :B)"
         << "where rdb$db_key = " + kKey + ";"
         << "remaining = remaining - 1;";
    db::Statement& statement = dm.FDQ_KORVANTE;
    statement.setLines(ForEachKey(", GROUPS blob sub_type 0 = ?", declarations, body));
    qsizetype written = 0;
    WriteShares(statement, RevisedShares(revision, writes), written, progress);
    statement.setLines(ForEachKey(
        {}, {},
        {"update MAS_SIAGE02 set " + RecomputedAmounts(), "where rdb$db_key = " + kKey + ";"}));
    WriteShares(statement, StaleShares(writes), written, progress);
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
            WriteDetails(dm, revision, FindDetailWrites(dm, revision, progress), progress);
            Recalculate(dm, progress, DetailAmounts::AlreadyRight);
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
