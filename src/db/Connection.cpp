#include "Connection.h"

#include "Error.h"
#include "NativeCalls.h"
#include "Statement.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <atomic>
#include <chrono>
#include <future>
#include <ibase.h>

namespace db {

namespace {

QAtomicInteger<quint64> nextConnectionId;
std::atomic<bool> waitsCancelled{false};

const QString kConnectionLost =
    QStringLiteral("サーバーとの接続が切れました。サーバーが動いていることを確かめてから、"
                   "もう一度操作してください。");

// The client library's handle of an open attachment, 0 when there is none.
isc_db_handle NativeHandle(const QSqlDatabase& db) {
    if (!db.isOpen() || !db.driver())
        return 0;
    const QVariant handle = db.driver()->handle();
    // The driver registers the handle type under its alias, which names the integer type.
    if (!handle.isValid() || handle.metaType().sizeOf() != sizeof(isc_db_handle))
        return 0;
    return *static_cast<const isc_db_handle*>(handle.constData());
}

QString EngineText(const QSqlError& error) {
    const QString engine = error.databaseText().trimmed();
    return engine.isEmpty() ? error.text().trimmed() : engine;
}

void AppendDpbText(QByteArray& dpb, char tag, const QByteArray& text) {
    if (text.size() > 255)
        throw Error(QStringLiteral("接続パラメータが長すぎます。"));
    dpb.append(tag);
    dpb.append(static_cast<char>(text.size()));
    dpb.append(text);
}

} // namespace

QString AttachString(const ConnectionParams& params) {
    if (!params.isRemote())
        return params.database();
    return QStringLiteral("%1/%2:%3")
        .arg(params.server())
        .arg(params.port())
        .arg(params.database());
}

void CreateDatabase(const ConnectionParams& params, const QString& characterSet,
                    bool forcedWrites) {
    QByteArray dpb;
    dpb.append(static_cast<char>(isc_dpb_version1));
    AppendDpbText(dpb, isc_dpb_user_name, params.value("User_Name").toUtf8());
    if (params.isRemote())
        AppendDpbText(dpb, isc_dpb_password, params.value("Password").toUtf8());
    AppendDpbText(dpb, isc_dpb_lc_ctype, "UTF8");
    AppendDpbText(dpb, isc_dpb_set_db_charset, characterSet.toLatin1());
    dpb.append(static_cast<char>(isc_dpb_page_size));
    dpb.append(static_cast<char>(4));
    const quint32 pageSize = 16384;
    for (int i = 0; i < 4; ++i)
        dpb.append(static_cast<char>((pageSize >> (8 * i)) & 0xff));
    dpb.append(static_cast<char>(isc_dpb_force_write));
    dpb.append(static_cast<char>(1));
    dpb.append(static_cast<char>(forcedWrites ? 1 : 0));
    dpb.append(static_cast<char>(isc_dpb_sql_dialect));
    dpb.append(static_cast<char>(4));
    dpb.append(char(3)).append(char(0)).append(char(0)).append(char(0));

    const QByteArray path = AttachString(params).toUtf8();
    ISC_STATUS_ARRAY status{};
    isc_db_handle handle = 0;
    if (isc_create_database(status, static_cast<short>(path.size()), path.constData(), &handle,
                            static_cast<short>(dpb.size()), dpb.constData(), 0)) {
        throw Error(StatusText(status));
    }
    isc_detach_database(status, &handle);
}

struct Connection::Reserving {
    // Taken on the connection's own thread: a bounded statement runs on another one.
    isc_db_handle database = 0;
    isc_tr_handle handle = 0;
};

Connection::Connection(const QString& purpose)
    : qtName_(QStringLiteral("%1#%2").arg(purpose).arg(++nextConnectionId)) {
    QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), qtName_);
}

Connection::~Connection() {
    close();
    QSqlDatabase::removeDatabase(qtName_);
}

QSqlDatabase Connection::handle() const {
    return QSqlDatabase::database(qtName_, false);
}

