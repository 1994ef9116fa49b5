// The composite copy: the picker's search, keys and linked detail list, the rows F8 appends to
// the detail list, and a copy registered through the real window.
#include "app/Application.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "dialogs/SharedVariables.h"
#include "dialogs/TMASSAGE_FORM.h"
#include "import/CompositeCopy.h"
#include "import/TForm_set_buzai.h"
#include "support/Modal.h"
#include "support/ProgramRun.h"
#include "ui/DataGrid.h"
#include "ui/PagedQueryModel.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

using namespace testsupport;

namespace {

// Summaries (BUI, BANGOU, name, remark). 20/3 has three details stored out of their order,
// 20/4 none; 10/4 has neither name nor remark and is never listed.
QStringList SuiteRows() {
    QStringList rows = {
        "insert into MAS_BUI (CNT, BUI, NAME_01) values (1, 10, '鉄骨工事')",
        "insert into MAS_BUI (CNT, BUI, NAME_01) values (2, 20, 'コンクリート工事')"};
    const QString summary = QStringLiteral("insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, "
                                           "NAME_02, TAN, KIN_01, KIN_02) values (%1)");
    for (const QString& values : {
             QStringLiteral("1, 10, 1, 'ﾎﾞﾙﾄ締付', null, '箇所', 100, 120"),
             QStringLiteral("2, 10, 2, 'ABC工法', '外壁', 'm2', 2000, 2500"),
             QStringLiteral("3, 10, 3, null, 'ｹｰｿﾝ据付', '基', null, null"),
             QStringLiteral("4, 10, 4, null, null, '式', 1, 1"),
             QStringLiteral("5, 10, 5, 'ＡＢＣ改修', null, 'm2', 1500, 1800"),
             QStringLiteral("6, 10, 6, '目地_白', '添加率25%', 'm', 10, 12"),
             QStringLiteral("7, 10, 7, '目地灰白', 'O''Brien式', 'm', 10, 12"),
             QStringLiteral("1, 20, 3, 'ポンプ打設', '圧送', 'm3', 15900, 19000"),
             QStringLiteral("2, 20, 4, '型枠', null, 'm2', null, null"),
         })
        rows << summary.arg(values);
    const QString detail = QStringLiteral(
        "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, NAME_02, TAN_SUU, TAN, "
        "KIN_01, KIN_02, KIN_03, KIN_04) values (%1)");
    for (const QString& values : {
             QStringLiteral("2, 20, 3, 201, 'B 圧送工', '夜間', 0.1, '人', 18000, 21000, 1800, "
                            "2100"),
             QStringLiteral("1, 20, 3, 101, 'A 生コン', null, 1.05, 'm3', 15000, 18000, null, "
                            "18900"),
             QStringLiteral("3, 20, 3, null, 'C 雑材', '損料', null, null, null, 500, null, "
                            "null"),
             QStringLiteral("1, 10, 1, 101, 'ボルト', 'M16', 1, '本', 100, 120, 100, 120"),
             QStringLiteral("1, 10, 2, 101, 'X 下地', null, 1, 'm2', 2000, 2500, 2000, 2500"),
         })
        rows << detail.arg(values);
    return rows;
}

void FillSuite(const TestWorkspace& ws, const QString& characterSet = QStringLiteral("UTF8")) {
    MakeEmptySuite(ws.sharedDatabase(), characterSet);
    RunSql(ws.sharedDatabase(), SuiteRows());
}

const QString kDetailColumns = QStringLiteral(
    "CNT, BUI, BANGOU, KAMOKU, NAME_01, NAME_02, TAN_SUU, TAN, KIN_01, KIN_02, KIN_03, KIN_04");

// The detail list in CNT order, "-" for a row without a name.
QStringList DetailNames(const TestWorkspace& ws) {
    return QueryRows(ws.localDatabase(), "select coalesce(NAME_01, '-') from MAS_03 order by CNT");
}

// Puts named rows into the local detail list and opens FDQ_3 on row p.
void SetDetails(ProgramRun& run, const TestWorkspace& ws, const QStringList& names, int p) {
    QStringList inserts;
    for (int i = 0; i < names.size(); ++i)
        inserts << QStringLiteral("insert into MAS_03 (CNT, BUI, BANGOU, KAMOKU, NAME_01, "
                                  "TAN_SUU, TAN) values (%1, 10, 9, 101, '%2', 1.5, 'm')")
                       .arg(i + 1)
                       .arg(names[i]);
    if (!inserts.isEmpty())
        RunSql(ws.localDatabase(), inserts);
    run.dm.FDQ_3.close();
    run.dm.FDQ_3.open();
    run.dm.FDQ_3.moveTo(p);
}

// Every stored value of every row of a dataset, as text ("null" for null).
QStringList ListValues(const db::Dataset& list) {
    QStringList rows;
    for (int r = 0; r < list.recordCount(); ++r) {
        QStringList values;
        for (int f = 0; f < list.fieldCount(); ++f)
            if (!list.isCalcField(f))
                values << (list.value(r, f).isNull() ? "null" : list.value(r, f).toString());
        rows << values.join('|');
    }
    return rows;
}

// The listed composites, each by its name or else "/" and its remark, sorted: the search asks
// for no order.
QStringList Listed(const TForm_set_buzai& picker) {
    QStringList names;
    for (int r = 0; r < picker.FDQ_1.rowCount(); ++r) {
        const QString name = picker.FDQ_1.field(r, "NAME_01").asString();
        names << (name.isEmpty() ? "/" + picker.FDQ_1.field(r, "NAME_02").asString() : name);
    }
    names.sort();
    return names;
}

int RowOf(const TForm_set_buzai& picker, int bui, int bangou) {
    for (int r = 0; r < picker.FDQ_1.rowCount(); ++r)
        if (picker.FDQ_1.field(r, "BUI").asInteger() == bui &&
            picker.FDQ_1.field(r, "BANGOU").asInteger() == bangou)
            return r;
    return -1;
}

QStringList LowerNames(const TForm_set_buzai& picker) {
    QStringList names;
    const QAbstractItemModel* model = picker.DBGrid2->model();
    for (int r = 0; r < model->rowCount(); ++r)
        names << model->index(r, 0).data().toString();
    return names;
}

void TypeText(QWidget* widget, const QString& text) {
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Whether pressing opens the composite picker; an opened picker is cancelled at once.
bool OpensPicker(const std::function<void()>& press) {
    bool opened = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&opened] {
        if (auto* picker = qobject_cast<TForm_set_buzai*>(QApplication::activeModalWidget())) {
            opened = true;
            picker->done(2);
        }
    });
    poll.start();
    press();
    return opened;
}

