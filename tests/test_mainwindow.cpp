#include "app/Application.h"
#include "dialogs/TMASSAGE_FORM.h"
#include "support/Modal.h"
#include "support/ProgramRun.h"
#include "ui/DataControls.h"
#include "ui/DataGrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace testsupport;

namespace {

void FillSuite(const TestWorkspace& ws) {
    MakeEmptySuite(ws.sharedDatabase());
    RunSql(ws.sharedDatabase(),
           {"insert into MAS_BUI (CNT, BUI, NAME_01) values (1, 10, '土工事')",
            "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01) values (1, 10, 1, '根切り')",
            "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, TAN_SUU) "
            "values (1, 10, 1, 101, '砕石', 1)"});
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void functionKeysPressVisibleRow();
    void functionKeysNeverReachTheGrid();
    void tabKeysSwitchTabsFromAnywhere();
    void speedButtonsNeverTakeTheFocus();
    void closeAsksFirst();
    void ctrlWheelZoomsEveryWindow();
};

void TestMainWindow::functionKeysPressVisibleRow() {
    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    TForm1& form = *run.form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QSignalSpy sb03(form.SB[2], &QToolButton::clicked);
    QSignalSpy sb04(form.SB[3], &QToolButton::clicked);
    QSignalSpy sbs04(form.SBS[3], &QToolButton::clicked);

    QTest::keyClick(form.E_CNT1, Qt::Key_F3);
    QCOMPARE(sb03.count(), 1);
    // Ctrl is not looked at.
    QTest::keyClick(form.E_CNT1, Qt::Key_F3, Qt::ControlModifier);
    QCOMPARE(sb03.count(), 2);

    QTest::keyClick(form.E_CNT1, Qt::Key_F4);
    QCOMPARE(sb04.count(), 1);
    QCOMPARE(sbs04.count(), 0);

    // Shift held: the second row shows and F4 presses its delete button.
    QTest::keyPress(form.E_CNT1, Qt::Key_Shift);
    QVERIFY(form.ToolBar1->isVisible());
    QVERIFY(!form.ToolBar3->isVisible());
    // The delete button asks first; no keeps everything.
    QString question;
    WhenModal<TMASSAGE_FORM>([&](TMASSAGE_FORM& dialog) {
        question = dialog.LABEL->text();
        dialog.BitBtn2->click();
    });
    QTest::keyPress(form.E_CNT1, Qt::Key_F4, Qt::ShiftModifier);
    QCOMPARE(sbs04.count(), 1);
    QVERIFY2(question.contains(QStringLiteral("指定の区分マスターを削除しますか？")),
             qPrintable(question));
    QCOMPARE(sb04.count(), 1);
    // Any key-up brings the first row back.
    QTest::keyRelease(form.E_CNT1, Qt::Key_F4, Qt::ShiftModifier);
    QTest::keyRelease(form.E_CNT1, Qt::Key_Shift);
    QVERIFY(form.ToolBar3->isVisible());
    QTest::keyClick(form.E_CNT1, Qt::Key_F4);
    QCOMPARE(sb04.count(), 2);
    QCOMPARE(sbs04.count(), 1);
    // The F-keys typed nothing into the edit.
    QCOMPARE(form.E_CNT1->text(), QString());

    // SBS_06 and SBS_09 switch back to the first row.
    for (QToolButton* back : {form.SBS[5], form.SBS[8]}) {
        form.ToolBar3->hide();
        form.ToolBar1->show();
        back->click();
        QVERIFY(form.ToolBar3->isVisible());
        QVERIFY(!form.ToolBar1->isVisible());
    }
}

void TestMainWindow::functionKeysNeverReachTheGrid() {
    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    TForm1& form = *run.form;
    run.showPage(1);
    run.showPage(2);
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    ui::DataGrid* grid = form.DBGrid9;
    grid->setFocus();
    grid->setSelectedIndex(2);
    // F2 is the grid's own edit key; here it belongs to the window.
    QTest::keyClick(grid, Qt::Key_F2);
    QVERIFY(!grid->isEditing());

    // A value still being typed reaches the row before the button's action runs.
    QString seen;
    QObject::connect(form.SB[2], &QToolButton::clicked, &form,
                     [&] { seen = run.dm.FDQ_3.field("NAME_01").asString(); });
    grid->edit(grid->currentIndex());
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(editor && grid->viewport()->isAncestorOf(editor));
    QTest::keyClicks(editor, "X");
    WhenModal<TMASSAGE_FORM>([](TMASSAGE_FORM& dialog) { dialog.BitBtn2->click(); });
    QTest::keyClick(editor, Qt::Key_F3);
    QCOMPARE(seen, QString("X"));
}

void TestMainWindow::tabKeysSwitchTabsFromAnywhere() {
    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    TForm1& form = *run.form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTabWidget* tabs = form.PageControl1;
    auto press = [](QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(target, key, modifiers);
        QCoreApplication::processEvents();
    };

    // From the category grid, which would move its own cursor with these keys.
    form.DBGrid1->setFocus();
    press(form.DBGrid1, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(run.dm.FDQ_2.recordCount(), 1);

    // From an open cell editor: the value typed stays with its row, the details load.
    ui::DataGrid* summaries = form.DBGrid8;
    summaries->setFocus();
    summaries->setCurrentIndex(summaries->model()->index(0, 2));
    summaries->edit(summaries->currentIndex());
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(editor && summaries->viewport()->isAncestorOf(editor));
    QTest::keyClicks(editor, "X");
    press(editor, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), 2);
    QCOMPARE(run.dm.FDQ_2.field("NAME_02").asString(), QString("X"));
    QCOMPARE(run.dm.FDQ_3.recordCount(), 1);
    QCOMPARE(form.SB[7]->text(), QStringLiteral("歩掛取込"));

    // Ctrl+Tab onwards past the last working tab wraps to the first; the hidden pages are
    // passed over. Back with Ctrl+Shift+Tab and Ctrl+PageUp.
    form.DBGrid9->setFocus();
    press(form.DBGrid9, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), 3);
    QCOMPARE(form.SB[7]->text(), QString());
    press(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), 0);
    press(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(tabs->currentIndex(), 3);
    press(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), 2);
    QCOMPARE(run.dm.FDQ_3.recordCount(), 1);
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
}

