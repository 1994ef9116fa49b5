#include "app/Application.h"
#include "dialogs/SharedVariables.h"
#include "dialogs/TForm_kamoku.h"
#include "import/TForm_buzai_K.h"
#include "support/Modal.h"
#include "support/ProgramRun.h"
#include "ui/DataGrid.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

using namespace testsupport;

namespace {

// Category 10 with summaries numbered 1, 2 and 7; summary 1 has five details.
void FillSuite(const TestWorkspace& ws) {
    MakeEmptySuite(ws.sharedDatabase());
    QStringList sql{"insert into MAS_BUI (CNT, BUI, NAME_01) values (1, 10, '土工事')",
                    "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, TAN) values (1, 10, 1, "
                    "'根切り', 'm3')",
                    "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, TAN) values (2, 10, 2, "
                    "'埋戻し', 'm3')",
                    "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, TAN) values (3, 10, 7, "
                    "'床付け', 'm2')",
                    "insert into LOOK_TANI (CD, NAME) values (1, 'm3')",
                    "insert into LOOK_TANI (CD, NAME) values (2, '本')",
                    "insert into MAS_BUZAI (M_NO, NAME01, TANI) values (1, '砂', 'm3')"};
    for (int i = 1; i <= 5; ++i)
        sql << QString("insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, TAN_SUU, "
                       "KIN_01, KIN_02) "
                       "values (%1, 10, 1, 101, '明細%1', %1, 100, 120)")
                   .arg(i);
    RunSql(ws.sharedDatabase(), sql);
}

struct Editing {
    TestWorkspace ws;
    std::unique_ptr<ProgramRun> run;
    Editing() {
        FillSuite(ws);
        run = std::make_unique<ProgramRun>(ws);
        run->showPage(1);
        run->showPage(2);
        run->form->activateWindow();
        if (!QTest::qWaitForWindowActive(run->form.get()))
            qWarning("main window not active");
    }
    TForm1& form() { return *run->form; }
    db::Dataset& details() { return run->dm.FDQ_3; }
    QStringList stored(const QString& sql) { return QueryRows(ws.localDatabase(), sql); }
};

void Press(ui::DataGrid* grid, Qt::Key key) {
    QTest::keyClick(grid, key);
    QCoreApplication::processEvents();
}

// Opens the current cell's editor and types a text into it; the editor stays open.
QWidget* TypeIntoOpenCell(ui::DataGrid* grid, const QString& text) {
    grid->edit(grid->currentIndex());
    QWidget* editor = QApplication::focusWidget();
    if (!editor || !grid->viewport()->isAncestorOf(editor))
        return nullptr;
    QTest::keyClicks(editor, text);
    return editor;
}

// Types a text into the current cell and confirms it with Enter.
void TypeAndEnter(ui::DataGrid* grid, const QString& text) {
    QWidget* editor = TypeIntoOpenCell(grid, text);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
}

} // namespace

class TestEditing : public QObject {
    Q_OBJECT

private slots:
    void detailEnterWalksAcrossAndDown();
    void summaryEnterSavesAndStepsToNextName();
    void enterOnBlankNameStartsImport();
    void pickedCostCategoryStaysAfterEscape();
    void valuesReachTheTableOnColumnChange();
    void textInNumberColumnIsRefused();
    void costCategoryBeyondSmallIntIsRefused();
    void ctrlDeleteWhileTypingAsksToDeleteRow();
    void insertOpensBlankDetailRow();
    void insertKeepsTheValueBeingTyped();
    void insertGivesSummaryNextNumber();
};

void TestEditing::detailEnterWalksAcrossAndDown() {
    Editing e;
    ui::DataGrid* grid = e.form().DBGrid9;
    grid->setFocus();
    e.details().moveTo(1);
    // From 単価 through both computed amounts, in the columns' order.
    grid->setSelectedIndex(7);
    Press(grid, Qt::Key_Return);
    QCOMPARE(grid->selectedIndex(), 8);
    Press(grid, Qt::Key_Return);
    QCOMPARE(grid->selectedIndex(), 9);
    Press(grid, Qt::Key_Return);
    QCOMPARE(e.details().recNo(), 2);
    QCOMPARE(grid->selectedIndex(), 1);
    QCOMPARE(grid->currentIndex().row(), 1);

    // From the last column of the last row a new row is appended and the cursor goes to 科目.
    e.details().last();
    grid->setSelectedIndex(9);
    Press(grid, Qt::Key_Return);
    QCOMPARE(e.details().recordCount(), 6);
    QCOMPARE(e.details().recNo(), 6);
    QCOMPARE(grid->selectedIndex(), 1);
    QCOMPARE(e.stored("select count(*) from MAS_03"), QStringList{"6"});
}

