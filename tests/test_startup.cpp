#include "app/Application.h"
#include "app/Startup.h"
#include "app/TForm1.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "support/ProgramRun.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <csignal>

using namespace testsupport;

namespace {

void Run(db::Connection& conn, const QString& sql) {
    db::Statement st(conn);
    st.add(sql);
    st.execute();
}

// A shared database with a category table whose stored order differs from its numbers.
void MakeSharedCategories(const QString& path) {
    db::Connection conn("shared");
    conn.setParams(QStringList{"CreateDatabase=true"} + EmbeddedParams(path));
    Run(conn, "create table MAS_BUI (CNT integer, BUI integer, NAME_01 varchar(40))");
    Run(conn, "insert into MAS_BUI values (7, 30, 'コンクリート工事')");
    Run(conn, "insert into MAS_BUI values (2, 10, '土工事')");
    Run(conn, "insert into MAS_BUI values (5, 20, null)");
}

QStringList UserTables(const QString& databasePath) {
    return QueryRows(databasePath, "select rdb$relation_name from rdb$relations "
                                   "where rdb$system_flag = 0 order by 1");
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void forceFolder();
    void startupScale_data();
    void startupScale();
    void firstAndSecondStart();
    void missingSharedDatabaseStopsStartup();
    void windowFrame();
    void endSignalWhileTheStartupErrorBoxIsOpen_data();
    void endSignalWhileTheStartupErrorBoxIsOpen();
};

void TestStartup::forceFolder() {
    TestWorkspace ws;
    const QString deep = ws.root() + "/a/b/c";
    QCOMPARE(ForceFolder(QDir::toNativeSeparators(deep)), 0);
    QVERIFY(QFileInfo(deep).isDir());
    QCOMPARE(ForceFolder(QDir::toNativeSeparators(deep)), 1); // exists already
    QVERIFY(QFileInfo(deep).isDir());
    QCOMPARE(ForceFolder(QString()), 1);
    // A plain file in the way: nothing below it can be made.
    QFile blocker(ws.root() + "/file");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QCOMPARE(ForceFolder(QDir::toNativeSeparators(ws.root() + "/file/x/y")), 1);
}

void TestStartup::startupScale_data() {
    QTest::addColumn<QSize>("area");
    QTest::addColumn<int>("percent");
    QTest::newRow("reference") << QSize(1680, 900) << 100;
    QTest::newRow("just above") << QSize(1697, 910) << 101;
    QTest::newRow("full hd") << QSize(1920, 1040) << 114;
    QTest::newRow("wide") << QSize(2560, 1400) << 152;
    QTest::newRow("small laptop") << QSize(1366, 728) << 80;
    QTest::newRow("no monitor information") << QSize(800, 600) << 47;
}

void TestStartup::startupScale() {
    QFETCH(QSize, area);
    QFETCH(int, percent);
    QCOMPARE(StartupScalePercent(area), percent);
}

void TestStartup::firstAndSecondStart() {
    TestWorkspace ws;
    MakeSharedCategories(ws.sharedDatabase());
    const QStringList workTables{"BUSAI_SEL", "MAS_01",  "MAS_01W",   "MAS_02",    "MAS_02W",
                                 "MAS_03",    "MAS_03W", "UNDO_ROWS", "UNDO_WRITE"};
    {
        ProgramRun first(ws);
        QVERIFY2(first.completed, qPrintable(first.errors.join('\n')));
        QCOMPARE(first.form->LoadsBlocked, 0);
        QVERIFY(QFileInfo::exists(ws.localDatabase()));
        QCOMPARE(UserTables(ws.localDatabase()), workTables);
        QCOMPARE(
            QueryRows(ws.localDatabase(), "select CNT, BUI, NAME_01 from MAS_01W order by CNT"),
            (QStringList{"1|10|土工事", "2|20|null", "3|30|コンクリート工事"}));

        // A later showing runs none of the start-up again.
        QSignalSpy again(first.form.get(), &TForm1::startupCompleted);
        first.form->hide();
        first.form->show();
        QTest::qWait(50);
        QCOMPARE(again.count(), 0);
    }
    {
        db::Connection local("leftovers");
        local.setParams(EmbeddedParams(ws.localDatabase()));
        Run(local, "insert into MAS_03 (CNT) values (1)");
        Run(local, "insert into BUSAI_SEL (CNT, NAME01) values (1, 'ﾎﾞﾙﾄ')");
        Run(local, "insert into UNDO_WRITE (WHAT) values ('kept')");
    }
    {
        ProgramRun second(ws);
        QVERIFY2(second.completed, qPrintable(second.errors.join('\n')));
        QCOMPARE(UserTables(ws.localDatabase()), workTables);
        QCOMPARE(QueryRows(ws.localDatabase(), "select count(*) from MAS_03"), QStringList{"0"});
        QCOMPARE(QueryRows(ws.localDatabase(), "select count(*) from BUSAI_SEL"), QStringList{"0"});
        // The last write's undo outlives the run.
        QCOMPARE(QueryRows(ws.localDatabase(), "select WHAT from UNDO_WRITE"), QStringList{"kept"});
        QCOMPARE(QueryRows(ws.localDatabase(), "select count(*) from MAS_01W"), QStringList{"3"});
    }
}

void TestStartup::missingSharedDatabaseStopsStartup() {
    TestWorkspace ws;
    ProgramRun start(ws);
    QVERIFY(!start.completed);
    QCOMPARE(start.errors.size(), 1);
    QVERIFY2(start.errors[0].contains("KORVANTE.FDB"), qPrintable(start.errors[0]));
    QVERIFY(start.form->isVisible());
    // The local database was made, but neither the rebuild nor the load ran.
    QVERIFY(QFileInfo::exists(ws.localDatabase()));
    QCOMPARE(UserTables(ws.localDatabase()), QStringList{});
    QCOMPARE(start.form->StartupDone, 1);
}

void TestStartup::windowFrame() {
    TestWorkspace ws;
    MakeSharedCategories(ws.sharedDatabase());
    ProgramRun start(ws);
    TForm1& form = *start.form;
    QCOMPARE(form.windowTitle(), QString());
    const QStringList firstRow{"Ｈｅｌｐ", "", "登録", "",         "",         "",
                               "単価計算", "", "",     "ファイル", "元に戻す", "終　了"};
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(form.SB[i]->text(), firstRow[i]);
        QCOMPARE(form.Labels[i]->text(), QString("F%1").arg(i + 1));
    }
    QCOMPARE(form.SBS[3]->text(), QString("削　除"));
    QVERIFY(form.ToolBar3->isVisible());
    QVERIFY(!form.ToolBar1->isVisible());
    QVERIFY(!form.ProgressBar1->isVisible());
    QStringList tabs;
    for (int i = 0; i < form.PageControl1->count(); ++i)
        if (form.PageControl1->isTabVisible(i))
            tabs << form.PageControl1->tabText(i);
    QCOMPARE(tabs, (QStringList{"　区分名　", "歩掛集計", "歩掛明細", "部材単価修正"}));
    QCOMPARE(form.PageControl1->currentIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.E_CNT1));

    // 1220 pixels of outer width give buttons and labels of 100; the last button takes the rest.
    form.resize(1220 - (form.frameGeometry().width() - form.width()), form.height());
    QTRY_COMPARE(form.frameGeometry().width(), 1220);
    for (int i = 0; i < 11; ++i) {
        QCOMPARE(form.SB[i]->width(), 100);
        QCOMPARE(form.SBS[i]->width(), 100);
    }
    QCOMPARE(form.Labels[11]->width(), 100);
    QCOMPARE(form.SB[11]->width(), form.ToolBar3->width() - 1100);
    QCOMPARE(form.SBS[11]->width(), form.SB[11]->width());
}

