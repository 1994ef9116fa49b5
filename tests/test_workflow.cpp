// A day's typical piece of work, end to end through the real window: choose a category, open
// its summaries, open a summary's details, import two members on a blank row, type their
// quantities, register with F3 and read back what the shared master holds; then take the
// registration back with F11.
#include "app/Application.h"
#include "dialogs/TMASSAGE_FORM.h"
#include "import/TForm_buzai_K.h"
#include "master/Undo.h"
#include "support/Modal.h"
#include "support/ProgramRun.h"
#include "ui/DataGrid.h"
#include "ui/PagedQueryModel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

using namespace testsupport;

namespace {

void FillSuite(const TestWorkspace& ws) {
    MakeEmptySuite(ws.sharedDatabase());
    RunSql(
        ws.sharedDatabase(),
        {"insert into MAS_BUI (CNT, BUI, NAME_01) values (1, 10, '土工事')",
         "insert into MAS_BUI (CNT, BUI, NAME_01) values (2, 20, 'コンクリート工事')",
         "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, TAN) values (1, 20, 3, 'ポンプ打設', "
         "'m3')",
         "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, TAN) values (2, 20, 4, '型枠', 'm2')",
         "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, TAN_SUU, KIN_01, KIN_02, "
         "TAN) "
         "values (1, 20, 3, 101, '生コンクリート', 1.05, 15000, 18000, 'm3')",
         "insert into MAS_BUZAI (M_NO, NAME01, NAME02, TANI, KIN_01, KIN_02, KU_KAMOKU) "
         "values (1, '普通作業員', '夜間', '人', 18000, 21000, 201)",
         "insert into MAS_BUZAI (M_NO, NAME01, NAME02, TANI, KIN_01, KIN_02, KU_KAMOKU) "
         "values (2, 'ﾎﾞﾙﾄ M12', null, '本', 120.5, 150, 101)",
         "insert into MAS_BUZAI (M_NO, NAME01, NAME02, TANI, KIN_01, KIN_02, KU_KAMOKU) "
         "values (3, 'ポンプ車', '圧送', '台', 60000, 70000, 401)"});
}

void ClickTab(TForm1& form, int index) {
    QTabBar* bar = form.PageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QCoreApplication::processEvents();
}

void ClickRow(ui::DataGrid* grid, int row, int column) {
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

void TypeQuantity(ui::DataGrid* grid, int row, const QString& text) {
    TypeIntoCell(grid, row, 4, text);
}

} // namespace

class TestWorkflow : public QObject {
    Q_OBJECT

private slots:
    void importQuantitiesAndRegister();
};

void TestWorkflow::importQuantitiesAndRegister() {
    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    QVERIFY2(run.completed, qPrintable(run.errors.join('\n')));
    TForm1& form = *run.form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    const QString everything =
        "select 'S', CNT, BUI, BANGOU, NAME_01, KIN_01, KIN_02 from MAS_SIAGE01 union all "
        "select 'D', CNT, BUI, BANGOU, NAME_01, KIN_01, KIN_02 from MAS_SIAGE02 order by 1, 3, 4, "
        "2";
    const QStringList before = QueryRows(ws.sharedDatabase(), everything);
    ClickRow(form.DBGrid1, 1, 1);
    ClickTab(form, 1);
    QCOMPARE(run.dm.FDQ_2.recordCount(), 2);
    ClickRow(form.DBGrid8, 0, 1);
    ClickTab(form, 2);
    QCOMPARE(run.dm.FDQ_3.recordCount(), 1);

    // A blank row below the existing detail, then Enter in its name column.
    ui::DataGrid* grid = form.DBGrid9;
    ClickRow(grid, 0, 2);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(run.dm.FDQ_3.recordCount(), 2);
    grid->setSelectedIndex(2);
    WhenModal<TForm_buzai_K>([](TForm_buzai_K& picker) {
        QList<int> rows;
        for (int r = 0; r < picker.FDQuery1.rowCount(); ++r) {
            const QString name = picker.FDQuery1.field(r, "NAME01").asString();
            if (name == QStringLiteral("普通作業員") || name == QStringLiteral("ﾎﾞﾙﾄ M12"))
                rows << r;
        }
        QCOMPARE(rows.size(), 2);
        ui::PagedGrid* list = picker.DBGrid1;
        bool first = true;
        for (int r : rows) {
            const QRect cell = list->visualRect(list->model()->index(r, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton,
                              first ? Qt::NoModifier : Qt::ControlModifier, cell.center());
            first = false;
        }
        picker.BitBtn1->click();
    });
    QTest::keyClick(grid, Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
    QCOMPARE(run.dm.FDQ_3.recordCount(), 3);

    // Quantities typed into the imported rows, in whatever order the picker listed them.
    for (int row = 1; row <= 2; ++row) {
        const bool worker = run.dm.FDQ_3.displayText(row, run.dm.FDQ_3.fieldIndex("NAME_01")) ==
                            QStringLiteral("普通作業員");
        TypeQuantity(grid, row, worker ? "0.25" : "12");
    }

    QString question;
    WhenModal<TMASSAGE_FORM>([&](TMASSAGE_FORM& dialog) {
        question = dialog.LABEL->text();
        dialog.BitBtn1->click();
    });
    QTest::keyClick(grid, Qt::Key_F3);
    QCoreApplication::processEvents();
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
    // Each line-feed/carriage-return pair shows as one line break.
    QCOMPARE(question, QStringLiteral("ポンプ打設\n \n指定区分の歩掛マスターを登録しますか？"));

    const QStringList stored =
        QueryRows(ws.sharedDatabase(),
                  "select CNT, BUI, BANGOU, KAMOKU, NAME_01, coalesce(NAME_02, '-'), TAN_SUU, "
                  "TAN, KIN_01, KIN_02, KIN_03, KIN_04 from MAS_SIAGE02 order by CNT");
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored[0],
             QStringLiteral("1|20|3|101|生コンクリート|-|1.05|m3|15000|18000|15750|18900"));
    QStringList members = stored.mid(1);
    members.replaceInStrings(QRegularExpression("^\\d\\|"), "");
    members.sort();
    QCOMPARE(
        members,
        (QStringList{QStringLiteral("20|3|101|ﾎﾞﾙﾄ M12|-|12|本|120.5|150|1446|1800"),
                     QStringLiteral("20|3|201|普通作業員|夜間|0.25|人|18000|21000|4500|5250")}));
    QCOMPARE(QueryRows(ws.sharedDatabase(),
                       "select KIN_01, KIN_02 from MAS_SIAGE01 where BUI = 20 and BANGOU = 3"),
             QStringList{"21696|25950"});
    // The other summary and category are as they were.
    QCOMPARE(QueryRows(ws.sharedDatabase(), "select count(*) from MAS_SIAGE02 where BANGOU <> 3"),
             QStringList{"0"});
    QCOMPARE(QueryRows(ws.sharedDatabase(), "select count(*) from MAS_SIAGE01"), QStringList{"2"});

    // F11 names the registration, takes it back and shows the details as they were.
    WhenModal<TMASSAGE_FORM>([&](TMASSAGE_FORM& dialog) {
        question = dialog.LABEL->text();
        dialog.BitBtn1->click();
    });
    QTest::keyClick(grid, Qt::Key_F11);
    QCoreApplication::processEvents();
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
    QVERIFY2(question.startsWith(QStringLiteral(
                 "直前の歩掛明細の登録「ポンプ打設」 を取り消して、元の内容に戻しますか？")),
             qPrintable(question));
    QCOMPARE(QueryRows(ws.sharedDatabase(), everything), before);
    QCOMPARE(run.dm.FDQ_3.recordCount(), 1);
    QCOMPARE(form.SB[10]->text(), QStringLiteral("元に戻す"));
    // Nothing is left to take back, and F11 says so.
    QTest::keyClick(grid, Qt::Key_F11);
    QCoreApplication::processEvents();
    QCOMPARE(run.errors, QStringList{master::NothingToUndoText()});
}

int main(int argc, char** argv) {
    Application app(argc, argv);
    TestWorkflow test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_workflow.moc"