struct Started {
    TestWorkspace ws;
    std::unique_ptr<ProgramRun> run;

    explicit Started(const QString& characterSet = QStringLiteral("UTF8")) {
        FillSuite(ws, characterSet);
        run = std::make_unique<ProgramRun>(ws);
    }
    TForm_set_buzai& picker() { return *run->form->Form_set_buzai; }
    void showPicker() {
        picker().show();
        QVERIFY(QTest::qWaitForWindowActive(&picker()));
        QCoreApplication::processEvents();
    }
};

void ClickTab(TForm1& form, int index) {
    QTabBar* bar = form.PageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QCoreApplication::processEvents();
}

void ClickRow(ui::DataGrid* grid, int row, int column) {
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

} // namespace

class TestComposite : public QObject {
    Q_OBJECT

private slots:
    void copyAppendsRows_data();
    void copyAppendsRows();
    void copyCopiesEveryColumn();
    void copyOfSummaryBeingEdited();
    void cancelAndEmptyPickChangeNothing();
    void failedCopyLeavesListAsItWas();
    void f8OnlyOnDetailTab();
    void search_data();
    void search();
    void searchOnAShiftJisDatabase_data();
    void searchOnAShiftJisDatabase();
    void keysAndReopening();
    void lowerGridFollowsHighlight();
    void copyThroughWindowAndRegister();
};

void TestComposite::copyAppendsRows_data() {
    QTest::addColumn<QStringList>("details");
    QTest::addColumn<int>("bangou");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("after rows 1-4, in the composite's order")
        << QStringList{"d1", "d2", "d3", "d4"} << 3
        << QStringList{"d1", "d2", "d3", "d4", "A 生コン", "B 圧送工", "C 雑材"};
    QTest::newRow("empty list: rows 1..k")
        << QStringList{} << 3 << QStringList{"A 生コン", "B 圧送工", "C 雑材"};
    QTest::newRow("composite without details adds nothing")
        << QStringList{"d1", "d2"} << 4 << QStringList{"d1", "d2"};
}

