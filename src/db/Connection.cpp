#include "Connection.h"

#include "EngineThread.h"
#include "Error.h"
#include "NativeCalls.h"
#include "Statement.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ibase.h>
#include <mutex>
#include <thread>

namespace db {

namespace {

QAtomicInteger<quint64> nextConnectionId;
std::atomic<bool> ending{false};
std::atomic<bool> stopRequested{false};
int waitDepth = 0;
std::function<void(bool)> waitWatcher;

// Runs the loop of a wait on the window's thread, the watcher told of its beginning and end;
// without a watcher the user's input waits for the loop's end.
void RunWaitLoop(QEventLoop& loop) {
    ++waitDepth;
    const auto left = qScopeGuard([] {
        --waitDepth;
        if (waitWatcher)
            waitWatcher(false);
    });
    if (waitWatcher)
        waitWatcher(true);
    loop.exec(waitWatcher ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

// After the abort, how long a call may still take before it is left to its thread.
constexpr int kGiveUpAfterAbort = 1500;

const QString kConnectionLost =
    QStringLiteral("サーバーとの接続が切れました。サーバーが動いていることを確かめてから、"
                   "もう一度操作してください。");
const QString kStopped = QStringLiteral("処理を中止しました。");
const QString kStoppedRolledBack =
    QStringLiteral("処理を中止しました。この処理での共有マスターへの書き込みは取り消しました。");
const QString kEnded = QStringLiteral("プログラムを終了しています。");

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

bool IsAlive(const QSqlDatabase& db) {
    isc_db_handle native = NativeHandle(db);
    if (!native)
        return false;
    // A round trip to the server: a broken link or a shut-down attachment fails at once.
    const char items[] = {isc_info_attachment_id, isc_info_end};
    char buffer[32];
    ISC_STATUS_ARRAY status{};
    isc_database_info(status, &native, sizeof items, items, sizeof buffer, buffer);
    return !(status[0] == 1 && status[1] != 0);
}

// Cancels or aborts from a thread of its own: over a stalled link even sending the request
// may block, and the waiting thread must go on.
void SendCancel(isc_db_handle handle, int how) {
    if (!handle)
        return;
    std::thread([handle, how] {
        ISC_STATUS_ARRAY status{};
        isc_db_handle native = handle;
        fb_cancel_operation(status, &native, static_cast<unsigned short>(how));
    }).detach();
}

void RemoveLink(const QString& name) {
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen()) {
            db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

struct Connection::Link {
    QString name;
    std::atomic<isc_db_handle> native{0};
};

struct Connection::Reserving {
    // Taken on the engine side from the link's attachment.
    isc_db_handle database = 0;
    isc_tr_handle handle = 0;
};

struct Connection::CallState {
    std::atomic<bool> done{false};
    // Wakes a waiting thread that has no event loop of its own.
    std::mutex mutex;
    std::condition_variable finished;
    std::exception_ptr error;
    // The waiting thread's loop; touched on that thread only.
    QEventLoop* loop = nullptr;
};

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

    const QByteArray path = params.attachString().toUtf8();
    ISC_STATUS_ARRAY status{};
    isc_db_handle handle = 0;
    if (isc_create_database(status, static_cast<short>(path.size()), path.constData(), &handle,
                            static_cast<short>(dpb.size()), dpb.constData(), 0)) {
        throw Error(StatusText(status));
    }
    isc_detach_database(status, &handle);
}

Error EngineFailure(const QSqlDatabase& db, const QString& engineText) {
    if (db.isOpen() && !IsAlive(db))
        return Error(kConnectionLost + "\n\n" + engineText, Error::Kind::ConnectionLost);
    return Error(engineText);
}

Connection::Connection(const QString& purpose, Threading threading) : purpose_(purpose) {
    if (threading == Threading::OwnThread)
        thread_ = std::make_unique<EngineThread>();
    makeLink();
}

Connection::~Connection() {
    closeLink(true);
    if (!thread_) {
        RemoveLink(link_->name);
        return;
    }
    // Ending the thread waits for its calls: over a stalled link that is bounded too.
    auto removed = std::make_shared<std::atomic<bool>>(false);
    thread_->post([name = link_->name, removed] {
        RemoveLink(name);
        *removed = true;
    });
    QElapsedTimer clock;
    clock.start();
    bool aborted = false;
    const int limit = Ending() ? kGiveUpAfterAbort : abortAfter_ + kGiveUpAfterAbort;
    while (!*removed && clock.elapsed() < limit) {
        if (!aborted && (Ending() || clock.elapsed() >= abortAfter_)) {
            SendCancel(link_->native, fb_cancel_abort);
            aborted = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!*removed)
        EngineThread::Abandon(std::move(thread_));
}

void Connection::makeLink() {
    link_ = std::make_shared<Link>();
    link_->name = QStringLiteral("%1#%2").arg(purpose_).arg(++nextConnectionId);
    // The driver belongs to the thread that adds it: the engine side makes it.
    const QString name = link_->name;
    const auto add = [name] { QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name); };
    if (thread_)
        thread_->post(add);
    else
        add();
}

QSqlDatabase Connection::handle() const {
    return QSqlDatabase::database(link_->name, false);
}

QString Connection::linkName() const {
    return link_->name;
}

void Connection::dispose(std::shared_ptr<void> engineObject) {
    if (!engineObject)
        return;
    if (thread_)
        thread_->post([object = std::move(engineObject)]() mutable { object.reset(); });
}

void Connection::setParams(const QStringList& lines) {
    close();
    params_ = ConnectionParams(lines);
}

void Connection::open() {
    if (connected_)
        return;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QIBASE")))
        throw Error(QStringLiteral("Firebird のデータベースドライバがありません。"));
    if (params_.database().isEmpty())
        throw Error(QStringLiteral("接続するデータベースが指定されていません。"));

    call([link = link_, params = params_] {
        // Only the program's own work database is ever created this way.
        if (params.createDatabase() && !params.isRemote() && !QFileInfo::exists(params.database()))
            CreateDatabase(params, QStringLiteral("UTF8"), false);
        QSqlDatabase db = QSqlDatabase::database(link->name, false);
        db.setDatabaseName(params.database());
        db.setUserName(params.value("User_Name"));
        db.setPassword(params.value("Password"));
        if (params.isRemote()) {
            db.setHostName(params.server());
            db.setPort(params.port());
        } else {
            db.setHostName(QString());
            db.setPort(-1);
        }
        const bool opened = db.open();
        db.setPassword(QString());
        if (!opened)
            throw Error(EngineText(db.lastError()));
        link->native = NativeHandle(db);
    });
    connected_ = true;
    ++generation_;
}

void Connection::attach(Statement* statement) {
    statements_.push_back(statement);
}

void Connection::detach(Statement* statement) {
    std::erase(statements_, statement);
}

void Connection::close() {
    closeLink(false);
}

void Connection::closeLink(bool quietly) {
    if (!connected_)
        return;
    for (Statement* statement : statements_)
        statement->release();
    const bool rollBack = inTransaction_;
    const std::shared_ptr<Reserving> reserving = std::move(reserving_);
    connected_ = false;
    inTransaction_ = false;
    try {
        call([link = link_, rollBack, reserving] {
            QSqlDatabase db = QSqlDatabase::database(link->name, false);
            link->native = 0;
            if (reserving && reserving->handle) {
                // The attachment goes anyway, and the server drops its transaction with it.
                ISC_STATUS_ARRAY ignored{};
                isc_rollback_transaction(ignored, &reserving->handle);
            } else if (rollBack) {
                db.rollback();
            }
            db.close();
        });
    } catch (const Error& e) {
        // A link that is gone is closed; the server drops its work when it notices. Only the
        // user's stop and the program's end go on to end the command.
        if (!quietly && (lastCallStopped_ || e.kind() == Error::Kind::Ended))
            throw;
    }
}

void Connection::abandonLink() {
    for (Statement* statement : statements_)
        statement->release();
    connected_ = false;
    inTransaction_ = false;
    reserving_.reset();
    ++generation_;
    if (!thread_) {
        RemoveLink(link_->name);
        makeLink();
        return;
    }
    thread_->post([name = link_->name] { RemoveLink(name); });
    EngineThread::Abandon(std::move(thread_));
    thread_ = std::make_unique<EngineThread>();
    makeLink();
}

void Connection::CancelWaits() {
    ending = true;
}

bool Connection::Ending() {
    return ending;
}

void Connection::StopCommand() {
    if (waitDepth > 0)
        stopRequested = true;
}

bool Connection::Waiting() {
    return waitDepth > 0;
}

void Connection::WaitUntil(const std::function<bool()>& ready) {
    const auto check = [] {
        if (ending)
            throw Error(kEnded, Error::Kind::Ended);
        if (stopRequested) {
            stopRequested = false;
            throw Error(kStopped, Error::Kind::Stopped);
        }
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        while (!ready()) {
            check();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return;
    }
    if (ready())
        return;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (ready() || ending || stopRequested)
            loop.quit();
    });
    tick.start();
    RunWaitLoop(loop);
    if (ready())
        return;
    check();
    // The loop was ended from outside: the application is quitting.
    ending = true;
    throw Error(kEnded, Error::Kind::Ended);
}

void Connection::SetWaitWatcher(std::function<void(bool)> watcher) {
    waitWatcher = std::move(watcher);
}

void Connection::call(const std::function<void()>& job, bool bounded) {
    if (ending)
        throw Error(kEnded, Error::Kind::Ended);
    if (thread_) {
        runOnThread(job, bounded);
        return;
    }
    try {
        job();
    } catch (const Error& e) {
        if (e.kind() == Error::Kind::ConnectionLost)
            abandonLink();
        throw;
    }
}

namespace {

enum class Reason { None, WaitTooLong, Stopped, Ended };

} // namespace

void Connection::runOnThread(const std::function<void()>& job, bool bounded) {
    // The window's events run meanwhile; one of them must not start a second call on the
    // link that is still busy.
    if (callRunning_)
        throw Error(QStringLiteral("前の処理がまだ終わっていません。少し待ってから、"
                                   "もう一度操作してください。"));
    callRunning_ = true;
    const auto done = qScopeGuard([this] { callRunning_ = false; });

    auto state = std::make_shared<CallState>();
    thread_->post([state, job] {
        try {
            job();
        } catch (...) {
            state->error = std::current_exception();
        }
        {
            std::lock_guard lock(state->mutex);
            state->done = true;
        }
        state->finished.notify_all();
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [state] {
                    if (state->loop)
                        state->loop->quit();
                },
                Qt::QueuedConnection);
    });

    Reason reason = Reason::None;
    enum class Phase { Running, Cancelled, Aborted } phase = Phase::Running;
    bool abandon = false;
    QElapsedTimer clock;
    clock.start();
    qint64 phaseAt = 0;
    const bool boundedHere = bounded && lockWaitLimit_ > 0 && params_.isRemote();
    QEventLoop* loopPtr = nullptr;

    const auto check = [&] {
        if (state->done || abandon)
            return;
        const qint64 now = clock.elapsed();
        const isc_db_handle native = link_->native;
        if (phase == Phase::Running) {
            if (ending)
                reason = Reason::Ended;
            else if (stopRequested)
                reason = Reason::Stopped;
            else if (boundedHere && now >= lockWaitLimit_)
                reason = Reason::WaitTooLong;
            if (reason == Reason::Ended) {
                SendCancel(native, fb_cancel_abort);
                phase = Phase::Aborted;
                phaseAt = now;
            } else if (reason != Reason::None) {
                SendCancel(native, fb_cancel_raise);
                phase = Phase::Cancelled;
                phaseAt = now;
            }
        } else if (phase == Phase::Cancelled) {
            if (ending || now - phaseAt >= abortAfter_) {
                SendCancel(native, fb_cancel_abort);
                phase = Phase::Aborted;
                phaseAt = now;
            }
        } else if (now - phaseAt >= kGiveUpAfterAbort) {
            abandon = true;
            if (loopPtr)
                loopPtr->quit();
        }
    };

    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        loopPtr = &loop;
        state->loop = &loop;
        QTimer tick;
        tick.setInterval(50);
        QObject::connect(&tick, &QTimer::timeout, &loop, check);
        tick.start();
        if (!state->done) {
            const auto left = qScopeGuard([&] { state->loop = nullptr; });
            RunWaitLoop(loop);
        }
        state->loop = nullptr;
        if (!state->done && !abandon) {
            // The loop was ended from outside: the application is quitting.
            ending = true;
            reason = Reason::Ended;
            SendCancel(link_->native, fb_cancel_abort);
            abandon = true;
        }
    } else {
        while (!state->done && !abandon) {
            {
                std::unique_lock lock(state->mutex);
                state->finished.wait_for(lock, std::chrono::milliseconds(50),
                                         [&state] { return state->done.load(); });
            }
            check();
        }
    }

