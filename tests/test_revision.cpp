// The unit-price revision: loading the member list with its filters, writing revised prices
// into every stored detail row of each member with the recalculation in one transaction,
// faults and a concurrent writer leaving the master whole, and the path through the window.
#include "app/Application.h"
#include "data/Loads.h"
#include "data/TableLayouts.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "dialogs/TMASSAGE_FORM.h"
#include "editing/GridEditing.h"
#include "master/MasterCommands.h"
#include "support/Modal.h"
#include "support/ProgramRun.h"
#include "ui/DataGrid.h"
#include "ui/RadioGroup.h"
#include "util/Numbers.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>
#include <thread>

using namespace testsupport;

namespace {

// Category 10: summaries 1 and 2; category 20: summary 1, and summary 2 without details.
// ボルト/M12 costs 100 in one summary and 120 in another; ナット is filed under 150 and 250;
// 砂 is stored once with a null and once with an empty description; a row with summary
// number 0 is outside the revision.
void FillSuite(const QString& shared, const QString& characterSet = QStringLiteral("UTF8")) {
    MakeEmptySuite(shared, characterSet);
    const QString detail = "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, NAME_02, "
                           "TAN, TAN_SUU, KIN_01, KIN_02) values ";
    RunSql(shared, {"insert into MAS_BUI (CNT, BUI, NAME_01) values (1, 10, '土工事')",
                    "insert into MAS_BUI (CNT, BUI, NAME_01) values (2, 20, '鉄骨工事')",
                    "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01) values (1, 10, 1, 'A')",
                    "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01) values (2, 10, 2, 'B')",
                    "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01) values (1, 20, 1, 'C')",
                    "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, KIN_01, KIN_02) "
                    "values (2, 20, 2, '詳細なし', 77, 88)",
                    detail + "(1, 10, 1, 150, 'ボルト', 'M12', '本', 1.5, 100, 130)",
                    detail + "(1, 20, 1, 150, 'ボルト', 'M12', '本', 2.25, 120, 125)",
                    detail + "(2, 10, 1, 110, 'ﾎﾞﾙﾄ', 'M10', '本', 3, 80, 90)",
                    detail + "(1, 10, 2, 150, 'ナット', null, '個', 4, 150, 160)",
                    detail + "(2, 20, 1, 250, 'ナット', null, '個', 1, 250, 260)",
                    detail + "(2, 10, 2, 401, '砂', null, 'm3', 0.5, 3000, 3500)",
                    detail + "(3, 20, 1, 401, '砂', '', 'm3', 1, 3100, 3600)",
                    detail + "(4, 20, 1, 201, 'O''Brien金物', 'ｽﾃﾝ', '組', 2, 500, 600)",
                    detail + "(1, 10, 0, 150, 'ボルト', 'M12', '本', 1, 999, 999)"});
}

QStringList Details(const QString& shared) {
    return QueryRows(shared, "select BUI, BANGOU, KAMOKU, NAME_01, coalesce(NAME_02, '<null>'), "
                             "KIN_01, KIN_02, KIN_03, KIN_04 from MAS_SIAGE02 "
                             "order by BUI, BANGOU, CNT");
}

QStringList Summaries(const QString& shared) {
    return QueryRows(shared, "select BUI, BANGOU, KIN_01, KIN_02 from MAS_SIAGE01 "
                             "order by BUI, BANGOU");
}

QStringList List(const TestWorkspace& ws) {
    return QueryRows(ws.localDatabase(), "select CNT, KAMOKU, NAME_01, NAME_02, TAN, KIN_01, "
                                         "KIN_02 from MAS_03W order by CNT");
}

struct Host {
    bool answer = true;
    QStringList questions;
    QList<int> progressStarts;
    int steps = 0;
    bool progressShown = false;
    master::MasterHost host;
    Host() {
        host.confirm = [this](const QString& q) {
            questions << q;
            return answer;
        };
        host.loadCategories = [] {};
        host.loadSummaries = [] {};
        host.progressStart = [this](int max) {
            progressStarts << max;
            progressShown = true;
        };
        host.progressStep = [this] { ++steps; };
        host.progressEnd = [this] { progressShown = false; };
    }
};

struct Module {
    TDM2 dm;
    explicit Module(const TestWorkspace& ws) {
        QDir().mkpath(ws.localDir());
        dm.DataModuleCreate(ws.workDir(), ws.root());
        dm.OpenDatabases(ws.root());
        data::RebuildWorkTables(dm.FDQ_UP);
        data::LoadCategories(dm);
    }
    // Sets a field of the list row of a member, as typing and leaving the cell does.
    void setListValue(const QString& name, const char* field, const QVariant& value) {
        db::Dataset& list = dm.FDQ_0;
        for (list.first(); !list.eof(); list.next()) {
            if (list.field("NAME_01").asString() != name)
                continue;
            list.edit();
            list.setValue(field, value);
            list.post();
            editing::SaveCachedChanges(dm, list);
            return;
        }
        QFAIL(qPrintable("no list row " + name));
    }
};

const QString kQuestion =
    QStringLiteral("表示中の部材単価から\n\r \n\r歩掛マスターの単価を更新しますか？");

} // namespace

