// The shared connection's own thread, and a link that stalls instead of closing: a forwarder
// process between the program and the test server is frozen with SIGSTOP and thawed with
// SIGCONT, as a frozen router or a suspended server would do.
#include "app/Application.h"
#include "db/Connection.h"
#include "db/EngineThread.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "import/TForm_buzai_K.h"
#include "master/WhereUsed.h"
#include "support/Forwarder.h"
#include "support/ProgramRun.h"
#include "support/ServerSuite.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <csignal>

using namespace testsupport;

namespace {

// Counts how often the event loop gets round while a call runs.
struct Ticker {
    QTimer timer;
    int ticks = 0;
    Ticker() {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start(20);
    }
};

QStringList ServerDatabase(const TestWorkspace& ws, const TestServer& server,
                           const Forwarder& forwarder) {
    QStringList params = server.params(TestServer::makeServerFolder(ws.root()) + "/L.FDB");
    params.replaceInStrings(QRegularExpression("^Server=.*"), "Server=" + forwarder.host());
    params.replaceInStrings(QRegularExpression("^Port=.*"),
                            "Port=" + QString::number(forwarder.port()));
    return params;
}

const QStringList kSuiteRows{
    "insert into MAS_BUI (CNT, BUI, NAME_01) values (1, 10, '土工事')",
    "insert into MAS_BUI (CNT, BUI, NAME_01) values (2, 20, 'コンクリート工事')",
    "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01) values (1, 10, 1, '根切り')",
    "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01) values (2, 10, 2, '埋戻し')",
    "insert into MAS_BUZAI (M_NO, BL_KUBUN, BM_KUBUN, NAME01, TANI) values (1, 1, 1, '砂', 'm3')"};

// A suite on the test server that the program in the workspace reaches through a forwarder.
struct SuiteBehindForwarder {
    std::optional<ServerSuite> suite;
    std::unique_ptr<Forwarder> forwarder;

    explicit SuiteBehindForwarder(const TestWorkspace& ws) {
        suite = ServerSuite::make(ws, kSuiteRows);
        if (!suite)
            return;
        forwarder = Forwarder::OnServerPort();
        if (forwarder)
            ws.writeWorkFile("NET.txt", (forwarder->host() + ":" + suite->path + "\n").toUtf8());
    }
    bool isValid() const { return suite && forwarder; }
};

// Shows a tab, whose load runs at once; its error is collected as the error box would show it.
void ShowTab(ProgramRun& run, int index) {
    try {
        run.form->PageControl1->setCurrentIndex(index);
    } catch (const db::Error& e) {
        run.errors << e.text();
    }
}

// Runs `command` behind the frozen link while the user presses Esc after a second.
struct EscBehindAFrozenLink {
    bool panelShown = false;
    qint64 elapsed = 0;
    int ticks = 0;

    EscBehindAFrozenLink(ProgramRun& run, Forwarder& forwarder,
                         const std::function<void()>& command) {
        forwarder.freeze();
        Ticker ticker;
        QTimer::singleShot(1000, run.form.get(), [&] {
            panelShown = run.form->StopPanel->isVisible();
            QTest::keyClick(run.form.get(), Qt::Key_Escape);
        });
        QElapsedTimer clock;
        clock.start();
        command();
        elapsed = clock.elapsed();
        ticks = ticker.ticks;
    }
    // The window went on meanwhile, showed the stop panel, and the command came back soon.
    bool windowWentOn() const { return panelShown && elapsed < 5000 && ticks > 40; }
    QString figures() const {
        return QStringLiteral("panel %1, %2 ms, %3 ticks").arg(panelShown).arg(elapsed).arg(ticks);
    }
};

} // namespace

class TestLink : public QObject {
    Q_OBJECT

private slots:
    void engineThreadRunsJobsInOrderOnOneThread();
    void threadedConnectionUnderLoad();
    void stopCancelsALongStatement();
    void frozenLinkIsAbandoned();
    void commandBehindAFrozenLinkIsStoppedWithEsc();
    void longRecalculationStoppedWithEscIsRolledBack();
    void memberPickerBehindAFrozenLinkIsStoppedWithEsc();
    void whereUsedReadBehindAFrozenLinkHoldsNothingUp();
    void endSignalEndsTheProgramWhateverTheLink_data();
    void endSignalEndsTheProgramWhateverTheLink();
};

