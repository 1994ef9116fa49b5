#include "app/Application.h"
#include "db/Statement.h"
#include "support/ProgramRun.h"
#include "ui/DataControls.h"
#include "ui/DataGrid.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

using namespace testsupport;

namespace {

// Three categories; the first has summaries stored with CNT 9, 3, 7 and the summary at CNT 3
// has details stored as (KAMOKU, CNT) = (201, 1), (101, 2), (201, 3).
void FillSuite(const TestWorkspace& ws) {
    MakeEmptySuite(ws.sharedDatabase());
    RunSql(
        ws.sharedDatabase(),
        {"insert into MAS_BUI (CNT, BUI, NAME_01) values (1, 10, '土工事')",
         "insert into MAS_BUI (CNT, BUI, NAME_01) values (2, 20, 'コンクリート工事')",
         "insert into MAS_BUI (CNT, BUI, NAME_01) values (3, 30, '空の区分')",
         "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, TAN) values (9, 10, 5, '床付け', "
         "'m2')",
         "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, TAN) values (3, 10, 1, '根切り', "
         "'m3')",
         "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, TAN) values (7, 10, 2, '埋戻し', "
         "'m3')",
         "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, TAN) values (1, 20, 1, '打設', 'm3')",
         "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, TAN_SUU, KIN_01, KIN_02) "
         "values (1, 10, 1, 201, '普通作業員', 0.5, 18000, 21000)",
         "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, TAN_SUU, KIN_01, KIN_02) "
         "values (2, 10, 1, 101, '砕石', 1.2, 3500, 4200)",
         "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, TAN_SUU, KIN_01, KIN_02) "
         "values (3, 10, 1, 201, '特殊作業員', 0.1, 21000, 25000)",
         "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01) values (1, 10, 2, 401, "
         "'運搬費')"});
}

QStringList DatasetColumn(db::Dataset& ds, const QString& field) {
    QStringList values;
    for (int r = 0; r < ds.recordCount(); ++r)
        values << ds.displayText(r, ds.fieldIndex(field));
    return values;
}

void PressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(widget, key, modifiers);
    QCoreApplication::processEvents();
}

} // namespace

class TestLevels : public QObject {
    Q_OBJECT

private slots:
    void loadsRenumberAndOrder();
    void emptyListsLoadEmpty();
    void navigatorReloadsLevelBelow();
    void entryFieldsSwapFocusOnEnter();
    void appendAndDeleteKeepRowOrder();
    void summaryAppendTakesNextNumber();
    void longListsKeepTheirOrderOnAppend();
    void failedRewriteLeavesListAsBefore();
    void amounts_data();
    void amounts();
};

void TestLevels::loadsRenumberAndOrder() {
    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    QVERIFY2(run.completed, qPrintable(run.errors.join('\n')));
    QCOMPARE(DatasetColumn(run.dm.FDQ_1, "NAME_01"),
             (QStringList{"土工事", "コンクリート工事", "空の区分"}));

    run.showPage(1);
    QCOMPARE(DatasetColumn(run.dm.FDQ_2, "BANGOU"), (QStringList{"1", "2", "5"}));
    QCOMPARE(QueryRows(ws.localDatabase(), "select CNT, BANGOU from MAS_02 order by CNT"),
             (QStringList{"1|1", "2|2", "3|5"}));
    QCOMPARE(DatasetColumn(run.dm.FDQ_2, QStringLiteral("№")), (QStringList{"1", "2", "3"}));
    QCOMPARE(run.form->SB[7]->text(), QString());

    run.showPage(2);
    QCOMPARE(run.form->SB[7]->text(), QStringLiteral("歩掛取込"));
    QCOMPARE(QueryRows(ws.localDatabase(), "select CNT, KAMOKU, NAME_01 from MAS_03 order by CNT"),
             (QStringList{"1|101|砕石", "2|201|普通作業員", "3|201|特殊作業員"}));
    QCOMPARE(run.form->DBEdit6->text(), QString("根切り"));
    // Amounts are computed per row: 1.2 x 3500 and 0.5 x 21000.
    QCOMPARE(DatasetColumn(run.dm.FDQ_3, QStringLiteral("原価")),
             (QStringList{"4,200", "9,000", "2,100"}));
    QCOMPARE(DatasetColumn(run.dm.FDQ_3, "TAN_SUU"), (QStringList{"1.2000", "0.5000", "0.1000"}));

    run.showPage(0);
    QCOMPARE(run.form->SB[7]->text(), QString());
    QVERIFY(run.errors.isEmpty());
}