void TestStartup::endSignalWhileTheStartupErrorBoxIsOpen_data() {
    QTest::addColumn<bool>("passwordFileOpen");
    QTest::newRow("password file others can read") << true;
    QTest::newRow("unreachable database") << false;
}

void TestStartup::endSignalWhileTheStartupErrorBoxIsOpen() {
    QFETCH(bool, passwordFileOpen);
    TestWorkspace ws;
    MakeSharedCategories(ws.sharedDatabase());
    QDir().mkpath(ws.localDir());
    const QString passwordFile = ws.root() + "/db-password";
    QFile file(passwordFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("secret\n");
    file.close();
    file.setPermissions(passwordFileOpen ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther
                                         : QFile::ReadOwner | QFile::WriteOwner);
    // Nothing listens on this address: the connect is refused at once.
    if (!passwordFileOpen)
        ws.writeWorkFile("NET.txt", "127.0.0.3:/nowhere/KORVANTE.FDB\n");

    QProcess program;
    StartProgramProcess(program, HRN_PROGRAM_PATH, ws,
                        {"HOLTRANE_PASSWORD_FILE=" + passwordFile, "ISC_PASSWORD"});
    // The box is up once the start-up has stopped on it.
    QTest::qWait(3000);
    QCOMPARE(program.state(), QProcess::Running);
    const bool localMade = QFileInfo::exists(ws.localDatabase());
    QString why;
    QVERIFY2(EndsCleanlyOnSignal(program, SIGTERM, &why), qPrintable(why));
    // Nothing after the box ran: the work database is as the box found it.
    QCOMPARE(QFileInfo::exists(ws.localDatabase()), localMade);
    if (passwordFileOpen)
        QVERIFY(!localMade);
}

int main(int argc, char** argv) {
    // The program's own application object, which shows what a handler lets through.
    Application app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_startup.moc"