void TestComposite::copyAppendsRows() {
    QFETCH(QStringList, details);
    QFETCH(int, bangou);
    QFETCH(QStringList, expected);
    Started s;
    QVERIFY2(s.run->completed, qPrintable(s.run->errors.join('\n')));
    SetDetails(*s.run, s.ws, details, details.isEmpty() ? 1 : 2);

    AppendComposite(s.run->dm, 20, bangou);

    QCOMPARE(DetailNames(s.ws), expected);
    QCOMPARE(QueryRows(s.ws.localDatabase(), "select min(CNT), max(CNT), count(distinct CNT) "
                                             "from MAS_03"),
             QStringList{QStringLiteral("1|%1|%1").arg(expected.size())});
    db::Dataset& list = s.run->dm.FDQ_3;
    QVERIFY(list.isActive());
    QCOMPARE(list.recordCount(), expected.size());
    QCOMPARE(list.recNo(), expected.isEmpty() ? 0 : 1);
    QVERIFY(!s.run->dm.FDConnection_L.inTransaction());
    // The list holds what the table holds, as a fresh read gives it.
    const auto shown = ListValues(list);
    list.close();
    list.open();
    QCOMPARE(ListValues(list), shown);
}

void TestComposite::copyCopiesEveryColumn() {
    Started s;
    SetDetails(*s.run, s.ws, {"d1"}, 1);
    AppendComposite(s.run->dm, 20, 3);
    // The composite's numbers stay with the copies; nulls stay null.
    QCOMPARE(QueryRows(s.ws.localDatabase(),
                       "select " + kDetailColumns + " from MAS_03 where CNT > 1 order by CNT"),
             (QStringList{"2|20|3|101|A 生コン|null|1.05|m3|15000|18000|null|18900",
                          "3|20|3|201|B 圧送工|夜間|0.1|人|18000|21000|1800|2100",
                          "4|20|3|null|C 雑材|損料|null|null|null|500|null|null"}));
    // A copy edited in the list is saved like any row (rows are found by all their values).
    db::Dataset& list = s.run->dm.FDQ_3;
    list.moveTo(4);
    list.edit();
    list.setText("TAN_SUU", "2");
    list.post();
    QCOMPARE(list.applyUpdates(), 0);
    QCOMPARE(QueryRows(s.ws.localDatabase(), "select TAN_SUU from MAS_03 where CNT = 4"),
             QStringList{"2"});
}

void TestComposite::copyOfSummaryBeingEdited() {
    Started s;
    // ポンプ打設 (20/3) loaded for editing, then copied into itself.
    s.run->dm.FDQ_1.moveTo(2);
    s.run->showPage(1);
    s.run->dm.FDQ_2.moveTo(1);
    s.run->showPage(2);
    const QStringList loaded = DetailNames(s.ws);
    QCOMPARE(loaded.size(), 3);
    AppendComposite(s.run->dm, 20, 3);
    QCOMPARE(DetailNames(s.ws), loaded + QStringList({"A 生コン", "B 圧送工", "C 雑材"}));
    QVERIFY2(s.run->errors.isEmpty(), qPrintable(s.run->errors.join('\n')));
}