class TestRevision : public QObject {
    Q_OBJECT

private slots:
    void load_data();
    void load();
    void searchOnAShiftJisDatabase_data();
    void searchOnAShiftJisDatabase();
    void writeReachesEveryRowOfTheMember();
    void pricesArriveExactly();
    void noAnswerAndNoListWriteNothing();
    void listEditsSurviveTheDetailTabsScratchUse();
    void faultsLeaveTheMasterAsItWas_data();
    void faultsLeaveTheMasterAsItWas();
    void concurrentWriterIsToldClearly();
    void throughTheWindow();
};

void TestRevision::load_data() {
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<int>("option");
    QTest::addColumn<QStringList>("expected");
    // One row per member with its greatest values; null and empty descriptions are one member.
    QTest::newRow("everything") << ""
                                << "" << 0
                                << QStringList{
                                       "1|110|ﾎﾞﾙﾄ|M10|本|80|90", "2|150|ボルト|M12|本|120|130",
                                       "3|201|O'Brien金物|ｽﾃﾝ|組|500|600",
                                       "4|250|ナット||個|250|260", "5|401|砂||m3|3100|3600"};
    QTest::newRow("hiragana finds half-width katakana")
        << QStringLiteral("ぼると") << "" << 0 << QStringList{"1|110|ﾎﾞﾙﾄ|M10|本|80|90"};
    QTest::newRow("either text, lower case and an apostrophe")
        << QStringLiteral("ナット") << QStringLiteral("o'b") << 0
        << QStringList{"1|201|O'Brien金物|ｽﾃﾝ|組|500|600", "2|250|ナット||個|250|260"};
    QTest::newRow("the second text alone")
        << "" << QStringLiteral("ｽﾃﾝ") << 0 << QStringList{"1|201|O'Brien金物|ｽﾃﾝ|組|500|600"};
    // Only the rows filed under 100..199 count.
    QTest::newRow("材料") << ""
                          << "" << 1
                          << QStringList{"1|110|ﾎﾞﾙﾄ|M10|本|80|90", "2|150|ナット||個|150|160",
                                         "3|150|ボルト|M12|本|120|130"};
    QTest::newRow("経費") << ""
                          << "" << 4 << QStringList{"1|401|砂||m3|3100|3600"};
    QTest::newRow("nothing found") << QStringLiteral("存在しない") << "" << 0 << QStringList{};
    QTest::newRow("wildcards of the user's own")
        << QStringLiteral("ナ_ト") << "" << 0 << QStringList{"1|250|ナット||個|250|260"};
}

void TestRevision::load() {
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    QFETCH(int, option);
    QFETCH(QStringList, expected);
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    Module m(ws);
    data::LoadSummaries(m.dm);
    data::LoadDetails(m.dm);
    master::LoadRevisionList(m.dm, text1, text2, option);
    QCOMPARE(List(ws), expected);
    QCOMPARE(m.dm.FDQ_0.recordCount(), expected.size());
    // The list's other columns stay empty, and the detail work table is emptied with it.
    QCOMPARE(QueryRows(ws.localDatabase(), "select count(*) from MAS_03W where BUI is not null or "
                                           "BANGOU is not null or TAN_SUU is not null or KIN_03 "
                                           "is not null or KIN_04 is not null"),
             QStringList{"0"});
    QCOMPARE(QueryRows(ws.localDatabase(), "select count(*) from MAS_03"), QStringList{"0"});
    QVERIFY(!m.dm.FDQ_3.isActive());
}

void TestRevision::searchOnAShiftJisDatabase_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // What a Windows input types finds the JIS form stored; what the database cannot hold
    // finds nothing, without an error.
    QTest::newRow("wave dash as typed")
        << QStringLiteral("10～20") << QStringList{"1|150|継手10〜20|−5|個|40|50"};
    QTest::newRow("minus sign as typed")
        << QStringLiteral("－5") << QStringList{"1|150|継手10〜20|−5|個|40|50"};
    QTest::newRow("circled digit") << QStringLiteral("①") << QStringList{};
    QTest::newRow("kana forms still")
        << QStringLiteral("ぼると") << QStringList{"1|110|ﾎﾞﾙﾄ|M10|本|80|90"};
}

