#include "Statement.h"

#include "Connection.h"
#include "Error.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace db {

Statement::Statement(Connection& connection) : connection_(connection) {
    connection_.attach(this);
}

Statement::~Statement() {
    connection_.detach(this);
}

void Statement::release() {
    open_ = false;
    eof_ = true;
    reserved_.reset();
    query_.reset();
    preparedText_.clear();
}

void Statement::close() {
    reserved_.reset();
    if (open_) {
        // Only destroying the query ends the transaction a select keeps open.
        query_.reset();
        preparedText_.clear();
    }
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

void Statement::fail(bool waitCancelled) {
    const QSqlError error = query_ ? query_->lastError() : QSqlError();
    // A failed handle is not reused: the next run prepares afresh.
    query_.reset();
    preparedText_.clear();
    const QString engine = error.databaseText().trimmed();
    throw connection_.failure(engine.isEmpty() ? error.text().trimmed() : engine, waitCancelled);
}

void Statement::run() {
    QSqlQuery& query = *query_;
    bool cancelled = false;
    // A statement that fails only at its own commit still reports success: check the error too.
    const auto exec = [&query] { return query.exec() && !query.lastError().isValid(); };
    const bool ok = waitBounded_ ? connection_.runBounded(exec, cancelled) : exec();
    if (!ok)
        fail(cancelled);
}

namespace {

// Callers need the count of rows an update or delete touched; an insert touches its one row,
// and asking the driver after DDL makes it complain.
bool ReportsRowCount(const QString& sql) {
    static const QRegularExpression word(QStringLiteral("^\\s*(\\w+)"));
    const QString head = word.match(sql).captured(1).toUpper();
    return head == "UPDATE" || head == "DELETE" || head == "MERGE";
}

} // namespace

void Statement::prepare() {
    connection_.open();
    const QString sql = text();
    if (query_ && preparedText_ == sql && preparedGeneration_ == connection_.generation())
        return;
    query_ = std::make_unique<QSqlQuery>(connection_.handle());
    query_->setForwardOnly(true);
    if (!query_->prepare(sql))
        fail();
    preparedText_ = sql;
    preparedGeneration_ = connection_.generation();
    reportsRowCount_ = ReportsRowCount(sql);
}

void Statement::bindAll() {
    for (auto it = values_.cbegin(); it != values_.cend(); ++it)
        query_->bindValue(it.key(), it.value());
    for (int i = 0; i < positional_.size(); ++i)
        query_->bindValue(i, positional_[i]);
}

void Statement::runReserved() {
    const QString sql = text();
    bool cancelled = false;
    NativeFailure failed;
    const auto call = [&] {
        try {
            reserved_ = connection_.runReserved(
                sql, [this](const QString& name) { return values_.value(name); }, positional_);
            return true;
        } catch (const NativeFailure& f) {
            failed = f;
            return false;
        }
    };
    const bool ok = waitBounded_ ? connection_.runBounded(call, cancelled) : call();
    if (!ok) {
        reserved_.reset();
        // The transaction bounds its own waits for rows another attachment holds.
        throw connection_.failure(failed.text, cancelled || failed.lockWaitEnded);
    }
    reservedRow_ = 0;
}

int Statement::execute() {
    open_ = false;
    eof_ = true;
    if (connection_.reservesTables()) {
        runReserved();
        const int touched = reserved_->rowsTouched;
        reserved_.reset();
        return ReportsRowCount(text()) ? touched : 1;
    }
    prepare();
    bindAll();
    run();
    return reportsRowCount_ ? query_->numRowsAffected() : 1;
}

void Statement::open() {
    close();
    if (connection_.reservesTables()) {
        runReserved();
        open_ = true;
        record_ = reserved_->record;
        eof_ = reserved_->rows.empty();
        return;
    }
    prepare();
    bindAll();
    run();
    open_ = true;
    record_ = query_->record();
    next();
}

void Statement::next() {
    if (!open_)
        return;
    if (reserved_) {
        eof_ = ++reservedRow_ >= reserved_->rows.size();
        return;
    }
    eof_ = !query_->next();
    if (eof_ && query_->lastError().isValid())
        fail();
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
    if (reserved_)
        return Field(reserved_->rows[reservedRow_][index]);
    return Field(query_->value(index));
}

Field Statement::field(const QString& name) const {
    const int index = open_ ? record_.indexOf(name) : -1;
    if (index < 0)
        throw Error(QStringLiteral("フィールド '%1' が見つかりません。").arg(name));
    return field(index);
}

} // namespace db