void TestComposite::cancelAndEmptyPickChangeNothing() {
    Started s;
    SetDetails(*s.run, s.ws, {"d1", "d2", "d3"}, 2);
    const QStringList before = QueryRows(s.ws.localDatabase(), "select * from MAS_03 order by CNT");
    PickedCompositeBui = 7;
    PickedCompositeBangou = 8;
    QSignalSpy states(&s.run->dm.FDQ_3, &db::Dataset::stateChanged);
    QSignalSpy resets(&s.run->dm.FDQ_3, &db::Dataset::reset);

    WhenModal<TForm_set_buzai>([](TForm_set_buzai& picker) { picker.BitBtn2->click(); });
    CopyComposite(s.run->dm, s.picker());
    QCOMPARE(s.picker().result(), 2);
    WhenModal<TForm_set_buzai>(
        [](TForm_set_buzai& picker) { QTest::keyClick(picker.Edit1, Qt::Key_Escape); });
    CopyComposite(s.run->dm, s.picker());
    QCOMPARE(s.picker().result(), 2);
    // Cancelled: the pick is as it was.
    QCOMPARE(PickedCompositeBui, 7);
    QCOMPARE(PickedCompositeBangou, 8);

    // OK on a search that finds nothing picks 0 and 0.
    WhenModal<TForm_set_buzai>([](TForm_set_buzai& picker) {
        TypeText(picker.Edit1, QStringLiteral("該当なし"));
        QCOMPARE(picker.FDQ_1.rowCount(), 0);
        picker.BitBtn1->click();
    });
    CopyComposite(s.run->dm, s.picker());
    QCOMPARE(s.picker().result(), 1);
    QCOMPARE(PickedCompositeBui, 0);
    QCOMPARE(PickedCompositeBangou, 0);

    QCOMPARE(QueryRows(s.ws.localDatabase(), "select * from MAS_03 order by CNT"), before);
    QCOMPARE(states.count(), 0);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(s.run->dm.FDQ_3.recNo(), 2);
    s.picker().Edit1->clear();
}

void TestComposite::failedCopyLeavesListAsItWas() {
    Started s;
    SetDetails(*s.run, s.ws, {"d1", "d2", "d3"}, 2);
    {
        // A fault at the second of the three copies.
        db::Statement st(s.run->dm.FDConnection_L);
        st.add("create exception HRN_FAULT 'injected fault'");
        st.execute();
        st.clear();
        st.add("create trigger HRN_FAULT_AT for MAS_03 before insert as begin\n"
               "if (new.CNT = 5) then exception HRN_FAULT; end");
        st.execute();
    }
    const QStringList before = QueryRows(s.ws.localDatabase(), "select * from MAS_03 order by CNT");
    try {
        AppendComposite(s.run->dm, 20, 3);
        QFAIL("the injected fault did not reach the caller");
    } catch (const db::Error& e) {
        QVERIFY2(e.text().contains("injected fault"), qPrintable(e.text()));
    }
    QCOMPARE(QueryRows(s.ws.localDatabase(), "select * from MAS_03 order by CNT"), before);
    QVERIFY(s.run->dm.FDQ_3.isActive());
    QCOMPARE(s.run->dm.FDQ_3.recordCount(), 3);
    QCOMPARE(s.run->dm.FDQ_3.recNo(), 2);
    QVERIFY(!s.run->dm.FDConnection_L.inTransaction());
}

void TestComposite::f8OnlyOnDetailTab() {
    Started s;
    TForm1& form = *s.run->form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    for (int page : {0, 1, 3}) {
        s.run->showPage(page);
        QVERIFY2(!OpensPicker([&] { QTest::keyClick(&form, Qt::Key_F8); }),
                 qPrintable(QStringLiteral("page %1").arg(page)));
        QVERIFY(!OpensPicker([&] { form.SB[7]->click(); }));
    }
    s.run->showPage(2);
    QVERIFY(OpensPicker([&] { QTest::keyClick(form.DBGrid9, Qt::Key_F8); }));
    QVERIFY2(s.run->errors.isEmpty(), qPrintable(s.run->errors.join('\n')));
}

