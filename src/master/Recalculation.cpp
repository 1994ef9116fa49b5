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

void WriteSummaryPrices(TDM2& dm, const SummaryTotals& totals, Progress& progress,
                        KeptWrite* kept) {
    using Type = db::KeyedBatchUpdate::Type;
    db::KeyedBatchUpdate prices("MAS_SIAGE01", {{"KEY", Type::RowKey}},
                                {{"KIN_01", Type::Double}, {"KIN_02", Type::Double}});
    db::Statement& rows = dm.FDQ_KORVANTE2;
    rows.close();
    rows.setLines(
        {"select " + db::KeyedBatchUpdate::RowKeySelect() + ", BUI, BANGOU, KIN_01, KIN_02",
         "from MAS_SIAGE01"});
    try {
        for (rows.open(); !rows.eof(); rows.next()) {
            const SummaryTotals::Total* total =
                totals.find(rows.field(1).value(), rows.field(2).value());
            if (total && !(Holds(rows.field(3).value(), total->cost) &&
                           Holds(rows.field(4).value(), total->sales))) {
                const QVariant key = db::KeyedBatchUpdate::RowKey(rows.field(0));
                prices.add({key}, {total->cost, total->sales});
                if (kept)
                    kept->changed("MAS_SIAGE01", key.toByteArray(),
                                  {rows.field(3).value(), rows.field(4).value()});
            }
        }
    } catch (...) {
        rows.close();
        throw;
    }
    rows.close();
    WriteBatch(prices, dm.FDQ_KORVANTE, progress);
}

void Recalculate(TDM2& dm, Progress& progress) {
    db::KeyedBatchUpdate stale = StaleDetailAmounts();
    SummaryTotals totals;
    db::Statement& rows = dm.FDQ_KORVANTE2;
    rows.close();
    // One pass in storage order: written in that order, each data page is changed once.
    rows.setLines({"select " + db::KeyedBatchUpdate::RowKeySelect() + ",",
                   "BUI, BANGOU, TAN_SUU, KIN_01, KIN_02, KIN_03, KIN_04 from MAS_SIAGE02"});
    progress.start(0);
    try {
        int fetched = 0;
        for (rows.open(); !rows.eof(); rows.next()) {
            if (++fetched % kRowsPerStep == 0)
                progress.step();
            const QVariant quantity = rows.field(3).value();
            const std::optional<double> cost = DetailAmount(quantity, rows.field(4).value());
            const std::optional<double> sales = DetailAmount(quantity, rows.field(5).value());
            if (!Holds(rows.field(6).value(), cost) || !Holds(rows.field(7).value(), sales))
                stale.add({db::KeyedBatchUpdate::RowKey(rows.field(0))});
            totals.add(rows.field(1).value(), rows.field(2).value(), cost, sales);
        }
    } catch (...) {
        rows.close();
        throw;
    }
    rows.close();
    WriteBatch(stale, dm.FDQ_KORVANTE, progress);
    WriteSummaryPrices(dm, totals, progress);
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
