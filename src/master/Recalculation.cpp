#include "Recalculation.h"

#include "MasterCommands.h"
#include "SharedWrite.h"
#include "Undo.h"
#include "data/TDM2.h"
#include "db/Statement.h"

#include <cmath>
#include <cstring>

namespace master {

Progress::~Progress() {
    if (shown_)
        host_.progressEnd();
}

void Progress::start(int maximum) {
    host_.progressStart(maximum);
    shown_ = true;
}

void Progress::step() {
    host_.progressStep();
}

std::optional<double> DetailAmount(const QVariant& quantity, const QVariant& price) {
    if (quantity.isNull() || price.isNull())
        return std::nullopt;
    return std::floor(quantity.toDouble() * price.toDouble());
}

bool Holds(const QVariant& stored, std::optional<double> value) {
    if (stored.isNull() || !value)
        return stored.isNull() && !value;
    const double held = stored.toDouble();
    // Bit for bit: -0 and 0 are different stored values.
    return std::memcmp(&held, &*value, sizeof held) == 0;
}

namespace {

std::optional<qint64> SummaryKey(const QVariant& bui, const QVariant& bangou) {
    if (bui.isNull() || bangou.isNull())
        return std::nullopt;
    return (bui.toLongLong() << 32) | static_cast<quint32>(bangou.toInt());
}

} // namespace

void SummaryTotals::add(const QVariant& bui, const QVariant& bangou, std::optional<double> cost,
                        std::optional<double> sales) {
    const std::optional<qint64> key = SummaryKey(bui, bangou);
    if (!key)
        return;
    Total& total = totals_[*key];
    if (cost)
        total.cost += *cost;
    if (sales)
        total.sales += *sales;
}

const SummaryTotals::Total* SummaryTotals::find(const QVariant& bui, const QVariant& bangou) const {
    const std::optional<qint64> key = SummaryKey(bui, bangou);
    if (!key)
        return nullptr;
    const auto found = totals_.constFind(*key);
    return found == totals_.cend() ? nullptr : &*found;
}

db::KeyedBatchUpdate StaleDetailAmounts() {
    return db::KeyedBatchUpdate(
        "MAS_SIAGE02", {{"KEY", db::KeyedBatchUpdate::Type::RowKey}}, {},
        {"KIN_03 = FLOOR(TAN_SUU * KIN_01)", "KIN_04 = FLOOR(TAN_SUU * KIN_02)"});
}

void WriteBatch(db::KeyedBatchUpdate& batch, db::Statement& statement, Progress& progress) {
    const auto steps = [](qsizetype rows) {
        return static_cast<int>((rows + kRowsPerStep - 1) / kRowsPerStep);
    };
    progress.start(steps(batch.size()));
    int shown = 0;
    batch.write(statement, [&](qsizetype written) {
        for (; shown < steps(written); ++shown)
            progress.step();
    });
}

db::KeyedBatchUpdate SummaryPrices() {
    using Type = db::KeyedBatchUpdate::Type;
    return db::KeyedBatchUpdate("MAS_SIAGE01", {{"KEY", Type::RowKey}},
                                {{"KIN_01", Type::Double}, {"KIN_02", Type::Double}});
}

bool AddSummaryPrices(db::KeyedBatchUpdate& prices, const SummaryTotals& totals,
                      const QByteArray& key, const QVariant& bui, const QVariant& bangou,
                      const QVariant& cost, const QVariant& sales) {
    const SummaryTotals::Total* total = totals.find(bui, bangou);
    if (!total || (Holds(cost, total->cost) && Holds(sales, total->sales)))
        return false;
    prices.add({key}, {total->cost, total->sales});
    return true;
}

void WriteSummaryPrices(TDM2& dm, const SummaryTotals& totals, Progress& progress,
                        KeptWrite* kept) {
    db::KeyedBatchUpdate prices = SummaryPrices();
    db::Statement& rows = dm.FDQ_KORVANTE2;
    rows.close();
    rows.setLines(
        {"select " + db::KeyedBatchUpdate::RowKeySelect() + ", BUI, BANGOU, KIN_01, KIN_02",
         "from MAS_SIAGE01"});
    try {
        for (rows.open(); !rows.eof(); rows.next()) {
            const QByteArray key = db::KeyedBatchUpdate::RowKey(rows.field(0)).toByteArray();
            if (AddSummaryPrices(prices, totals, key, rows.field(1).value(), rows.field(2).value(),
                                 rows.field(3).value(), rows.field(4).value()) &&
                kept)
                kept->changed("MAS_SIAGE01", key, {rows.field(3).value(), rows.field(4).value()});
        }
    } catch (...) {
        rows.close();
        throw;
    }
    rows.close();
    WriteBatch(prices, dm.FDQ_KORVANTE, progress);
}

namespace {

// Whether a stored amount is not, bit for bit, what FLOOR gives: the engine's comparison takes
// -0 for 0, and atan2 with a negative x tells the two zeros apart (pi and -pi).
QString Differs(const QString& stored, const QString& computed) {
    return stored + " is distinct from " + computed + " or (" + computed + " = 0 and atan2(" +
           stored + ", -1e0) <> atan2(" + computed + ", -1e0))";
}

// The details' amounts summed per summary by the engine, as its own grouped sums give them.
SummaryTotals StoredDetailTotals(db::Statement& rows) {
    SummaryTotals totals;
    rows.close();
    rows.setLines({"select BUI, BANGOU, coalesce(sum(KIN_03), 0), coalesce(sum(KIN_04), 0)",
                   "from MAS_SIAGE02 where BUI is not null and BANGOU is not null",
                   "group by BUI, BANGOU"});
    try {
        for (rows.open(); !rows.eof(); rows.next())
            totals.add(rows.field(0).value(), rows.field(1).value(),
                       rows.field(2).value().toDouble(), rows.field(3).value().toDouble());
    } catch (...) {
        rows.close();
        throw;
    }
    rows.close();
    return totals;
}

} // namespace

void Recalculate(TDM2& dm, Progress& progress) {
    progress.start(0);
    // One pass in storage order inside the engine, which writes only the rows whose amounts
    // change: reading every row out to compare it costs more than the engine's whole update.
    const QString cost = QStringLiteral("FLOOR(TAN_SUU * KIN_01)");
    const QString sales = QStringLiteral("FLOOR(TAN_SUU * KIN_02)");
    Run(dm.FDQ_KORVANTE, {"update MAS_SIAGE02 set KIN_03 = " + cost + ", KIN_04 = " + sales,
                          "where " + Differs("KIN_03", cost), "or " + Differs("KIN_04", sales)});
    WriteSummaryPrices(dm, StoredDetailTotals(dm.FDQ_KORVANTE2), progress);
}

void RecalculatePrices(TDM2& dm, const MasterHost& host) {
    dm.FDConnection1.close();
    try {
        Progress progress(host);
        InSharedTransaction(dm.FDConnection1, [&] {
            LockAllCategories(dm.FDQ_KORVANTE);
            Recalculate(dm, progress);
        });
    } catch (...) {
        dm.FDConnection1.close();
        throw;
    }
    dm.FDConnection1.close();
}

} // namespace master