void TestRevision::searchOnAShiftJisDatabase() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase(), QStringLiteral("SJIS_0208"));
    RunSql(ws.sharedDatabase(),
           {"update MAS_SIAGE02 set NAME_01 = '継手10〜20', NAME_02 = '−5', KIN_01 = 40, "
            "KIN_02 = 50 where NAME_01 = 'ナット' and BUI = 10"});
    Module m(ws);
    master::LoadRevisionList(m.dm, text, QString(), 0);
    QCOMPARE(List(ws), expected);
}

void TestRevision::writeReachesEveryRowOfTheMember() {
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    Module m(ws);
    master::LoadRevisionList(m.dm, "", "", 0);
    m.setListValue(QStringLiteral("ボルト"), "KIN_01", 1200);
    m.setListValue(QStringLiteral("ボルト"), "KAMOKU", 210);
    Host h;
    master::WriteRevisedPrices(m.dm, h.host);
    QCOMPARE(h.questions, QStringList{kQuestion});
    QVERIFY(!h.progressShown);
    QVERIFY(!h.progressStarts.isEmpty());
    QVERIFY(h.steps > 0);
    // Every row of each listed member in every category takes the list's values; amounts are
    // FLOOR(quantity x price). Descriptions stay null or empty as stored; the row with summary
    // number 0 keeps its prices and only has its amounts recomputed.
    QCOMPARE(Details(ws.sharedDatabase()),
             (QStringList{
                 "10|0|150|ボルト|M12|999|999|999|999", "10|1|210|ボルト|M12|1200|130|1800|195",
                 "10|1|110|ﾎﾞﾙﾄ|M10|80|90|240|270", "10|2|250|ナット|<null>|250|260|1000|1040",
                 "10|2|401|砂|<null>|3100|3600|1550|1800", "20|1|210|ボルト|M12|1200|130|2700|292",
                 "20|1|250|ナット|<null>|250|260|250|260", "20|1|401|砂||3100|3600|3100|3600",
                 "20|1|201|O'Brien金物|ｽﾃﾝ|500|600|1000|1200"}));
    QCOMPARE(Summaries(ws.sharedDatabase()),
             (QStringList{"10|1|2040|465", "10|2|2550|2840", "20|1|7050|5352", "20|2|77|88"}));
    QCOMPARE(m.dm.FDQ_0.recNo(), 1);

    // A member stored in more rows than one write statement carries.
    RunSql(ws.sharedDatabase(),
           {"execute block as declare i integer = 0; begin while (i < 6000) do begin "
            "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, TAN_SUU, KIN_01) "
            "values (10 + :i, 20, 2, 101, '釘', 1, 3); i = i + 1; end end"});
    master::LoadRevisionList(m.dm, QStringLiteral("釘"), "", 0);
    m.setListValue(QStringLiteral("釘"), "KIN_01", 5);
    master::WriteRevisedPrices(m.dm, h.host);
    QCOMPARE(QueryRows(ws.sharedDatabase(), "select count(*), min(KIN_01), max(KIN_01), "
                                            "sum(KIN_03) from MAS_SIAGE02 where NAME_01 = '釘'"),
             QStringList{"6000|5|5|30000"});
    QCOMPARE(QueryRows(ws.sharedDatabase(),
                       "select KIN_01 from MAS_SIAGE01 where BUI = 20 and BANGOU = 2"),
             QStringList{"30000"});

    // Writing the same list again changes nothing further.
    const QStringList details = Details(ws.sharedDatabase());
    master::WriteRevisedPrices(m.dm, h.host);
    QCOMPARE(Details(ws.sharedDatabase()), details);
}