void TestComposite::search_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no text: all with a name or remark")
        << ""
        << "" << QStringList{"/ｹｰｿﾝ据付", "ABC工法", "ﾎﾞﾙﾄ締付", "ポンプ打設",
                             "型枠",      "目地_白", "目地灰白", "ＡＢＣ改修"};
    QTest::newRow("hiragana finds half-width katakana") << "ぼると"
                                                        << "" << QStringList{"ﾎﾞﾙﾄ締付"};
    QTest::newRow("hiragana finds full-width katakana") << "ぽんぷ"
                                                        << "" << QStringList{"ポンプ打設"};
    QTest::newRow("lower case finds upper, either width")
        << "abc"
        << "" << QStringList{"ABC工法", "ＡＢＣ改修"};
    QTest::newRow("full-width lower case too") << "ａｂｃ"
                                               << "" << QStringList{"ABC工法", "ＡＢＣ改修"};
    QTest::newRow("remark of a composite without name") << "ケーソン"
                                                        << "" << QStringList{"/ｹｰｿﾝ据付"};
    QTest::newRow("both boxes must pass") << "abc"
                                          << "改修" << QStringList{"ＡＢＣ改修"};
    QTest::newRow("second box alone") << ""
                                      << "外壁" << QStringList{"ABC工法"};
    QTest::newRow("underscore matches any one character")
        << "目地_白"
        << "" << QStringList{"目地_白", "目地灰白"};
    QTest::newRow("percent matches any run") << "添加%25"
                                             << "" << QStringList{"目地_白"};
    QTest::newRow("quote is plain text") << "O'Brien"
                                         << "" << QStringList{"目地灰白"};
    QTest::newRow("statement text is plain text") << "%') or (1=1"
                                                  << "' or ''='" << QStringList{};
    // Texts of any length are kept whole and searched, as in the member picker.
    QTest::newRow("text longer than any name finds nothing")
        << QString(150, QChar(u'ガ')) << "" << QStringList{};
    QTest::newRow("long text with wildcards searches")
        << QStringLiteral("目地") + QString(150, QChar(u'%')) << ""
        << QStringList{"目地_白", "目地灰白"};
    QTest::newRow("wildcards beyond the engine's longest text still match")
        << QString(9000, QChar(u'%')) << ""
        << QStringList{"/ｹｰｿﾝ据付", "ABC工法", "ﾎﾞﾙﾄ締付", "ポンプ打設",
                       "型枠",      "目地_白", "目地灰白", "ＡＢＣ改修"};
    QTest::newRow("more characters than the engine's longest text find nothing")
        << "" << QString(9000, QChar(u'_')) << QStringList{};
}

void TestComposite::search() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, expected);
    expected.sort();
    Started s;
    TForm_set_buzai& picker = s.picker();
    picker.Edit1->setText(first);
    picker.Edit2->setText(second);
    QCOMPARE(picker.Edit1->text() + picker.Edit2->text(), first + second);
    s.showPicker();
    QAbstractItemModelTester tester(picker.DBGrid1->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(Listed(picker), expected);
    QVERIFY2(s.run->errors.isEmpty(), qPrintable(s.run->errors.join('\n')));

    // Typed one character at a time, each change searching again, the list ends the same
    // (texts beyond a typist's reach are only set whole).
    if (first.size() + second.size() > 200) {
        picker.done(2);
        return;
    }
    picker.Edit1->clear();
    picker.Edit2->clear();
    TypeText(picker.Edit1, first);
    TypeText(picker.Edit2, second);
    QCOMPARE(picker.Edit1->text(), first);
    QCOMPARE(Listed(picker), expected);
    picker.done(2);
}

void TestComposite::searchOnAShiftJisDatabase_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // What a Windows input types finds the JIS form stored; what the database cannot hold
    // finds nothing, without an error.
    QTest::newRow("wave dash as typed") << QStringLiteral("10～20") << QStringList{"継手10〜20"};
    QTest::newRow("wave dash as stored") << QStringLiteral("10〜20") << QStringList{"継手10〜20"};
    QTest::newRow("circled digit") << QStringLiteral("①") << QStringList{};
    QTest::newRow("kana forms still") << QStringLiteral("ぼると") << QStringList{"ﾎﾞﾙﾄ締付"};
}

void TestComposite::searchOnAShiftJisDatabase() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    Started s(QStringLiteral("SJIS_0208"));
    RunSql(s.ws.sharedDatabase(), {"insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, TAN) "
                                   "values (8, 10, 8, '継手10〜20', '箇所')"});
    TForm_set_buzai& picker = s.picker();
    picker.Edit1->setText(text);
    s.showPicker();
    QCOMPARE(Listed(picker), expected);
    QVERIFY2(s.run->errors.isEmpty(), qPrintable(s.run->errors.join('\n')));
    picker.done(2);
}