void TestLevels::emptyListsLoadEmpty() {
    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    run.dm.FDQ_1.moveTo(3);
    run.showPage(1);
    QVERIFY(run.dm.FDQ_2.isActive());
    QCOMPARE(run.dm.FDQ_2.recordCount(), 0);
    QCOMPARE(run.form->DBGrid8->model()->rowCount(), 0);
    run.showPage(0);

    // Without any category the summary load asks for category 0 and finds nothing.
    RunSql(ws.sharedDatabase(),
           {"delete from MAS_BUI", "insert into MAS_SIAGE01 (CNT, BUI, BANGOU) values (1, 0, 1)"});
    run.form->Button2->click();
    QCOMPARE(run.dm.FDQ_1.recordCount(), 0);
    run.showPage(1);
    QCOMPARE(DatasetColumn(run.dm.FDQ_2, "BUI"), QStringList{"0"});
    QVERIFY(run.errors.isEmpty());
}

void TestLevels::navigatorReloadsLevelBelow() {
    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    run.showPage(1);
    run.showPage(2);
    QCOMPARE(run.dm.FDQ_3.recordCount(), 3);
    run.form->DBNavigator2->press(ui::DataNavigator::Button::Next);
    QCOMPARE(DatasetColumn(run.dm.FDQ_3, "NAME_01"), QStringList{"運搬費"});
    QCOMPARE(run.form->DBGrid8->currentIndex().row(), 1);
    run.form->DBNavigator2->press(ui::DataNavigator::Button::Last);
    QCOMPARE(run.dm.FDQ_3.recordCount(), 0);

    run.showPage(1);
    run.form->DBNavigator1->press(ui::DataNavigator::Button::Next);
    QCOMPARE(DatasetColumn(run.dm.FDQ_2, "NAME_01"), QStringList{"打設"});
}

void TestLevels::entryFieldsSwapFocusOnEnter() {
    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    run.form->activateWindow();
    run.form->E_CNT1->setFocus();
    PressKey(run.form->E_CNT1, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(run.form->E_DAI_NAME));
    PressKey(run.form->E_DAI_NAME, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(run.form->E_CNT1));
    QCOMPARE(run.form->E_CNT1->text(), QString());
}

