#include "WhereUsed.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"

#include <QMetaObject>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace master {

namespace {

QString WithoutTrailingBlanks(const QVariant& value) {
    if (value.isNull())
        return {};
    QString text = value.toString();
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == QLatin1Char(' '))
        --end;
    text.truncate(end);
    return text;
}

// How often the reader looks whether it is still wanted.
constexpr int kRowsPerCancelCheck = 2000;

qint64 SummaryId(int bui, int bangou) {
    return (static_cast<qint64>(bui) << 32) | static_cast<quint32>(bangou);
}

} // namespace

QString StoredMemberKey(const QVariant& name01, const QVariant& name02, const QVariant& tan) {
    return WithoutTrailingBlanks(name01) + QChar(0x1f) + WithoutTrailingBlanks(name02) +
           QChar(0x1f) + WithoutTrailingBlanks(tan);
}

QByteArray StoredMemberKey(QByteArrayView name01, QByteArrayView name02, QByteArrayView tan) {
    const auto trimmed = [](QByteArrayView text) {
        while (text.endsWith(' '))
            text.chop(1);
        return text;
    };
    QByteArray key;
    key.reserve(name01.size() + name02.size() + tan.size() + 2);
    key.append(trimmed(name01))
        .append('\x1f')
        .append(trimmed(name02))
        .append('\x1f')
        .append(trimmed(tan));
    return key;
}

struct WhereUsed::Snapshot {
    struct Category {
        int order;
        QString name;
    };
    struct Summary {
        int order;
        QString name;
        QString description;
    };
    struct Row {
        int bui;
        int bangou;
        int cnt;
        QVariant quantity, cost, price, costAmount, salesAmount;
    };
    QHash<int, Category> categories;
    QHash<qint64, Summary> summaries;
    QHash<QString, std::vector<Row>> rowsOf;
};

namespace {

// Reads what the where-used grid shows, on a connection of this thread's own.
std::shared_ptr<WhereUsed::Snapshot> ReadSnapshot(const QStringList& params,
                                                  const std::atomic<bool>& cancel) {
    auto snapshot = std::make_shared<WhereUsed::Snapshot>();
    db::Connection connection("where-used");
    connection.setParams(params);
    {
        db::Statement statement(connection);
        statement.setLines({"select BUI, CNT, NAME_01 from MAS_BUI"});
        for (statement.open(); !statement.eof(); statement.next())
            snapshot->categories.insert(
                statement.field(0).asInteger(),
                {statement.field(1).asInteger(), statement.field(2).asString()});
        statement.close();
        statement.setLines({"select BUI, BANGOU, CNT, NAME_01, NAME_02 from MAS_SIAGE01"});
        for (statement.open(); !statement.eof(); statement.next())
            snapshot->summaries.insert(
                SummaryId(statement.field(0).asInteger(), statement.field(1).asInteger()),
                {statement.field(2).asInteger(), statement.field(3).asString(),
                 statement.field(4).asString()});
        statement.close();
        statement.setLines({"select NAME_01, NAME_02, TAN, BUI, BANGOU, CNT,",
                            "TAN_SUU, KIN_01, KIN_02, KIN_03, KIN_04",
                            "from MAS_SIAGE02 where BANGOU > 0"});
        int rows = 0;
        for (statement.open(); !statement.eof(); statement.next()) {
            if (++rows % kRowsPerCancelCheck == 0 && cancel)
                return nullptr;
            const QString key = StoredMemberKey(
                statement.field(0).value(), statement.field(1).value(), statement.field(2).value());
            snapshot->rowsOf[key].push_back(
                {statement.field(3).asInteger(), statement.field(4).asInteger(),
                 statement.field(5).asInteger(), statement.field(6).value(),
                 statement.field(7).value(), statement.field(8).value(), statement.field(9).value(),
                 statement.field(10).value()});
        }
        statement.close();
    }
    connection.close();
    return snapshot;
}

} // namespace

struct WhereUsed::Reader {
    std::atomic<bool> cancel{false};
    // Guards owner and ended: the thread hands its result over only while the owner wants it.
    std::mutex mutex;
    std::condition_variable changed;
    WhereUsed* owner = nullptr;
    bool ended = false;
};