void TestComposite::keysAndReopening() {
    Started s;
    TForm_set_buzai& picker = s.picker();
    s.showPicker();
    QCOMPARE(picker.focusWidget(), picker.Edit1);

    // An opening parenthesis is typed; Enter and the down arrow move on.
    TypeText(picker.Edit1, QStringLiteral("(ぽ"));
    QCOMPARE(picker.Edit1->text(), QStringLiteral("(ぽ"));
    QCOMPARE(picker.FDQ_1.rowCount(), 0);
    picker.Edit1->setText(QStringLiteral("ぽんぷ"));
    QTest::keyClick(picker.Edit1, Qt::Key_Return);
    QCOMPARE(picker.focusWidget(), picker.Edit2);
    QCOMPARE(picker.Edit1->text(), QStringLiteral("ぽんぷ"));
    QTest::keyClick(picker.Edit2, Qt::Key_Return);
    QCOMPARE(picker.focusWidget(), picker.DBGrid1);
    picker.Edit1->setFocus();
    QTest::keyClick(picker.Edit1, Qt::Key_Down);
    QCOMPARE(picker.focusWidget(), picker.Edit2);
    QTest::keyClick(picker.Edit2, Qt::Key_Down);
    QCOMPARE(picker.focusWidget(), picker.DBGrid1);

    // Enter in the list takes the highlighted composite.
    QTest::keyClick(picker.DBGrid1, Qt::Key_Return);
    QCOMPARE(picker.result(), 1);
    QVERIFY(!picker.isVisible());
    QCOMPARE(PickedCompositeBui, 20);
    QCOMPARE(PickedCompositeBangou, 3);

    // The texts stay; the next opening searches again and sees a new composite.
    RunSql(s.ws.sharedDatabase(), {"insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01) values "
                                   "(3, 20, 5, 'ﾎﾟﾝﾌﾟ圧送')"});
    s.showPicker();
    QCOMPARE(picker.Edit1->text(), QStringLiteral("ぽんぷ"));
    QCOMPARE(Listed(picker), (QStringList{"ポンプ打設", "ﾎﾟﾝﾌﾟ圧送"}));
    const int added = RowOf(picker, 20, 5);
    QVERIFY(added >= 0);
    picker.DBGrid1->setCurrentRow(added);
    // Enter in the lower list and the double click take the highlighted composite too.
    QTest::keyClick(picker.DBGrid2, Qt::Key_Return);
    QCOMPARE(picker.result(), 1);
    QCOMPARE(PickedCompositeBangou, 5);

    // The double click takes the row clicked.
    s.showPicker();
    picker.DBGrid1->setCurrentRow(1);
    const int clicked = picker.FDQ_1.field(0, "BANGOU").asInteger();
    const QRect cell = picker.DBGrid1->visualRect(picker.DBGrid1->model()->index(0, 0));
    QTest::mouseDClick(picker.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(picker.result(), 1);
    QCOMPARE(PickedCompositeBangou, clicked);

    // Escape cancels and keeps the pick.
    s.showPicker();
    QTest::keyClick(picker.Edit1, Qt::Key_Escape);
    QCOMPARE(picker.result(), 2);
    QVERIFY(!picker.isVisible());
    QVERIFY2(s.run->errors.isEmpty(), qPrintable(s.run->errors.join('\n')));
}

void TestComposite::lowerGridFollowsHighlight() {
    Started s;
    TForm_set_buzai& picker = s.picker();
    s.showPicker();
    QAbstractItemModelTester tester(picker.DBGrid2->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    const int pump = RowOf(picker, 20, 3);
    const int bolt = RowOf(picker, 10, 1);
    QVERIFY(pump >= 0 && bolt >= 0);
    picker.DBGrid1->setCurrentRow(pump);
    QCoreApplication::processEvents();
    // In the composite's own order, with the display formats of the columns.
    QCOMPARE(LowerNames(picker), (QStringList{"A 生コン", "B 圧送工", "C 雑材"}));
    const QAbstractItemModel* lower = picker.DBGrid2->model();
    QCOMPARE(lower->index(0, 2).data().toString(), QStringLiteral("1.0500"));
    QCOMPARE(lower->index(1, 4).data().toString(), QStringLiteral("21,000"));
    QCOMPARE(lower->headerData(2, Qt::Horizontal).toString(), QStringLiteral("単位数量"));
    picker.DBGrid1->setCurrentRow(bolt);
    QCoreApplication::processEvents();
    QCOMPARE(LowerNames(picker), QStringList{"ボルト"});

    // A held arrow key: the highlight moves row by row, the details load once, for the row
    // the keys stop on.
    picker.DBGrid1->setFocus();
    picker.DBGrid1->setCurrentRow(0);
    QCoreApplication::processEvents();
    QSignalSpy loads(picker.DBGrid2->model(), &QAbstractItemModel::modelReset);
    const int last = picker.FDQ_1.rowCount() - 1;
    for (int i = 0; i < last; ++i)
        QCoreApplication::postEvent(picker.DBGrid1,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    // The keys, then what they left for the next turn of the event loop.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(picker.DBGrid1->currentRow(), last);
    // One load is one close and one open of the lower list.
    QCOMPARE(loads.count(), 2);
    QStringList expected;
    const int bui = picker.FDQ_1.field(last, "BUI").asInteger();
    const int bangou = picker.FDQ_1.field(last, "BANGOU").asInteger();
    for (const QString& name :
         QueryRows(s.ws.sharedDatabase(),
                   QStringLiteral("select NAME_01 from MAS_SIAGE02 where BUI = %1 and BANGOU = "
                                  "%2 order by CNT")
                       .arg(bui)
                       .arg(bangou)))
        expected << name;
    QCOMPARE(LowerNames(picker), expected);
    picker.done(2);
}

void TestComposite::copyThroughWindowAndRegister() {
    Started s;
    ProgramRun& run = *s.run;
    TForm1& form = *run.form;
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Category 鉄骨工事, summary ABC工法 with its one detail row.
    ClickRow(form.DBGrid1, 0, 1);
    ClickTab(form, 1);
    ClickRow(form.DBGrid8, 1, 1);
    ClickTab(form, 2);
    QCOMPARE(run.dm.FDQ_3.recordCount(), 1);

    // A quantity still in the cell editor when F8 is pressed.
    ui::DataGrid* grid = form.DBGrid9;
    ClickRow(grid, 0, 4);
    grid->edit(grid->currentIndex());
    QLineEdit* editor = nullptr;
    for (QLineEdit* candidate : grid->viewport()->findChildren<QLineEdit*>())
        if (candidate->isVisible())
            editor = candidate;
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "3");

    WhenModal<TForm_set_buzai>([](TForm_set_buzai& picker) {
        TypeText(picker.Edit1, QStringLiteral("ぽんぷ"));
        QTest::keyClick(picker.Edit1, Qt::Key_Return);
        QTest::keyClick(picker.Edit2, Qt::Key_Return);
        QCOMPARE(picker.focusWidget(), picker.DBGrid1);
        QCOMPARE(picker.FDQ_1.rowCount(), 1);
        QTest::keyClick(picker.DBGrid1, Qt::Key_Return);
    });
    QTest::keyClick(editor, Qt::Key_F8);
    QCoreApplication::processEvents();
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
    QCOMPARE(run.dm.FDQ_3.recordCount(), 4);
    QCOMPARE(run.dm.FDQ_3.recNo(), 1);

    QString question;
    WhenModal<TMASSAGE_FORM>([&](TMASSAGE_FORM& dialog) {
        question = dialog.LABEL->text();
        dialog.BitBtn1->click();
    });
    QTest::keyClick(grid, Qt::Key_F3);
    QCoreApplication::processEvents();
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
    QVERIFY2(question.startsWith(QStringLiteral("ABC工法")), qPrintable(question));

    // Registered under the summary being edited, the typed quantity included.
    QCOMPARE(QueryRows(s.ws.sharedDatabase(),
                       "select " + kDetailColumns +
                           " from MAS_SIAGE02 where BUI = 10 and BANGOU = 2 order by CNT"),
             (QStringList{"1|10|2|101|X 下地|null|3|m2|2000|2500|6000|7500",
                          "2|10|2|101|A 生コン|null|1.05|m3|15000|18000|15750|18900",
                          "3|10|2|201|B 圧送工|夜間|0.1|人|18000|21000|1800|2100",
                          "4|10|2|null|C 雑材|損料|0|null|null|500|0|0"}));
    QCOMPARE(QueryRows(s.ws.sharedDatabase(),
                       "select KIN_01, KIN_02 from MAS_SIAGE01 where BUI = 10 and BANGOU = 2"),
             QStringList{"23550|28500"});
    // The composite itself is as it was.
    QCOMPARE(QueryRows(s.ws.sharedDatabase(),
                       "select count(*) from MAS_SIAGE02 where BUI = 20 and BANGOU = 3"),
             QStringList{"3"});
}

int main(int argc, char** argv) {
    Application app(argc, argv);
    TestComposite test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_composite.moc"
