#include "Statement.h"

#include "Connection.h"
#include "Error.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace db {

namespace {

// Rows fetched per engine call: the first call brings few, so that a list shows at once; each
// further one twice as many, up to a bound that keeps memory flat, so that a long read takes
// few round trips to the connection's thread.
constexpr int kFirstFetch = 256;
constexpr int kLargestFetch = 8192;

// Callers need the count of rows an update or delete touched; an insert touches its one row,
// and asking the driver after DDL makes it complain.
bool ReportsRowCount(const QString& sql) {
    static const QRegularExpression word(QStringLiteral("^\\s*(\\w+)"));
    const QString head = word.match(sql).captured(1).toUpper();
    return head == "UPDATE" || head == "DELETE" || head == "MERGE";
}

} // namespace

struct Statement::Engine {
    std::unique_ptr<QSqlQuery> query;
    QSqlRecord record;
    int rowsAffected = 0;
    std::deque<std::vector<QVariant>> rows;
    bool atEnd = true;
    int fetchSize = kFirstFetch;

    [[noreturn]] void fail(const QSqlDatabase& db) {
        const QSqlError error = query ? query->lastError() : QSqlError();
        // A failed handle is not reused: the next run prepares afresh.
        query.reset();
        const QString engine = error.databaseText().trimmed();
        throw EngineFailure(db, engine.isEmpty() ? error.text().trimmed() : engine);
    }

    void fetch(const QSqlDatabase& db) {
        const int fields = record.count();
        const int count = fetchSize;
        fetchSize = std::min(fetchSize * 2, kLargestFetch);
        for (int n = 0; n < count; ++n) {
            if (!query->next()) {
                atEnd = true;
                if (query->lastError().isValid())
                    fail(db);
                return;
            }
            std::vector<QVariant> row;
            row.reserve(fields);
            for (int i = 0; i < fields; ++i)
                row.push_back(query->value(i));
            rows.push_back(std::move(row));
        }
    }
};

Statement::Statement(Connection& connection) : connection_(connection) {
    connection_.attach(this);
}

Statement::~Statement() {
    release();
    connection_.detach(this);
}

void Statement::release() {
    open_ = false;
    eof_ = true;
    rows_.clear();
    current_.clear();
    connection_.dispose(std::move(engine_));
    engine_.reset();
    preparedText_.clear();
}

void Statement::close() {
    // Only destroying the query ends the transaction a select keeps open.
    if (open_)
        release();
    open_ = false;
    eof_ = true;
}

void Statement::clear() {
    close();
    lines_.clear();
    values_.clear();
    positional_.clear();
}

void Statement::add(const QString& line) {
    lines_ << line;
}

void Statement::setLines(const QStringList& lines) {
    close();
    lines_ = lines;
    values_.clear();
    positional_.clear();
}

void Statement::bind(const QString& name, const QVariant& value) {
    values_[name.startsWith(':') ? name : ':' + name] = value;
}

void Statement::run(bool select) {
    connection_.open();
    const QString sql = text();
    const bool reuse =
        engine_ && preparedText_ == sql && preparedGeneration_ == connection_.generation();
    if (!reuse) {
        connection_.dispose(std::move(engine_));
        engine_ = std::make_shared<Engine>();
        preparedText_.clear();
    }
    const std::shared_ptr<Engine> engine = engine_;
    try {
        connection_.call(
            [engine, link = connection_.linkName(), sql, reuse, select, values = values_,
             positional = positional_] {
                const QSqlDatabase db = QSqlDatabase::database(link, false);
                if (!reuse || !engine->query) {
                    engine->query = std::make_unique<QSqlQuery>(db);
                    engine->query->setForwardOnly(true);
                    if (!engine->query->prepare(sql))
                        engine->fail(db);
                }
                QSqlQuery& query = *engine->query;
                for (auto it = values.cbegin(); it != values.cend(); ++it)
                    query.bindValue(it.key(), it.value());
                for (int i = 0; i < positional.size(); ++i)
                    query.bindValue(i, positional[i]);
                // A statement that fails only at its own commit still reports success: check
                // the error too.
                if (!query.exec() || query.lastError().isValid())
                    engine->fail(db);
                engine->rows.clear();
                if (select) {
                    engine->record = query.record();
                    engine->atEnd = false;
                    engine->fetchSize = kFirstFetch;
                    engine->fetch(db);
                } else {
                    engine->rowsAffected = ReportsRowCount(sql) ? query.numRowsAffected() : 1;
                }
            },
            waitBounded_);
    } catch (const Error&) {
        // The engine side dropped the failed query; this side lets go of it too.
        if (engine_ == engine) {
            connection_.dispose(std::move(engine_));
            engine_.reset();
            preparedText_.clear();
        }
        throw;
    }
    preparedText_ = sql;
    preparedGeneration_ = connection_.generation();
}

void Statement::runReserved(bool select) {
    const QString sql = text();
    NativeResult result = connection_.runReserved(sql, values_, positional_, waitBounded_);
    if (!select) {
        rowsAffected_ = ReportsRowCount(sql) ? result.rowsTouched : 1;
        return;
    }
    record_ = result.record;
    engineAtEnd_ = true;
    for (QVariantList& row : result.rows)
        rows_.emplace_back(std::make_move_iterator(row.begin()),
                           std::make_move_iterator(row.end()));
}

int Statement::execute() {
    open_ = false;
    eof_ = true;
    rows_.clear();
    current_.clear();
    if (connection_.reservesTables()) {
        runReserved(false);
        return rowsAffected_;
    }
    run(false);
    return engine_->rowsAffected;
}

void Statement::open() {
    close();
    if (connection_.reservesTables()) {
        runReserved(true);
    } else {
        run(true);
        record_ = engine_->record;
        engineAtEnd_ = engine_->atEnd;
        rows_ = std::move(engine_->rows);
        engine_->rows.clear();
    }
    open_ = true;
    next();
}

void Statement::takeRows() {
    if (engineAtEnd_ || !engine_)
        return;
    const std::shared_ptr<Engine> engine = engine_;
    try {
        connection_.call([engine, link = connection_.linkName()] {
            engine->fetch(QSqlDatabase::database(link, false));
        });
    } catch (const Error&) {
        release();
        throw;
    }
    engineAtEnd_ = engine->atEnd;
    rows_ = std::move(engine->rows);
    engine->rows.clear();
}

void Statement::next() {
    if (!open_)
        return;
    if (rows_.empty())
        takeRows();
    if (rows_.empty()) {
        eof_ = true;
        current_.clear();
        return;
    }
    eof_ = false;
    current_ = std::move(rows_.front());
    rows_.pop_front();
}

int Statement::fieldCount() const {
    return open_ ? record_.count() : 0;
}

QString Statement::fieldName(int index) const {
    return open_ ? record_.fieldName(index) : QString();
}

QMetaType Statement::fieldType(int index) const {
    return open_ ? record_.field(index).metaType() : QMetaType();
}

Field Statement::field(int index) const {
    if (!open_ || eof_)
        throw Error(QStringLiteral("現在のレコードがありません。"));
    if (index < 0 || index >= fieldCount())
        throw Error(QStringLiteral("フィールド番号 %1 がありません。").arg(index));
    return Field(current_[static_cast<size_t>(index)]);
}

Field Statement::field(const QString& name) const {
    const int index = open_ ? record_.indexOf(name) : -1;
    if (index < 0)
        throw Error(QStringLiteral("フィールド '%1' が見つかりません。").arg(name));
    return field(index);
}

} // namespace db
