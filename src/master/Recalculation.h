#pragma once

#include "db/KeyedBatchUpdate.h"

#include <QHash>
#include <QVariant>
#include <optional>

class TDM2;

namespace db {
class Statement;
}

namespace master {

struct MasterHost;
class KeptWrite;

// The progress bar of one command: phases restart it with their own length, and it is hidden
// when the command ends, however it ends.
class Progress {
public:
    explicit Progress(const MasterHost& host) : host_(host) {}
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void start(int maximum);
    void step();

private:
    const MasterHost& host_;
    bool shown_ = false;
};

// How many fetched or written rows make one step of the progress bar.
constexpr int kRowsPerStep = 100;

// A detail amount as the engine's FLOOR(TAN_SUU * price) gives it: null when either is null.
std::optional<double> DetailAmount(const QVariant& quantity, const QVariant& price);

// Whether a stored value is, bit for bit, the value the recalculation stores: a row that
// already holds it is not written, since the engine writes a new version even of an
// unchanged row.
bool Holds(const QVariant& stored, std::optional<double> value);

// The details' amounts summed per summary as the engine's grouped sums give them (amounts are
// whole numbers, so the order of the additions does not matter); a summary whose details all
// have null amounts gets 0. Details without a category or summary number belong to no summary.
class SummaryTotals {
public:
    void add(const QVariant& bui, const QVariant& bangou, std::optional<double> cost,
             std::optional<double> sales);

    struct Total {
        double cost = 0;
        double sales = 0;
    };
    // Null for a summary without details, whose prices stay as they are.
    const Total* find(const QVariant& bui, const QVariant& bangou) const;

private:
    QHash<qint64, Total> totals_;
};

// Detail rows, by row key, whose amounts are recomputed from their own quantity and prices.
db::KeyedBatchUpdate StaleDetailAmounts();

// Writes a batch, the progress bar following the rows written.
void WriteBatch(db::KeyedBatchUpdate& batch, db::Statement& statement, Progress& progress);

// The summaries' prices, by row key.
db::KeyedBatchUpdate SummaryPrices();
// Queues a summary whose stored prices are not the totals of its details; true when it did.
bool AddSummaryPrices(db::KeyedBatchUpdate& prices, const SummaryTotals& totals,
                      const QByteArray& key, const QVariant& bui, const QVariant& bangou,
                      const QVariant& cost, const QVariant& sales);

// Writes the prices of the summaries that do not hold the totals of their details.
void WriteSummaryPrices(TDM2& dm, const SummaryTotals& totals, Progress& progress,
                        KeptWrite* kept = nullptr);

// Recomputes every detail amount and every summary price, inside the caller's shared
// transaction, writing only the rows whose values change.
void Recalculate(TDM2& dm, Progress& progress);

} // namespace master