    // A stop asked for while a short call ran, before a tick could cancel it, ends the command
    // all the same; left standing it would stop the next command.
    if (reason == Reason::None && stopRequested)
        reason = Reason::Stopped;
    lastCallStopped_ = reason == Reason::Stopped;
    if (reason == Reason::Stopped)
        stopRequested = false;
    // An aborted link is no use any more, whatever the call made of it.
    if (!state->done || phase == Phase::Aborted) {
        QString engineText;
        if (state->done && state->error) {
            try {
                std::rethrow_exception(state->error);
            } catch (const Error& e) {
                engineText = e.text();
            } catch (...) {
            }
        }
        abandonLink();
        if (reason == Reason::Ended)
            throw Error(kEnded, Error::Kind::Ended);
        if (engineText.startsWith(kConnectionLost))
            throw Error(engineText, Error::Kind::ConnectionLost);
        throw Error(engineText.isEmpty() ? kConnectionLost : kConnectionLost + "\n\n" + engineText,
                    Error::Kind::ConnectionLost);
    }

    if (state->error) {
        try {
            std::rethrow_exception(state->error);
        } catch (const Error& e) {
            if (e.kind() == Error::Kind::ConnectionLost) {
                abandonLink();
                throw;
            }
            switch (reason) {
            case Reason::WaitTooLong:
                throw Error(e.text(), Error::Kind::WaitTooLong);
            case Reason::Stopped:
                throw Error(inTransaction_ ? kStoppedRolledBack : kStopped, Error::Kind::Stopped);
            case Reason::Ended:
                throw Error(kEnded, Error::Kind::Ended);
            case Reason::None:
                throw;
            }
        }
    }
    // Stopped just as the call came back: the command ends before its next step, unless the
    // step was its commit, which has stored the work already.
    if (reason == Reason::Stopped && !committing_)
        throw Error(inTransaction_ ? kStoppedRolledBack : kStopped, Error::Kind::Stopped);
    if (reason == Reason::Ended)
        throw Error(kEnded, Error::Kind::Ended);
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

// The error for a failed client library call of the reserving path (engine side).
Error ReservingFailure(const QString& linkName, const QString& engineText, bool lockWaitEnded) {
    if (lockWaitEnded)
        return Error(engineText, Error::Kind::WaitTooLong);
    return EngineFailure(QSqlDatabase::database(linkName, false), engineText);
}

} // namespace

void Connection::startTransaction(const QStringList& reservedTables) {
    open();
    if (reservedTables.isEmpty()) {
        call([link = link_] {
            QSqlDatabase db = QSqlDatabase::database(link->name, false);
            if (!db.transaction())
                throw EngineFailure(db, EngineText(db.lastError()));
        });
    } else {
        auto reserving = std::make_shared<Reserving>();
        call(
            [link = link_, reserving, tpb = ReservingParameters(reservedTables, lockWaitLimit_)] {
                reserving->database = link->native;
                ISC_STATUS_ARRAY status{};
                if (isc_start_transaction(status, &reserving->handle, 1, &reserving->database,
                                          static_cast<unsigned short>(tpb.size()),
                                          tpb.constData())) {
                    throw ReservingFailure(link->name, StatusText(status), IsLockWait(status));
                }
            },
            true);
        reserving_ = reserving;
    }
    inTransaction_ = true;
    ++generation_;
}

NativeResult Connection::runReserved(const QString& sql, const QMap<QString, QVariant>& named,
                                     const QVariantList& positional, bool bounded) {
    auto result = std::make_shared<NativeResult>();
    call(
        [reserving = reserving_, name = link_->name, result, sql, named, positional] {
            try {
                *result = RunNative(
                    &reserving->database, &reserving->handle, sql,
                    [&named](const QString& key) { return named.value(key); }, positional);
            } catch (const NativeFailure& failed) {
                throw ReservingFailure(name, failed.text, failed.lockWaitEnded);
            }
        },
        bounded);
    return std::move(*result);
}

void Connection::endReserving(bool commit) {
    const std::shared_ptr<Reserving> reserving = std::move(reserving_);
    call([reserving, name = link_->name, commit] {
        isc_tr_handle& handle = reserving->handle;
        ISC_STATUS_ARRAY status{};
        const bool ok = commit ? isc_commit_transaction(status, &handle) == 0
                               : isc_rollback_transaction(status, &handle) == 0;
        if (!ok && handle) {
            // A commit that failed leaves the transaction open: its work is not to stay.
            ISC_STATUS_ARRAY ignored{};
            isc_rollback_transaction(ignored, &handle);
        }
        if (!ok)
            throw EngineFailure(QSqlDatabase::database(name, false), StatusText(status));
    });
}

void Connection::commit() {
    inTransaction_ = false;
    ++generation_;
    committing_ = true;
    const auto reset = qScopeGuard([this] { committing_ = false; });
    if (reserving_) {
        endReserving(true);
        return;
    }
    call([link = link_] {
        QSqlDatabase db = QSqlDatabase::database(link->name, false);
        if (!db.commit())
            throw EngineFailure(db, EngineText(db.lastError()));
    });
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
    call([link = link_] {
        QSqlDatabase db = QSqlDatabase::database(link->name, false);
        if (!db.rollback())
            throw EngineFailure(db, EngineText(db.lastError()));
    });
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