void TestEditing::summaryEnterSavesAndStepsToNextName() {
    Editing e;
    e.run->showPage(1);
    ui::DataGrid* grid = e.form().DBGrid8;
    grid->setFocus();
    e.run->dm.FDQ_2.moveTo(1);
    grid->setSelectedIndex(1);
    TypeAndEnter(grid, "X");
    QCOMPARE(grid->selectedIndex(), 2);
    // The row's name, remark and unit went straight into the table, as held: the remark
    // that was never given stays null, an empty unit stays empty.
    QCOMPARE(e.stored("select NAME_01, NAME_02, TAN from MAS_02 where CNT = 1"),
             QStringList{"X|null|m3"});
    e.run->dm.FDQ_2.edit();
    e.run->dm.FDQ_2.setValue("TAN", QStringLiteral(""));
    Press(grid, Qt::Key_Return);
    QCOMPARE(e.stored("select NAME_01, NAME_02, TAN from MAS_02 where CNT = 1"),
             QStringList{"X|null|"});
    grid->setSelectedIndex(3);
    Press(grid, Qt::Key_Return);
    QCOMPARE(e.run->dm.FDQ_2.recNo(), 2);
    QCOMPARE(grid->selectedIndex(), 1);
}

void TestEditing::enterOnBlankNameStartsImport() {
    Editing e;
    ui::DataGrid* grid = e.form().DBGrid9;
    QSignalSpy imports(e.form().Button1, &QPushButton::clicked);
    grid->setFocus();
    // A named row: Enter only steps on.
    e.details().moveTo(1);
    grid->setSelectedIndex(2);
    Press(grid, Qt::Key_Return);
    QCOMPARE(imports.count(), 0);
    QCOMPARE(grid->selectedIndex(), 3);

    e.details().last();
    Press(grid, Qt::Key_Down);
    QCOMPARE(e.details().recordCount(), 6);
    grid->setSelectedIndex(2);
    // The member picker has the keys as it opens, on its first opening (nothing read yet) as
    // on a later one (the list read before shown at once): a text and Enter typed as the
    // window system delivers them go into its first search text and on to the second.
    QStringList typed;
    const auto typeIntoPicker = [&](TForm_buzai_K& picker) {
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(picker.Edit8));
        picker.Edit8->clear();
        QTest::keyClicks(nullptr, QStringLiteral("suna"));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
        typed << picker.Edit8->text() << QApplication::focusWidget()->objectName();
        picker.reject();
    };
    WhenModal<TForm_buzai_K>(typeIntoPicker);
    Press(grid, Qt::Key_Return);
    QCOMPARE(imports.count(), 1);
    WhenModal<TForm_buzai_K>(typeIntoPicker);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                       grid->visualRect(grid->currentIndex()).center());
    QCOMPARE(imports.count(), 2);
    QCOMPARE(typed, (QStringList{"suna", "Edit1", "suna", "Edit1"}));
    QVERIFY(e.run->errors.isEmpty());
}

void TestEditing::pickedCostCategoryStaysAfterEscape() {
    Editing e;
    ui::DataGrid* grid = e.form().DBGrid9;
    grid->setFocus();
    e.details().moveTo(2);
    grid->setSelectedIndex(1);
    WhenModal<TForm_kamoku>([](TForm_kamoku& picker) {
        picker.FDQ_1.moveTo(3);
        QTest::keyClick(picker.DBGrid1, Qt::Key_Return);
    });
    Press(grid, Qt::Key_Return);
    QCOMPARE(PickedKamokuCode, 301);
    QCOMPARE(e.details().field("KAMOKU").asInteger(), 301);
    Press(grid, Qt::Key_Escape);
    QCOMPARE(e.details().field("KAMOKU").asInteger(), 301);
    QCOMPARE(e.stored("select KAMOKU from MAS_03 where CNT = 2"), QStringList{"301"});
}

void TestEditing::valuesReachTheTableOnColumnChange() {
    Editing e;
    ui::DataGrid* grid = e.form().DBGrid9;
    grid->setFocus();
    e.details().moveTo(3);
    grid->setSelectedIndex(4);
    grid->edit(grid->currentIndex());
    QTest::keyClicks(QApplication::focusWidget(), "2.5");
    // Leaving the column by the mouse or a key saves the row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    QCOMPARE(e.stored("select TAN_SUU from MAS_03 where CNT = 3"), QStringList{"2.5"});
    QVERIFY(!e.details().hasPendingUpdates());
}

void TestEditing::textInNumberColumnIsRefused() {
    Editing e;
    ui::DataGrid* grid = e.form().DBGrid9;
    grid->setFocus();
    e.details().moveTo(2);
    grid->setSelectedIndex(4);
    TypeAndEnter(grid, "abc");
    QCOMPARE(e.run->errors.size(), 1);
    QVERIFY2(e.run->errors[0].contains("数値ではありません"), qPrintable(e.run->errors[0]));
    QCOMPARE(e.details().field("TAN_SUU").asFloat(), 2.0);
    QCOMPARE(e.details().recordCount(), 5);
    QCOMPARE(e.stored("select NAME_01, TAN_SUU from MAS_03 where CNT = 2"), QStringList{"明細2|2"});
}

