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
#include "db/BulkRead.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "util/Numbers.h"
#include "util/Text.h"

#include <QHash>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace master {

namespace {

// The longest pattern the name filter takes: room for every form of what the 40-character
// search boxes hold (a converted form may be twice as long as the text) with its % signs.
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
    // By StoredMemberKey in UTF-8, as the stored rows give it.
    QHash<QByteArray, int> byMember;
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
        const QByteArray key =
            StoredMemberKey(list.value(row, name01), list.value(row, name02), list.value(row, tan))
                .toUtf8();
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

// After how many fetched rows the reading thread hands over what it found: soon at first,
// since the writer waits for it, then in slices of a few write statements.
constexpr int kFirstHandOver = 1024;
constexpr int kRowsPerHandOver = 4096;
// At the end of a failed write, how long the reading thread may take to see its stop.
constexpr std::chrono::milliseconds kReaderEndWait{1000};

// The stored details read on an attachment of their own, on a thread of their own, while the
// shared connection writes what the rows read so far ask for: the engine reads and writes at
// once. What it finds, in storage order, so that each data page is changed once:
// - rows of listed members whose prices or cost category differ from the list's,
// - other rows whose amounts are not their quantity times their prices,
// - last, the summaries whose prices are not the totals of their details once both are written,
// and the former values of all of them for F11.
// The read starts after the shared transaction has locked the categories, so it sees what that
// transaction will write over; a row another terminal changed or deleted in between makes the
// write fail (a conflict, or a key that finds no row) rather than write over it.
class DetailScan {
public:
    DetailScan(const db::ConnectionParams& params, std::shared_ptr<const Revision> revision)
        : shared_(std::make_shared<Shared>()) {
        std::thread(Read, shared_, params.lines(), std::move(revision), KeptWrite::keeping())
            .detach();
    }
    ~DetailScan() {
        std::unique_lock lock(shared_->mutex);
        shared_->stop = true;
        shared_->changed.notify_all();
        shared_->changed.wait_for(lock, kReaderEndWait, [this] { return shared_->ended; });
    }
    DetailScan(const DetailScan&) = delete;
    DetailScan& operator=(const DetailScan&) = delete;

    struct Found {
        std::vector<db::KeyedBatchUpdate::Records> revised;
        std::vector<db::KeyedBatchUpdate::Records> stale;
        std::vector<db::KeyedBatchUpdate::Records> summaries;
        KeptRows kept;
        KeptRows keptSummaries;
        int rowsRead = 0;
        bool ended = false;
        QString error;
    };

    // Waits with the window's events processed until more is found, and takes it.
    Found next() {
        db::Connection::WaitUntil([this] {
            std::lock_guard lock(shared_->mutex);
            return shared_->ended || !shared_->found.revised.empty() ||
                   !shared_->found.stale.empty() || !shared_->found.summaries.empty();
        });
        std::lock_guard lock(shared_->mutex);
        Found found = std::exchange(shared_->found, {});
        found.ended = shared_->ended;
        found.error = shared_->error;
        shared_->changed.notify_all();
        return found;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        Found found;
        bool ended = false;
        QString error;
        std::atomic<bool> stop{false};
    };

    static void Read(const std::shared_ptr<Shared>& shared, const QStringList& params,
                     const std::shared_ptr<const Revision>& revision, bool keeping);