void TestLink::engineThreadRunsJobsInOrderOnOneThread() {
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    {
        db::EngineThread thread;
        for (int i = 0; i < 1000; ++i)
            thread.post([&order, &threads, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
    }
    // The destructor ran everything queued before it ended the thread.
    QCOMPARE(order.size(), size_t(1000));
    QVERIFY(std::is_sorted(order.begin(), order.end()));
    QVERIFY(std::all_of(threads.begin(), threads.end(),
                        [&threads](std::thread::id id) { return id == threads.front(); }));
    QVERIFY(threads.front() != std::this_thread::get_id());

    // An abandoned thread finishes its work and ends by itself.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto blocked = std::make_unique<db::EngineThread>();
    blocked->post([release] {
        while (!*release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    const int before = db::EngineThread::StillAbandoned();
    db::EngineThread::Abandon(std::move(blocked));
    QCOMPARE(db::EngineThread::StillAbandoned(), before + 1);
    *release = true;
    QTRY_COMPARE(db::EngineThread::StillAbandoned(), before);
}

void TestLink::threadedConnectionUnderLoad() {
    TestWorkspace ws;
    db::Connection conn("t", db::Connection::Threading::OwnThread);
    conn.setParams(QStringList{"CreateDatabase=true"} + EmbeddedParams(ws.root() + "/A.FDB"));
    db::Statement write(conn);
    db::Statement read(conn);
    write.add("create table T (N integer, NAME_01 varchar(40))");
    write.execute();

    // Many statements, transactions and selects interleaved, more rows than one fetch takes.
    Ticker ticker;
    for (int round = 0; round < 5; ++round) {
        db::Transaction transaction(conn);
        write.clear();
        write.add("insert into T (N, NAME_01) values (:N, :NAME_01)");
        for (int i = 0; i < 300; ++i) {
            write.bind("N", round * 1000 + i);
            write.bind("NAME_01", QStringLiteral("型枠%1").arg(i));
            QCOMPARE(write.execute(), 1);
        }
        if (round == 3) {
            transaction.rollback();
            continue;
        }
        transaction.commit();
    }
    read.add("select N, NAME_01 from T where N >= :LOW order by N");
    read.bind("LOW", 0);
    read.open();
    int rows = 0;
    int last = -1;
    for (; !read.eof(); read.next(), ++rows) {
        QVERIFY(read.field("N").asInteger() > last);
        last = read.field("N").asInteger();
    }
    QCOMPARE(rows, 1200);
    QCOMPARE(last, 4299);
    write.clear();
    write.add("update T set N = N + 1 where N < 1000");
    QCOMPARE(write.execute(), 300);
    // The window's loop got round while the calls ran on the other thread.
    QVERIFY(ticker.ticks > 0);

    // A statement that fails leaves the connection usable; the engine's text comes through.
    write.clear();
    write.add("insert into NO_SUCH_TABLE values (1)");
    QVERIFY_THROWS_EXCEPTION(db::Error, write.execute());
    read.open();
    QVERIFY(!read.eof());
    conn.close();
    read.open();
    QVERIFY(!read.eof());
}

void TestLink::stopCancelsALongStatement() {
    TestWorkspace ws;
    db::Connection conn("t", db::Connection::Threading::OwnThread);
    conn.setParams(QStringList{"CreateDatabase=true"} + EmbeddedParams(ws.root() + "/A.FDB"));
    db::Statement st(conn);
    st.add("create table T (N integer)");
    st.execute();

    db::Transaction transaction(conn);
    st.clear();
    st.add("insert into T values (1)");
    st.execute();
    // A statement that runs for a long while, stopped as the user would with Esc.
    Ticker ticker;
    QTimer::singleShot(300, [] { db::Connection::StopCommand(); });
    QElapsedTimer clock;
    clock.start();
    st.clear();
    st.add("select count(*) from rdb$fields a, rdb$fields b, rdb$fields c, rdb$fields d");
    try {
        st.open();
        QFAIL("the statement ran to its end");
    } catch (const db::Error& e) {
        QCOMPARE(e.kind(), db::Error::Kind::Stopped);
        QVERIFY2(e.text().startsWith(QStringLiteral("処理を中止しました。")), qPrintable(e.text()));
    }
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(ticker.ticks > 5);
    transaction.rollback();
    st.clear();
    st.add("select count(*) from T");
    st.open();
    QCOMPARE(st.field(0).asInteger(), 0);
}

void TestLink::frozenLinkIsAbandoned() {
    const auto server = TestServer::fromEnvironment();
    if (!server)
        QSKIP(kNoServerMessage);
    TestWorkspace ws;
    Forwarder forwarder;
    QVERIFY(forwarder.isListening());
    const QStringList params = ServerDatabase(ws, *server, forwarder);
    db::CreateDatabase(db::ConnectionParams(params));

    db::Connection conn("t", db::Connection::Threading::OwnThread);
    conn.setParams(params);
    conn.setLockWaitLimit(1000);
    conn.setAbortAfter(1000);
    db::Statement st(conn);
    st.add("create table T (N integer)");
    st.execute();

    forwarder.freeze();
    Ticker ticker;
    QElapsedTimer clock;
    clock.start();
    st.clear();
    st.add("insert into T values (1)");
    st.setWaitBounded(true);
    try {
        st.execute();
        QFAIL("the statement came back through a frozen link");
    } catch (const db::Error& e) {
        QCOMPARE(e.kind(), db::Error::Kind::ConnectionLost);
    }
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(ticker.ticks > 50);
    QVERIFY(!conn.isConnected());

    forwarder.thaw();
    st.setWaitBounded(false);
    st.clear();
    st.add("select count(*) from T");
    st.open();
    QCOMPARE(st.field(0).asInteger(), 0);
}

void TestLink::commandBehindAFrozenLinkIsStoppedWithEsc() {
    if (!TestServer::fromEnvironment())
        QSKIP(kNoServerMessage);
    TestWorkspace ws;
    SuiteBehindForwarder link(ws);
    QVERIFY(link.isValid());
    ProgramRun run(ws);
    QVERIFY2(run.completed, qPrintable(run.errors.join('\n')));
    QCOMPARE(run.dm.FDQ_1.recordCount(), 2);
    run.dm.FDConnection1.setAbortAfter(1000);

    // The summary load behind a frozen link: the window goes on and shows the stop panel; the
    // user presses Esc; the cancel gets no answer and the link is given up.
    const EscBehindAFrozenLink esc(run, *link.forwarder, [&] { ShowTab(run, 1); });
    QVERIFY2(esc.windowWentOn(), qPrintable(esc.figures()));
    QCOMPARE(run.errors.size(), 1);
    QVERIFY2(run.errors[0].startsWith(QStringLiteral("サーバーとの接続が切れました。")),
             qPrintable(run.errors[0]));
    QTRY_VERIFY(!run.form->StopPanel->isVisible());

    // With the link back, the next command connects afresh and works.
    link.forwarder->thaw();
    run.errors.clear();
    ShowTab(run, 0);
    ShowTab(run, 1);
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
    QCOMPARE(run.dm.FDQ_2.recordCount(), 2);
}

void TestLink::memberPickerBehindAFrozenLinkIsStoppedWithEsc() {
    if (!TestServer::fromEnvironment())
        QSKIP(kNoServerMessage);
    TestWorkspace ws;
    SuiteBehindForwarder link(ws);
    QVERIFY(link.isValid());
    ProgramRun run(ws);
    QVERIFY2(run.completed, qPrintable(run.errors.join('\n')));
    TForm_buzai_K picker(run.dm, run.form.get());

    // The picker's first opening reads the members on an attachment of its own; behind a
    // frozen link the window goes on, shows the stop panel, and Esc ends the wait.
    const EscBehindAFrozenLink esc(run, *link.forwarder, [&] { picker.show(); });
    QVERIFY2(esc.windowWentOn(), qPrintable(esc.figures()));
    QCOMPARE(run.errors, QStringList{QStringLiteral("処理を中止しました。")});
    QCOMPARE(picker.FDQuery1.rowCount(), 0);
    picker.done(2);

    // With the link back, the next opening reads the members.
    link.forwarder->thaw();
    run.errors.clear();
    picker.show();
    QTRY_COMPARE(picker.FDQuery1.rowCount(), 1);
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
    picker.done(2);
}

void TestLink::whereUsedReadBehindAFrozenLinkHoldsNothingUp() {
    if (!TestServer::fromEnvironment())
        QSKIP(kNoServerMessage);
    TestWorkspace ws;
    SuiteBehindForwarder link(ws);
    QVERIFY(link.isValid());
    QStringList params = link.suite->params();
    params.replaceInStrings(QRegularExpression("^Server=.*"), "Server=" + link.forwarder->host());
    params.replaceInStrings(QRegularExpression("^Port=.*"),
                            "Port=" + QString::number(link.forwarder->port()));

    // A read stuck on the link is let go by the next read and by the end, without a wait.
    link.forwarder->freeze();
    QElapsedTimer clock;
    clock.start();
    {
        master::WhereUsed stuck;
        stuck.refresh(params);
        QTest::qWait(300);
        stuck.refresh(params);
        QVERIFY(stuck.isReading());
    }
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));

    // With the link back, a read comes in whole.
    link.forwarder->thaw();
    master::WhereUsed fresh;
    fresh.refresh(params);
    QTRY_VERIFY_WITH_TIMEOUT(!fresh.isReading(), 20000);
    QVERIFY2(fresh.failure().isEmpty(), qPrintable(fresh.failure()));
    QVERIFY(fresh.isReady());
}

void TestLink::longRecalculationStoppedWithEscIsRolledBack() {
    TestWorkspace ws;
    MakeEmptySuite(ws.sharedDatabase());
    // Twenty thousand details whose stored amounts are all stale: F7 has much to write.
    RunSql(ws.sharedDatabase(),
           {"insert into MAS_BUI (CNT, BUI, NAME_01) values (1, 10, '土工事')",
            "execute block as declare n integer = 0; begin\n"
            "while (n < 20) do begin\n"
            "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, KIN_01, KIN_02)\n"
            "values (:n + 1, 10, :n + 1, 'S', 0, 0); n = n + 1; end\n"
            "n = 0;\n"
            "while (n < 20000) do begin\n"
            "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, TAN_SUU, KIN_01, "
            "KIN_02, KIN_03, KIN_04)\n"
            "values (mod(:n, 1000) + 1, 10, mod(:n, 20) + 1, 101, 'D', 2, 100, 120, 0, 0);\n"
            "n = n + 1; end end"});
    ProgramRun run(ws);
    QVERIFY2(run.completed, qPrintable(run.errors.join('\n')));

    // Esc once the command is inside its shared transaction and waiting for the engine.
    QTimer esc;
    bool pressed = false;
    QObject::connect(&esc, &QTimer::timeout, run.form.get(), [&] {
        if (pressed || !db::Connection::Waiting() || !run.dm.FDConnection1.inTransaction())
            return;
        pressed = true;
        QTest::keyClick(run.form.get(), Qt::Key_Escape);
    });
    esc.start(5);
    QTest::keyClick(run.form.get(), Qt::Key_F7);
    esc.stop();
    QVERIFY(pressed);
    QCOMPARE(run.errors,
             QStringList{QStringLiteral("処理を中止しました。"
                                        "この処理での共有マスターへの書き込みは取り消しました。")});
    QCOMPARE(QueryRows(ws.sharedDatabase(),
                       "select count(*), cast(sum(KIN_03) as bigint), cast(sum(KIN_04) as bigint) "
                       "from MAS_SIAGE02"),
             QStringList{"20000|0|0"});
    QCOMPARE(QueryRows(ws.sharedDatabase(), "select cast(sum(KIN_01) as bigint) from MAS_SIAGE01"),
             QStringList{"0"});

    // Unstopped, the same command does its work.
    run.errors.clear();
    QTest::keyClick(run.form.get(), Qt::Key_F7);
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
    QCOMPARE(QueryRows(ws.sharedDatabase(), "select cast(sum(KIN_03) as bigint) from MAS_SIAGE02"),
             QStringList{"4000000"});
}

void TestLink::endSignalEndsTheProgramWhateverTheLink_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("frozenAtStart");
    QTest::newRow("SIGTERM, link frozen while idle") << int(SIGTERM) << false;
    QTest::newRow("SIGINT, link frozen while idle") << int(SIGINT) << false;
    QTest::newRow("SIGTERM, link frozen during the start-up") << int(SIGTERM) << true;
}

void TestLink::endSignalEndsTheProgramWhateverTheLink() {
    QFETCH(int, signal);
    QFETCH(bool, frozenAtStart);
    if (!TestServer::fromEnvironment())
        QSKIP(kNoServerMessage);
    TestWorkspace ws;
    SuiteBehindForwarder link(ws);
    QVERIFY(link.isValid());
    QDir().mkpath(ws.localDir());
    if (frozenAtStart)
        link.forwarder->freeze();

    QProcess program;
    StartProgramProcess(program, HRN_PROGRAM_PATH, ws,
                        {"ISC_PASSWORD=" + TestServer::fromEnvironment()->password});
    // Idle: the start-up has had time to load the categories through the link.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ws.localDatabase()), 20000);
    QTest::qWait(frozenAtStart ? 2000 : 6000);
    QCOMPARE(program.state(), QProcess::Running);
    if (!frozenAtStart)
        link.forwarder->freeze();
    QString why;
    QVERIFY2(EndsCleanlyOnSignal(program, signal, &why), qPrintable(why));
    // The work database was let go properly, and the shared master is as it was.
    link.forwarder->thaw();
    QCOMPARE(QueryRows(ws.localDatabase(), "select count(*) from rdb$database"), QStringList{"1"});
    QCOMPARE(link.suite->rows("select count(*) from MAS_BUI"), QStringList{"2"});
}

int main(int argc, char** argv) {
    Application app(argc, argv);
    TestLink test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_link.moc"