void Connection::setParams(const QStringList& lines) {
    close();
    params_ = ConnectionParams(lines);
}

bool Connection::isConnected() const {
    return handle().isOpen();
}

void Connection::open() {
    if (isConnected())
        return;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")))
        throw Error(QStringLiteral("Firebird のデータベースドライバがありません。"));
    if (params_.database().isEmpty())
        throw Error(QStringLiteral("接続するデータベースが指定されていません。"));

    // Only the program's own work database is ever created this way.
    if (params_.createDatabase() && !params_.isRemote() && !QFileInfo::exists(params_.database()))
        CreateDatabase(params_, QStringLiteral("UTF8"), false);

    QSqlDatabase db = handle();
    db.setDatabaseName(params_.database());
    db.setUserName(params_.value("User_Name"));
    db.setPassword(params_.value("Password"));
    if (params_.isRemote()) {
        db.setHostName(params_.server());
        db.setPort(params_.port());
    } else {
        db.setHostName(QString());
        db.setPort(-1);
    }
    if (!db.open()) {
        const QString text = EngineText(db.lastError());
        db.setPassword(QString());
        throw Error(text);
    }
    db.setPassword(QString());
    ++generation_;
}

void Connection::attach(Statement* statement) {
    statements_.push_back(statement);
}

void Connection::detach(Statement* statement) {
    std::erase(statements_, statement);
}

void Connection::close() {
    QSqlDatabase db = handle();
    if (!db.isOpen())
        return;
    for (Statement* statement : statements_)
        statement->release();
    if (reserving_) {
        try {
            endReserving(false);
        } catch (const Error&) {
            // The attachment goes anyway, and the server drops its transaction with it.
        }
    } else if (inTransaction_)
        db.rollback();
    inTransaction_ = false;
    db.close();
}

bool Connection::isAlive() const {
    isc_db_handle native = NativeHandle(handle());
    if (!native)
        return false;
    // A round trip to the server: a broken link or a shut-down attachment fails at once.
    const char items[] = {isc_info_attachment_id, isc_info_end};
    char buffer[32];
    ISC_STATUS_ARRAY status{};
    isc_database_info(status, &native, sizeof items, items, sizeof buffer, buffer);
    return !(status[0] == 1 && status[1] != 0);
}

void Connection::cancelRunningCall() const {
    isc_db_handle native = NativeHandle(handle());
    if (!native)
        return;
    ISC_STATUS_ARRAY status{};
    fb_cancel_operation(status, &native, fb_cancel_raise);
}

void Connection::CancelWaits() {
    waitsCancelled = true;
}

bool Connection::runBounded(const std::function<bool()>& call, bool& cancelled) {
    cancelled = false;
    // Only a server has other attachments whose rows a statement could wait for.
    if (lockWaitLimit_ <= 0 || !params_.isRemote())
        return call();
    // The window's events run meanwhile; one of them must not start a second statement on
    // the attachment that is still busy.
    if (boundedCallRunning_)
        throw Error(QStringLiteral("前の処理がまだ終わっていません。少し待ってから、"
                                   "もう一度操作してください。"));
    boundedCallRunning_ = true;
    const auto done = qScopeGuard([this] { boundedCallRunning_ = false; });
    auto result = std::async(std::launch::async, call);
    QCoreApplication* app = QCoreApplication::instance();
    const bool guiThread = app && QThread::currentThread() == app->thread();
    QElapsedTimer clock;
    clock.start();
    while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (guiThread)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!cancelled && (clock.elapsed() >= lockWaitLimit_ || waitsCancelled)) {
            cancelRunningCall();
            cancelled = true;
        }
    }
    return result.get();
}

Error Connection::failure(const QString& engineText, bool waitCancelled) {
    if (isConnected() && !isAlive()) {
        close();
        return Error(kConnectionLost + "\n\n" + engineText, Error::Kind::ConnectionLost);
    }
    if (waitCancelled)
        return Error(engineText, Error::Kind::WaitTooLong);
    return Error(engineText);
}