void TestMainWindow::speedButtonsNeverTakeTheFocus() {
    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    TForm1& form = *run.form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Each tab with a text box to start from; Tab walks the whole focus chain from there.
    const std::pair<int, QWidget*> starts[] = {
        {0, form.E_CNT1}, {1, form.DBGrid8}, {2, form.DBGrid9}, {3, form.Edit5}};
    for (const auto& [page, start] : starts) {
        run.showPage(page);
        start->setFocus();
        QCOMPARE(QApplication::focusWidget(), start);
        QSet<QWidget*> reached;
        for (int i = 0; i < 40; ++i) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            reached.insert(focused);
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        for (QWidget* w : std::as_const(reached))
            QVERIFY2(
                !qobject_cast<QAbstractButton*>(w) || qobject_cast<QRadioButton*>(w),
                qPrintable(
                    QStringLiteral("tab %1: %2 took the focus").arg(page).arg(w->objectName())));
    }

    // A click leaves the focus where it was and still acts.
    run.showPage(3);
    form.Edit5->setFocus();
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
    QVERIFY(run.dm.FDQ_0.isActive());
    QCOMPARE(QApplication::focusWidget(), form.Edit5);
    run.showPage(1);
    form.DBGrid8->setFocus();
    QTest::mouseClick(form.DBNavigator1->findChildren<QAbstractButton*>().constLast(),
                      Qt::LeftButton);
    QTest::mouseClick(form.SB[8], Qt::LeftButton); // SB09, a button without an action
    QCOMPARE(QApplication::focusWidget(), form.DBGrid8);
}

void TestMainWindow::closeAsksFirst() {
    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    TForm1& form = *run.form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    QString question;
    WhenModal<TMASSAGE_FORM>([&](TMASSAGE_FORM& dialog) {
        question = dialog.LABEL->text();
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    QTest::keyClick(form.E_CNT1, Qt::Key_F12);
    QCOMPARE(question, QStringLiteral("終了しますか？"));
    QVERIFY(form.isVisible());
    QCOMPARE(form.LoadsBlocked, 0);

    WhenModal<TMASSAGE_FORM>([](TMASSAGE_FORM& dialog) { dialog.BitBtn2->click(); });
    form.close();
    QVERIFY(form.isVisible());

    WhenModal<TMASSAGE_FORM>([](TMASSAGE_FORM& dialog) { dialog.BitBtn1->click(); });
    form.SB[11]->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(form.LoadsBlocked, 1);
    // Blocked loads do nothing any more.
    form.Button2->click();
    QVERIFY(run.errors.isEmpty());
}

void TestMainWindow::ctrlWheelZoomsEveryWindow() {
    TestWorkspace ws;
    FillSuite(ws);
    ProgramRun run(ws);
    TForm1& form = *run.form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QSize before = form.size();
    const QSize dialogBefore = form.MASSAGE_FORM->size();
    const QPoint at(form.width() / 2, 5);

    QWheelEvent plain(at, form.mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&form, &plain);
    QCOMPARE(form.size(), before);

    QWheelEvent up(at, form.mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::ControlModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&form, &up);
    QVERIFY(up.isAccepted());
    QTRY_COMPARE(form.width(), before.width() * 110 / 100);
    QCOMPARE(form.MASSAGE_FORM->width(), dialogBefore.width() * 110 / 100);
}

int main(int argc, char** argv) {
    Application app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_mainwindow.moc"