void TestLevels::appendAndDeleteKeepRowOrder() {
    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    run.showPage(1);
    run.showPage(2);
    ui::DataGrid* grid = run.form->DBGrid9;
    db::Dataset& ds = run.dm.FDQ_3;
    grid->setFocus();

    // Down on the last row appends a blank row numbered 4 and stands on it.
    ds.last();
    PressKey(grid, Qt::Key_Down);
    QCOMPARE(QueryRows(ws.localDatabase(),
                       "select CNT, coalesce(NAME_01, '-') from MAS_03 order by CNT"),
             (QStringList{"1|砕石", "2|普通作業員", "3|特殊作業員", "4|-"}));
    QCOMPARE(
        QueryRows(ws.localDatabase(),
                  "select count(*) from MAS_03 where CNT = 4 and BUI is null and KAMOKU is null"),
        QStringList{"1"});
    QCOMPARE(ds.recNo(), 4);
    QCOMPARE(ds.field(QStringLiteral("№")).asInteger(), 4);
    QCOMPARE(grid->currentIndex().row(), 3);
    QCOMPARE(ds.state(), db::Dataset::State::Browse);

    // Ctrl+Delete on the second of four asks, then closes the gap and stands on the former third.
    ds.moveTo(2);
    PressKey(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(run.questions.size(), 1);
    QCOMPARE(QueryRows(ws.localDatabase(),
                       "select CNT, coalesce(NAME_01, '-') from MAS_03 order by CNT"),
             (QStringList{"1|砕石", "2|特殊作業員", "3|-"}));
    QCOMPARE(ds.recNo(), 2);
    QCOMPARE(ds.field("NAME_01").asString(), QString("特殊作業員"));

    // No to the question keeps the row.
    run.answerQuestionsYes = false;
    PressKey(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(ds.recordCount(), 3);
    run.answerQuestionsYes = true;

    // Deleting the last row stands on the new last row; deleting all leaves the list empty.
    ds.last();
    PressKey(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(ds.recNo(), 2);
    QCOMPARE(ds.field("NAME_01").asString(), QString("特殊作業員"));
    PressKey(grid, Qt::Key_Delete, Qt::ControlModifier);
    PressKey(grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(ds.recordCount(), 0);
    QCOMPARE(QueryRows(ws.localDatabase(), "select count(*) from MAS_03"), QStringList{"0"});
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
}

void TestLevels::summaryAppendTakesNextNumber() {
    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    run.showPage(1);
    db::Dataset& ds = run.dm.FDQ_2;
    ds.last();
    ds.append();
    QCOMPARE(QueryRows(ws.localDatabase(), "select CNT, BANGOU from MAS_02 order by CNT"),
             (QStringList{"1|1", "2|2", "3|5", "4|6"}));
    QCOMPARE(ds.recNo(), 4);

    // An empty category starts at number 1.
    run.showPage(0);
    run.dm.FDQ_1.moveTo(3);
    run.showPage(1);
    run.dm.FDQ_2.append();
    QCOMPARE(QueryRows(ws.localDatabase(), "select CNT, BANGOU from MAS_02"), QStringList{"1|1"});
}

void TestLevels::longListsKeepTheirOrderOnAppend() {
    TestWorkspace ws;
    FillSuite(ws);
    // A category of 10,000 summaries: a row already has the order 9999.
    QStringList many{
        "execute block as declare i integer = 1; begin\n"
        "while (i <= 10000) do begin\n"
        "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01) values (:i, 40, :i, 'S' || :i);\n"
        "i = i + 1; end end",
        "insert into MAS_BUI (CNT, BUI, NAME_01) values (4, 40, '長い区分')"};
    RunSql(ws.sharedDatabase(), many);
    ProgramRun run(ws);
    run.dm.FDQ_1.moveTo(4);
    run.showPage(1);
    QCOMPARE(run.dm.FDQ_2.recordCount(), 10000);
    run.dm.FDQ_2.append();
    QCOMPARE(run.dm.FDQ_2.recNo(), 10001);
    QVERIFY(run.dm.FDQ_2.field("NAME_01").isNull());
    QCOMPARE(run.dm.FDQ_2.field("BANGOU").asInteger(), 10001);
    // Every row kept its place.
    QCOMPARE(QueryRows(ws.localDatabase(),
                       "select count(*) from MAS_02 where CNT <= 10000 and BANGOU <> CNT"),
             QStringList{"0"});
}

void TestLevels::failedRewriteLeavesListAsBefore() {
    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    run.showPage(1);
    run.showPage(2);
    {
        // A fault at the last insert of the copy back.
        db::Statement st(run.dm.FDConnection_L);
        st.add("create exception HRN_FAULT 'injected fault'");
        st.execute();
        st.clear();
        st.add("create trigger HRN_FAULT_AT for MAS_03 before insert as begin\n"
               "if (new.CNT = 4) then exception HRN_FAULT; end");
        st.execute();
    }
    const QStringList before =
        QueryRows(ws.localDatabase(), "select CNT, NAME_01 from MAS_03 order by CNT");
    run.dm.FDQ_3.last();
    PressKey(run.form->DBGrid9, Qt::Key_Down);
    QCOMPARE(run.errors.size(), 1);
    QVERIFY2(run.errors[0].contains("injected fault"), qPrintable(run.errors[0]));
    QCOMPARE(QueryRows(ws.localDatabase(), "select CNT, NAME_01 from MAS_03 order by CNT"), before);
    QVERIFY(run.dm.FDQ_3.isActive());
    QCOMPARE(run.dm.FDQ_3.recordCount(), 3);
}

void TestLevels::amounts_data() {
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QString>("price");
    QTest::addColumn<double>("costAmount");
    QTest::addColumn<double>("salesAmount");
    QTest::newRow("1.5 x 1000") << "1.5"
                                << "1000"
                                << "null" << 1500.0 << 0.0;
    QTest::newRow("2 x 123.45 truncated") << "2"
                                          << "null"
                                          << "123.45" << 0.0 << 246.0;
    QTest::newRow("quantity rounded to 4 places") << "0.33335"
                                                  << "1000"
                                                  << "1000" << 333.0 << 333.0;
    QTest::newRow("within the tolerance") << "1"
                                          << "99.99995"
                                          << "99.9998" << 100.0 << 99.0;
    QTest::newRow("negative toward zero") << "-1"
                                          << "100.7"
                                          << "null" << -100.0 << 0.0;
    QTest::newRow("null quantity") << "null"
                                   << "1000"
                                   << "1000" << 0.0 << 0.0;
}

void TestLevels::amounts() {
    QFETCH(QString, quantity);
    QFETCH(QString, cost);
    QFETCH(QString, price);
    QFETCH(double, costAmount);
    QFETCH(double, salesAmount);
    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    RunSql(ws.localDatabase(), {QString("insert into MAS_03 (CNT, TAN_SUU, KIN_01, KIN_02) "
                                        "values (1, %1, %2, %3)")
                                    .arg(quantity, cost, price)});
    run.dm.FDQ_3.open();
    QCOMPARE(run.dm.FDQ_3.field(QStringLiteral("原価")).asFloat(), costAmount);
    QCOMPARE(run.dm.FDQ_3.field(QStringLiteral("単価")).asFloat(), salesAmount);
    QCOMPARE(run.dm.FDQ_3.field(QStringLiteral("№")).asInteger(), 1);
}

int main(int argc, char** argv) {
    Application app(argc, argv);
    TestLevels test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_levels.moc"
