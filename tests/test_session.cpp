// A session against the real server and the real program: the server restarted in the middle
// of a session, and the program ended by the system's signals.
#include "app/Application.h"
#include "db/Error.h"
#include "dialogs/TMASSAGE_FORM.h"
#include "support/Modal.h"
#include "support/ProgramRun.h"
#include "support/ServerSuite.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpSocket>
#include <QtTest>
#include <csignal>

using namespace testsupport;

namespace {

const QStringList kSuiteRows{
    "insert into MAS_BUI (CNT, BUI, NAME_01) values (1, 10, '土工事')",
    "insert into MAS_BUI (CNT, BUI, NAME_01) values (2, 20, 'コンクリート工事')",
    "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01) values (1, 10, 1, '根切り')",
    "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01) values (2, 10, 2, '埋戻し')",
    "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, TAN_SUU, KIN_01, KIN_02) "
    "values (1, 10, 1, 101, '砕石', 2, 1000, 1200)"};

// Shows a tab, whose load runs at once; its error is collected as the error box would show it.
void ShowTab(ProgramRun& run, int index) {
    try {
        run.form->PageControl1->setCurrentIndex(index);
    } catch (const db::Error& e) {
        run.errors << e.text();
    }
    QCoreApplication::processEvents();
}

// A function key as the user presses it, answering yes to the question it asks. Keys that
// ask nothing must not leave an answer waiting: it would race the next key's for its dialog.
enum class Asks { Question, Nothing };
void Press(TForm1& form, Qt::Key key, Qt::KeyboardModifiers modifiers = {},
           Asks asks = Asks::Question) {
    if (asks == Asks::Question)
        WhenModal<TMASSAGE_FORM>([](TMASSAGE_FORM& dialog) { dialog.BitBtn1->click(); });
    QTest::keyClick(&form, key, modifiers);
    QCoreApplication::processEvents();
}

bool ServerAnswers() {
    QTcpSocket probe;
    const auto server = TestServer::fromEnvironment();
    probe.connectToHost(server->host, static_cast<quint16>(server->port));
    return probe.waitForConnected(2000);
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT

private slots:
    void commandsWorkAgainAfterTheServerRestarts();
    void endSignalsEndTheProgram_data();
    void endSignalsEndTheProgram();
};

void TestSession::commandsWorkAgainAfterTheServerRestarts() {
    if (!CanRestartTestServer())
        QSKIP("needs the test server started by scripts/fbserver.sh, its pid, and root");
    TestWorkspace ws;
    const auto suite = ServerSuite::make(ws, kSuiteRows);
    QVERIFY(suite);
    ProgramRun run(ws);
    QVERIFY2(run.completed, qPrintable(run.errors.join('\n')));
    QCOMPARE(run.dm.FDQ_1.recordCount(), 2);
    ShowTab(run, 1);
    QCOMPARE(run.dm.FDQ_2.recordCount(), 2);

    // Whatever happens below, the other tests find their server again.
    const auto serverBack = qScopeGuard([] {
        if (!ServerAnswers())
            RestartTestServer(true);
    });
    QVERIFY(RestartTestServer());

    // The first command after the restart finds the connection gone: one message in the
    // program's words above the engine's, and the list stays on screen.
    ShowTab(run, 0);
    QCOMPARE(run.errors.size(), 1);
    QVERIFY2(run.errors[0].startsWith(QStringLiteral("サーバーとの接続が切れました。")),
             qPrintable(run.errors[0]));
    QVERIFY2(run.errors[0].section("\n\n", 1).size() > 0, qPrintable(run.errors[0]));
    QCOMPARE(run.dm.FDQ_1.recordCount(), 2);
    run.errors.clear();

    // Every command works again: loads of all three levels, F3 on each tab, F7, Shift+F4.
    ShowTab(run, 1);
    ShowTab(run, 0);
    run.form->E_CNT1->setText("3");
    run.form->E_DAI_NAME->setText(QStringLiteral("型枠工事"));
    Press(*run.form, Qt::Key_F3, {}, Asks::Nothing);
    QCOMPARE(run.dm.FDQ_1.recordCount(), 3);
    ShowTab(run, 1);
    Press(*run.form, Qt::Key_F3);
    ShowTab(run, 2);
    QCOMPARE(run.dm.FDQ_3.recordCount(), 1);
    Press(*run.form, Qt::Key_F3);
    Press(*run.form, Qt::Key_F7, {}, Asks::Nothing);
    ShowTab(run, 1);
    run.dm.FDQ_2.moveTo(2);
    Press(*run.form, Qt::Key_F4, Qt::ShiftModifier);
    ShowTab(run, 0);
    run.dm.FDQ_1.moveTo(2);
    Press(*run.form, Qt::Key_F4, Qt::ShiftModifier);
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));

    QCOMPARE(suite->rows("select CNT, BUI, NAME_01 from MAS_BUI order by CNT"),
             (QStringList{"1|10|土工事", QStringLiteral("2|21|型枠工事")}));
    QCOMPARE(suite->rows("select BUI, BANGOU, KIN_01, KIN_02 from MAS_SIAGE01"),
             QStringList{"10|1|2000|2400"});
    QCOMPARE(suite->rows("select NAME_01, KIN_03 from MAS_SIAGE02"), QStringList{"砕石|2000"});
}

void TestSession::endSignalsEndTheProgram_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestSession::endSignalsEndTheProgram() {
    QFETCH(int, signal);
    TestWorkspace ws;
    MakeEmptySuite(ws.sharedDatabase());
    RunSql(ws.sharedDatabase(), kSuiteRows);
    QDir().mkpath(ws.localDir());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Its own single-instance lock and socket, apart from any other run.
    env.insert("TMPDIR", ws.root());
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(ws.workDir());
    program.start(HRN_PROGRAM_PATH, {});
    QVERIFY(program.waitForStarted());
    // The start-up has loaded the categories once the local list is there; a little more for
    // the window to settle.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ws.localDatabase()), 20000);
    QTest::qWait(3000);
    QCOMPARE(program.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(program.processId()), signal);
    const bool ended = program.waitForFinished(5000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    QVERIFY2(ended, "the program did not end within five seconds");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Both databases were let go properly and hold what the session made.
    QCOMPARE(QueryRows(ws.localDatabase(), "select BUI from MAS_01W order by CNT"),
             (QStringList{"10", "20"}));
    QCOMPARE(QueryRows(ws.sharedDatabase(), "select count(*) from MAS_BUI"), QStringList{"2"});
}

int main(int argc, char** argv) {
    Application app(argc, argv);
    TestSession test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_session.moc"