namespace {

// At the program's end, how long a read asked to stop may take to end.
constexpr std::chrono::milliseconds kEndWait{1000};

} // namespace

WhereUsed::WhereUsed(QObject* parent) : QObject(parent) {}

WhereUsed::~WhereUsed() {
    const std::shared_ptr<Reader> reader = reader_;
    stopReader();
    // A healthy read ends at its next slice of rows; one on a stalled link is left behind.
    if (reader) {
        std::unique_lock lock(reader->mutex);
        reader->changed.wait_for(lock, kEndWait, [&reader] { return reader->ended; });
    }
}

void WhereUsed::stopReader() {
    if (!reader_)
        return;
    reader_->cancel = true;
    std::lock_guard lock(reader_->mutex);
    reader_->owner = nullptr;
    reader_.reset();
}

void WhereUsed::refresh(const QStringList& connectionParams) {
    stopReader();
    const quint64 generation = ++generation_;
    reading_ = true;
    auto reader = std::make_shared<Reader>();
    reader->owner = this;
    reader_ = reader;
    std::thread([reader, connectionParams, generation] {
        const auto ended = qScopeGuard([&reader] {
            {
                std::lock_guard lock(reader->mutex);
                reader->ended = true;
            }
            reader->changed.notify_all();
        });
        std::shared_ptr<const Snapshot> snapshot;
        QString failure;
        try {
            snapshot = ReadSnapshot(connectionParams, reader->cancel);
        } catch (const db::Error& e) {
            failure = e.text();
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        // Posted under the lock: once the owner has let go, nothing reaches it.
        std::lock_guard lock(reader->mutex);
        if (reader->cancel || !reader->owner)
            return;
        WhereUsed* owner = reader->owner;
        QMetaObject::invokeMethod(
            owner,
            [owner, snapshot, failure, generation] {
                if (generation != owner->generation_)
                    return;
                owner->reading_ = false;
                owner->failure_ = failure;
                if (snapshot)
                    owner->snapshot_ = snapshot;
                emit owner->updated();
            },
            Qt::QueuedConnection);
    }).detach();
}

Usage WhereUsed::usageOf(const QVariant& name01, const QVariant& name02,
                         const QVariant& tan) const {
    Usage usage;
    if (!snapshot_)
        return usage;
    const auto found = snapshot_->rowsOf.constFind(StoredMemberKey(name01, name02, tan));
    if (found == snapshot_->rowsOf.cend())
        return usage;
    std::vector<const Snapshot::Row*> rows;
    rows.reserve(found->size());
    for (const Snapshot::Row& row : *found)
        rows.push_back(&row);
    // Categories and summaries in their list order; rows of ones that are not there come last.
    const auto categoryOrder = [this](int bui) {
        const auto c = snapshot_->categories.constFind(bui);
        return c == snapshot_->categories.cend() ? INT_MAX : c->order;
    };
    const auto summaryOrder = [this](int bui, int bangou) {
        const auto s = snapshot_->summaries.constFind(SummaryId(bui, bangou));
        return s == snapshot_->summaries.cend() ? INT_MAX : s->order;
    };
    const auto order = [&](const Snapshot::Row* r) {
        return std::make_tuple(categoryOrder(r->bui), r->bui, summaryOrder(r->bui, r->bangou),
                               r->bangou, r->cnt);
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const Snapshot::Row* a, const Snapshot::Row* b) {
        return order(a) < order(b);
    });
    QSet<qint64> summaries;
    for (const Snapshot::Row* row : rows) {
        UsageRow shown;
        shown.category = snapshot_->categories.value(row->bui).name;
        const Snapshot::Summary summary =
            snapshot_->summaries.value(SummaryId(row->bui, row->bangou));
        shown.summaryName = summary.name;
        shown.summaryDescription = summary.description;
        shown.quantity = row->quantity;
        shown.cost = row->cost;
        shown.price = row->price;
        shown.costAmount = row->costAmount;
        shown.salesAmount = row->salesAmount;
        usage.rows.push_back(std::move(shown));
        summaries.insert(SummaryId(row->bui, row->bangou));
    }
    usage.summaries = static_cast<int>(summaries.size());
    return usage;
}

} // namespace master