void TestEditing::costCategoryBeyondSmallIntIsRefused() {
    Editing e;
    ui::DataGrid* grid = e.form().DBGrid9;
    grid->setFocus();
    e.details().moveTo(2);
    const struct {
        const char* typed;
        int kept;
        bool refused;
    } cases[] = {{"99999", 101, true},
                 {"-32769", 101, true},
                 {"32767", 32767, false},
                 {"-32768", -32768, false},
                 {"32768", -32768, true}};
    for (const auto& c : cases) {
        e.run->errors.clear();
        grid->setSelectedIndex(1);
        // Enter on 科目 opens the picker; typing is confirmed by leaving the column.
        grid->edit(grid->currentIndex());
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && grid->viewport()->isAncestorOf(editor));
        QTest::keyClicks(editor, c.typed);
        QTest::keyClick(editor, Qt::Key_Tab);
        QCoreApplication::processEvents();
        QCOMPARE(e.run->errors.size(), c.refused ? 1 : 0);
        if (c.refused)
            QVERIFY2(e.run->errors[0].contains("科目") && e.run->errors[0].contains("-32768") &&
                         e.run->errors[0].contains("32767"),
                     qPrintable(e.run->errors[0]));
        QCOMPARE(e.details().field("KAMOKU").asInteger(), c.kept);
        QCOMPARE(e.stored("select KAMOKU from MAS_03 where CNT = 2"),
                 QStringList{QString::number(c.kept)});
    }
}

void TestEditing::ctrlDeleteWhileTypingAsksToDeleteRow() {
    Editing e;
    ui::DataGrid* grid = e.form().DBGrid9;
    grid->setFocus();
    e.details().moveTo(2);
    grid->setSelectedIndex(2);
    QWidget* editor = TypeIntoOpenCell(grid, "X");
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Home);

    // No: the row stays, and so does the value being typed.
    e.run->answerQuestionsYes = false;
    QTest::keyClick(editor, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(e.run->questions, QStringList{"レコードを削除しますか?"});
    QCOMPARE(e.details().recordCount(), 5);
    QVERIFY(grid->isEditing());

    // Yes: the row goes, the value being typed with it.
    e.run->answerQuestionsYes = true;
    QTest::keyClick(editor, Qt::Key_Delete, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QCOMPARE(e.run->questions.size(), 2);
    QCOMPARE(e.stored("select CNT, NAME_01 from MAS_03 order by CNT"),
             (QStringList{"1|明細1", "2|明細3", "3|明細4", "4|明細5"}));
    QVERIFY(e.run->errors.isEmpty());
}

void TestEditing::insertOpensBlankDetailRow() {
    Editing e;
    ui::DataGrid* grid = e.form().DBGrid9;
    grid->setFocus();
    e.details().moveTo(3);
    Press(grid, Qt::Key_Insert);
    QCOMPARE(e.stored("select CNT, coalesce(NAME_01, '-') from MAS_03 order by CNT"),
             (QStringList{"1|明細1", "2|明細2", "3|-", "4|明細3", "5|明細4", "6|明細5"}));
    QCOMPARE(e.details().recNo(), 3);
    QVERIFY(e.details().field("NAME_01").isNull());

    // On the first row the blank row becomes row 1.
    e.details().first();
    Press(grid, Qt::Key_Insert);
    QCOMPARE(e.stored("select coalesce(NAME_01, '-') from MAS_03 where CNT <= 2 order by CNT"),
             (QStringList{"-", "明細1"}));
    QCOMPARE(e.details().recNo(), 1);
}

// Insert while a value is being typed: the value stays with its row, which moves down.
void TestEditing::insertKeepsTheValueBeingTyped() {
    Editing e;
    ui::DataGrid* grid = e.form().DBGrid9;
    grid->setFocus();
    e.details().moveTo(3);
    grid->setSelectedIndex(2);
    QWidget* editor = TypeIntoOpenCell(grid, "X");
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Insert);
    QCoreApplication::processEvents();
    const QStringList rows =
        e.stored("select CNT, coalesce(NAME_01, '-') from MAS_03 order by CNT");
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows[2], QStringLiteral("3|-"));
    QVERIFY2(rows[3].startsWith("4|") && rows[3].contains("X"), qPrintable(rows.join(' ')));
    QVERIFY(e.run->errors.isEmpty());
}

void TestEditing::insertGivesSummaryNextNumber() {
    Editing e;
    e.run->showPage(1);
    ui::DataGrid* grid = e.form().DBGrid8;
    grid->setFocus();
    e.run->dm.FDQ_2.moveTo(2);
    Press(grid, Qt::Key_Insert);
    QCOMPARE(e.stored("select CNT, BANGOU, coalesce(NAME_01, '-') from MAS_02 order by CNT"),
             (QStringList{"1|1|根切り", "2|8|-", "3|2|埋戻し", "4|7|床付け"}));
    QCOMPARE(e.run->dm.FDQ_2.recNo(), 2);
}

int main(int argc, char** argv) {
    Application app(argc, argv);
    TestEditing test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_editing.moc"