// The prices reach the engine as text; every one must be stored as the very double the list
// holds, whatever its size or sign.
void TestRevision::pricesArriveExactly() {
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    Module m(ws);
    master::LoadRevisionList(m.dm, QStringLiteral("砂"), "", 0);
    db::Connection shared("exact");
    shared.setParams(EmbeddedParams(ws.sharedDatabase()));
    db::Statement stored(shared);
    stored.setLines({"select count(*) from MAS_SIAGE02 where NAME_01 = '砂'",
                     "and KIN_01 = :COST and KIN_02 = :PRICE",
                     "and KIN_03 = FLOOR(TAN_SUU * cast(:COST as double precision))"});
    Host h;
    for (const double cost : {0.1, 1234.56789012345, -3.75, 1.23456789012345e-300, 1e-310,
                              9.87654321098765e+299, 0.0, 999999999999999.0}) {
        const double price = -cost / 3;
        m.setListValue(QStringLiteral("砂"), "KIN_01", cost);
        m.setListValue(QStringLiteral("砂"), "KIN_02", price);
        master::WriteRevisedPrices(m.dm, h.host);
        stored.bind("COST", cost);
        stored.bind("PRICE", util::ParseAmount(util::FloatToText(price)));
        stored.open();
        QVERIFY2(stored.field(0).asInteger() == 2, qPrintable(QString::number(cost, 'g', 17)));
        stored.close();
    }
}

void TestRevision::noAnswerAndNoListWriteNothing() {
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    Module m(ws);
    const QStringList details = Details(ws.sharedDatabase());
    Host h;
    master::WriteRevisedPrices(m.dm, h.host);
    QVERIFY(h.questions.isEmpty());
    master::LoadRevisionList(m.dm, "", "", 0);
    m.setListValue(QStringLiteral("砂"), "KIN_01", 1);
    h.answer = false;
    master::WriteRevisedPrices(m.dm, h.host);
    QCOMPARE(h.questions.size(), 1);
    QVERIFY(h.progressStarts.isEmpty());
    QCOMPARE(Details(ws.sharedDatabase()), details);
}

// The list's table is also the detail tab's scratch space: after rows were inserted there the
// write still takes every price the user sees, edits before and after included.
void TestRevision::listEditsSurviveTheDetailTabsScratchUse() {
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    Module m(ws);
    master::LoadRevisionList(m.dm, "", "", 0);
    m.setListValue(QStringLiteral("砂"), "KIN_01", 4000);

    m.dm.FDQ_1.moveTo(2);
    data::LoadSummaries(m.dm);
    m.dm.FDQ_2.moveTo(1);
    data::LoadDetails(m.dm);
    m.dm.FDQ_3.append(); // rewrites the detail list through MAS_03W
    QVERIFY(List(ws) != QStringList{});
    QVERIFY(!List(ws).join(' ').contains("4000"));

    m.setListValue(QStringLiteral("ナット"), "KIN_02", 333);
    Host h;
    master::WriteRevisedPrices(m.dm, h.host);
    QCOMPARE(QueryRows(ws.sharedDatabase(), "select distinct NAME_01, KIN_01, KIN_02 from "
                                            "MAS_SIAGE02 where BANGOU > 0 order by 1"),
             (QStringList{"O'Brien金物|500|600", "ナット|250|333", "ボルト|120|130", "砂|4000|3600",
                          "ﾎﾞﾙﾄ|80|90"}));
}

void TestRevision::faultsLeaveTheMasterAsItWas_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("condition");
    // List order: ﾎﾞﾙﾄ, ボルト, O'Brien金物, ナット, 砂.
    QTest::newRow("first member") << "MAS_SIAGE02"
                                  << "updating and old.NAME_01 = 'ﾎﾞﾙﾄ'";
    QTest::newRow("a middle member") << "MAS_SIAGE02"
                                     << "updating and old.NAME_01 = 'O''Brien金物'";
    QTest::newRow("last row of the last member") << "MAS_SIAGE02"
                                                 << "updating and old.NAME_01 = '砂' and "
                                                    "old.BUI = 20";
    QTest::newRow("recalculation: detail amounts") << "MAS_SIAGE02"
                                                   << "updating and old.BANGOU = 0";
    QTest::newRow("recalculation: last summary") << "MAS_SIAGE01"
                                                 << "updating and old.BUI = 20";
}

void TestRevision::faultsLeaveTheMasterAsItWas() {
    QFETCH(QString, table);
    QFETCH(QString, condition);
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    Module m(ws);
    master::LoadRevisionList(m.dm, "", "", 0);
    // Every member's price changes, so every member's rows are written.
    for (const QString& name :
         {QStringLiteral("ﾎﾞﾙﾄ"), QStringLiteral("ボルト"), QStringLiteral("O'Brien金物"),
          QStringLiteral("ナット"), QStringLiteral("砂")})
        m.setListValue(name, "KIN_01", 7);
    const QStringList list = List(ws);
    InjectFault(ws.sharedDatabase(), table, condition);
    const QStringList details = Details(ws.sharedDatabase());
    const QStringList summaries = Summaries(ws.sharedDatabase());
    Host h;
    try {
        master::WriteRevisedPrices(m.dm, h.host);
        QFAIL("the injected fault must stop the write");
    } catch (const db::Error& e) {
        QVERIFY2(e.text().contains("injected fault"), qPrintable(e.text()));
    }
    QVERIFY(!h.progressShown);
    QCOMPARE(Details(ws.sharedDatabase()), details);
    QCOMPARE(Summaries(ws.sharedDatabase()), summaries);
    // The list stands as the user left it, ready to be written again.
    QVERIFY(m.dm.FDQ_0.isActive());
    QCOMPARE(List(ws), list);
}