namespace {

// Snapshot, write, wait as the driver's own transactions, plus the reservations; the wait for
// a table another attachment holds is bounded by the engine itself.
QByteArray ReservingParameters(const QStringList& tables, int lockWaitLimit) {
    QByteArray tpb;
    tpb.append(char(isc_tpb_version3))
        .append(char(isc_tpb_concurrency))
        .append(char(isc_tpb_write))
        .append(char(isc_tpb_wait));
    if (lockWaitLimit > 0) {
        const qint32 seconds = std::max(1, (lockWaitLimit + 999) / 1000);
        tpb.append(char(isc_tpb_lock_timeout)).append(char(4));
        for (int i = 0; i < 4; ++i)
            tpb.append(char((seconds >> (8 * i)) & 0xff));
    }
    for (const QString& table : tables) {
        const QByteArray name = table.toUpper().toUtf8();
        tpb.append(char(isc_tpb_lock_write)).append(char(name.size())).append(name);
        tpb.append(char(isc_tpb_protected));
    }
    return tpb;
}

} // namespace

void Connection::startTransaction(const QStringList& reservedTables) {
    open();
    QSqlDatabase db = handle();
    if (reservedTables.isEmpty()) {
        if (!db.transaction())
            throw failure(EngineText(db.lastError()));
    } else {
        isc_db_handle native = NativeHandle(db);
        const QByteArray tpb = ReservingParameters(reservedTables, lockWaitLimit_);
        ISC_STATUS_ARRAY status{};
        isc_tr_handle transaction = 0;
        const auto start = [&] {
            return isc_start_transaction(status, &transaction, 1, &native,
                                         static_cast<unsigned short>(tpb.size()),
                                         tpb.constData()) == 0;
        };
        bool cancelled = false;
        if (!runBounded(start, cancelled))
            throw failure(StatusText(status), cancelled || IsLockWait(status));
        reserving_ = std::make_unique<Reserving>(Reserving{native, transaction});
    }
    inTransaction_ = true;
    ++generation_;
}

NativeResult Connection::runReserved(const QString& sql,
                                     const std::function<QVariant(const QString&)>& named,
                                     const QVariantList& positional) {
    return RunNative(&reserving_->database, &reserving_->handle, sql, named, positional);
}

void Connection::endReserving(bool commit) {
    isc_tr_handle& handle = reserving_->handle;
    ISC_STATUS_ARRAY status{};
    const bool ok = commit ? isc_commit_transaction(status, &handle) == 0
                           : isc_rollback_transaction(status, &handle) == 0;
    if (!ok && handle) {
        // A commit that failed leaves the transaction open: its work is not to stay.
        ISC_STATUS_ARRAY ignored{};
        isc_rollback_transaction(ignored, &handle);
    }
    reserving_.reset();
    if (!ok)
        throw failure(StatusText(status));
}

void Connection::commit() {
    QSqlDatabase db = handle();
    inTransaction_ = false;
    ++generation_;
    if (reserving_) {
        endReserving(true);
        return;
    }
    if (!db.commit())
        throw failure(EngineText(db.lastError()));
}

void Connection::rollback() {
    if (!inTransaction_)
        return;
    inTransaction_ = false;
    ++generation_;
    if (reserving_) {
        endReserving(false);
        return;
    }
    QSqlDatabase db = handle();
    if (!db.rollback())
        throw failure(EngineText(db.lastError()));
}

Transaction::Transaction(Connection& connection, const QStringList& reservedTables)
    : connection_(connection) {
    connection_.startTransaction(reservedTables);
}

Transaction::~Transaction() {
    if (done_ || !connection_.inTransaction())
        return;
    try {
        connection_.rollback();
    } catch (const Error&) {
        // The connection is gone; the server has dropped the work already.
    }
}

void Transaction::commit() {
    done_ = true;
    connection_.commit();
}

void Transaction::rollback() {
    done_ = true;
    connection_.rollback();
}

} // namespace db