    std::shared_ptr<Shared> shared_;
};

void DetailScan::Read(const std::shared_ptr<Shared>& shared, const QStringList& params,
                      const std::shared_ptr<const Revision>& revision, bool keeping) {
    QString error;
    std::vector<db::KeyedBatchUpdate::Records> summaries;
    KeptRows keptSummaries;
    try {
        const db::ConnectionParams connection(params);
        db::KeyedBatchUpdate revised = RevisedDetails();
        db::KeyedBatchUpdate stale = StaleDetailAmounts();
        // Each member's new values are encoded once, when its first row is found.
        std::vector<int> groupOf(revision->targets.size(), -1);
        SummaryTotals totals;
        Found found;
        int rowsRead = 0;
        const auto handOver = [&](bool last) {
            found.revised = revised.take();
            found.stale = stale.take();
            std::unique_lock lock(shared->mutex);
            Found& waiting = shared->found;
            std::move(found.revised.begin(), found.revised.end(),
                      std::back_inserter(waiting.revised));
            std::move(found.stale.begin(), found.stale.end(), std::back_inserter(waiting.stale));
            waiting.kept.append(std::exchange(found.kept, {}));
            waiting.rowsRead += std::exchange(found.rowsRead, 0);
            // Kept close to the writer, the read brings in the pages the writer is about to
            // change: further ahead it would push the writer's changed pages out of the
            // engine's cache before their time, each one a write to the disk of its own.
            shared->changed.wait(lock, [&] {
                return shared->stop || last || waiting.revised.size() + waiting.stale.size() <= 1;
            });
        };
        enum {
            Key,
            Name01,
            Name02,
            Tan,
            Kamoku,
            Cost,
            Price,
            Bui,
            Bangou,
            Quantity,
            CostAmount,
            SalesAmount
        };
        db::BulkRead::Run(
            connection,
            "select rdb$db_key, NAME_01, NAME_02, TAN, KAMOKU, KIN_01, KIN_02, BUI, BANGOU, "
            "TAN_SUU, KIN_03, KIN_04 from MAS_SIAGE02",
            [&](const db::BulkRead::Row& row) {
                ++found.rowsRead;
                if (++rowsRead == kFirstHandOver || rowsRead % kRowsPerHandOver == 0) {
                    if (shared->stop)
                        return false;
                    handOver(false);
                }
                const auto text = [&row](int column) {
                    return row.isNull(column) ? QByteArrayView() : row.bytes(column);
                };
                // What F11 puts back: the former values of the columns the write sets.
                const auto keep = [&](const QByteArray& key) {
                    if (keeping)
                        found.kept.add(key, {row.value(Kamoku), row.value(Cost), row.value(Price),
                                             row.value(CostAmount), row.value(SalesAmount)});
                };
                const QVariant bui = row.value(Bui);
                const QVariant bangou = row.value(Bangou);
                const QVariant quantity = row.value(Quantity);
                if (!bangou.isNull() && bangou.toInt() > 0) {
                    const auto member = revision->byMember.constFind(
                        StoredMemberKey(text(Name01), text(Name02), text(Tan)));
                    if (member != revision->byMember.cend()) {
                        const Target& t = revision->targets[*member];
                        if (row.isNull(Kamoku) || row.integer(Kamoku) != t.kamoku ||
                            !Holds(row.value(Cost), t.cost) || !Holds(row.value(Price), t.price)) {
                            int& group = groupOf[*member];
                            if (group < 0)
                                group = revised.group({t.cost, t.price, t.kamoku});
                            const QByteArray key = row.bytes(Key).toByteArray();
                            revised.addToGroup({key}, group);
                            keep(key);
                            totals.add(bui, bangou, DetailAmount(quantity, t.cost),
                                       DetailAmount(quantity, t.price));
                            return true;
                        }
                    }
                }
                const std::optional<double> cost = DetailAmount(quantity, row.value(Cost));
                const std::optional<double> sales = DetailAmount(quantity, row.value(Price));
                if (!Holds(row.value(CostAmount), cost) || !Holds(row.value(SalesAmount), sales)) {
                    const QByteArray key = row.bytes(Key).toByteArray();
                    stale.add({key});
                    keep(key);
                }
                totals.add(bui, bangou, cost, sales);
                return true;
            });
        if (shared->stop)
            throw db::Error(QStringLiteral("処理を中止しました。"), db::Error::Kind::Stopped);
        handOver(true);

        db::KeyedBatchUpdate prices = SummaryPrices();
        db::BulkRead::Run(connection,
                          "select rdb$db_key, BUI, BANGOU, KIN_01, KIN_02 from MAS_SIAGE01",
                          [&](const db::BulkRead::Row& row) {
                              const QByteArray key = row.bytes(0).toByteArray();
                              if (AddSummaryPrices(prices, totals, key, row.value(1), row.value(2),
                                                   row.value(3), row.value(4)) &&
                                  keeping)
                                  keptSummaries.add(key, {row.value(3), row.value(4)});
                              return !shared->stop;
                          });
        summaries = prices.take();
    } catch (const db::Error& e) {
        error = e.text();
    }
    std::lock_guard lock(shared->mutex);
    shared->found.summaries = std::move(summaries);
    shared->found.keptSummaries = std::move(keptSummaries);
    shared->error = error;
    shared->ended = true;
    shared->changed.notify_all();
}

// Writes what the scan finds as it comes, the progress bar following the rows read.
void WriteFound(TDM2& dm, DetailScan& scan, Progress& progress, KeptWrite& kept) {
    kept.setChangedColumns("MAS_SIAGE02", kKeptDetailColumns);
    kept.setChangedColumns("MAS_SIAGE01", {{"KIN_01", db::KeyedBatchUpdate::Type::Double},
                                           {"KIN_02", db::KeyedBatchUpdate::Type::Double}});
    const db::KeyedBatchUpdate revised = RevisedDetails();
    const db::KeyedBatchUpdate stale = StaleDetailAmounts();
    const db::KeyedBatchUpdate summaries = SummaryPrices();
    progress.start(0);
    int read = 0;
    for (;;) {
        const DetailScan::Found found = scan.next();
        if (!found.error.isEmpty())
            throw db::Error(found.error);
        for (const auto& records : found.revised)
            revised.execute(dm.FDQ_KORVANTE, records);
        for (const auto& records : found.stale)
            stale.execute(dm.FDQ_KORVANTE, records);
        for (const auto& records : found.summaries)
            summaries.execute(dm.FDQ_KORVANTE, records);
        kept.changed("MAS_SIAGE02", found.kept);
        kept.changed("MAS_SIAGE01", found.keptSummaries);
        for (read += found.rowsRead; read >= kRowsPerStep; read -= kRowsPerStep)
            progress.step();
        if (found.ended) {
            if (read > 0)
                progress.step();
            return;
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
    const auto revision = std::make_shared<const Revision>(RevisionOf(list));
    KeptWrite kept(dm, QStringLiteral("部材単価の更新"));
    list.disableControls();
    try {
        Progress progress(host);
        // The amounts and summary prices follow in the same transaction, so no other program
        // ever sees revised prices with old amounts.
        InSharedTransaction(dm.FDConnection1, [&] {
            LockAllCategories(dm.FDQ_KORVANTE);
            DetailScan scan(dm.FDConnection1.params(), revision);
            WriteFound(dm, scan, progress, kept);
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