void TestRevision::concurrentWriterIsToldClearly() {
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    // Program A changes a row of ボルト and has not committed yet when B writes its list.
    db::Connection a("A");
    a.setParams(EmbeddedParams(ws.sharedDatabase()));
    db::Transaction txA(a);
    db::Statement st(a);
    st.add("update MAS_SIAGE02 set KIN_02 = 444 where NAME_01 = 'ボルト' and BUI = 20");
    st.execute();

    QString errorOfB;
    std::thread b([&] {
        Module m(ws);
        master::LoadRevisionList(m.dm, "", "", 0);
        m.setListValue(QStringLiteral("ボルト"), "KIN_01", 1200);
        Host h;
        try {
            master::WriteRevisedPrices(m.dm, h.host);
        } catch (const db::Error& e) {
            errorOfB = e.text();
        }
    });
    QTest::qWait(1500);
    st.close();
    txA.commit();
    b.join();
    QVERIFY2(errorOfB.contains(QStringLiteral("同時に更新")), qPrintable(errorOfB));
    // A's change stands whole; nothing of B's reached the master.
    QCOMPARE(QueryRows(ws.sharedDatabase(),
                       "select BUI, KIN_01, KIN_02, KIN_03 from MAS_SIAGE02 where NAME_01 = "
                       "'ボルト' and BANGOU > 0 order by BUI"),
             (QStringList{"10|100|130|null", "20|120|444|null"}));
}

void TestRevision::throughTheWindow() {
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    ProgramRun run(ws);
    QVERIFY2(run.completed, qPrintable(run.errors.join('\n')));
    TForm1& form = *run.form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // F3 before any load does nothing and asks nothing.
    QTabBar* bar = form.PageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    QCOMPARE(form.PageControl1->currentIndex(), 3);
    QCOMPARE(form.SpeedButton1->text(), QStringLiteral("読込"));
    QCOMPARE(form.Label1->text(), QStringLiteral("名称適用を部分一致で検索できます。"));
    QCOMPARE(form.RadioGroup1->title(), QStringLiteral("科目"));
    QCOMPARE(form.RadioGroup1->itemIndex(), 0);
    const QStringList before = Details(ws.sharedDatabase());
    QTest::keyClick(&form, Qt::Key_F3);
    QCOMPARE(Details(ws.sharedDatabase()), before);

    form.Edit5->setText(QStringLiteral("ボルト"));
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
    // ボルト as typed and ﾎﾞﾙﾄ through its half-width form.
    QCOMPARE(run.dm.FDQ_0.recordCount(), 2);

    ui::DataGrid* grid = form.DBGrid17;
    const int row =
        run.dm.FDQ_0.displayText(1, run.dm.FDQ_0.fieldIndex("NAME_01")) == QStringLiteral("ボルト")
            ? 1
            : 0;
    TypeIntoCell(grid, row, 5, "1200");

    QString question;
    WhenModal<TMASSAGE_FORM>([&](TMASSAGE_FORM& dialog) {
        question = dialog.LABEL->text();
        dialog.BitBtn1->click();
    });
    QTest::keyClick(grid, Qt::Key_F3);
    QCoreApplication::processEvents();
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
    QCOMPARE(question,
             QStringLiteral("表示中の部材単価から\n \n歩掛マスターの単価を更新しますか？"));
    QVERIFY(!form.ProgressBar1->isVisible());
    QCOMPARE(QueryRows(ws.sharedDatabase(),
                       "select BUI, BANGOU, KIN_01, KIN_03 from MAS_SIAGE02 where NAME_01 = "
                       "'ボルト' order by BUI, BANGOU"),
             (QStringList{"10|0|999|999", "10|1|1200|1800", "20|1|1200|2700"}));
    QCOMPARE(QueryRows(ws.sharedDatabase(),
                       "select KIN_01 from MAS_SIAGE01 where BUI = 10 and BANGOU = 1"),
             QStringList{"2040"});
}

int main(int argc, char** argv) {
    Application app(argc, argv);
    TestRevision test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_revision.moc"
