#include "app/Application.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "dialogs/TMASSAGE_FORM.h"
#include "import/MemberImport.h"
#include "import/TForm_buzai_K.h"
#include "support/Modal.h"
#include "support/ProgramRun.h"
#include "ui/PagedQueryModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace testsupport;

namespace {

const QString kLongName = QStringLiteral("超長尺部材") + QString(40, QChar(u'Ｘ')); // 45
const QString kLimitName = QStringLiteral("限度") + QString(38, QChar(u'Ｙ'));      // 40
const QString kLimitRemark = QStringLiteral("摘要") + QString(38, QChar(u'Ｚ'));    // 40
const QString kLongUnit = QStringLiteral("ロール（２０ｍ）");                       // 8
const QString kLimitUnit = QStringLiteral("ケース１０本");                          // 6

// The member master. In list order (KU_KAMOKU, BL, BM, BS), with the rows the search leaves
// out marked "-":
//  1 セメント  2 砂  3 目地材_白  4 目地材灰白  5 O'Brien式  6 OBrien式  7 混和剤  8 普通作業員
//  9 特殊作業員  10 運搬費  11 long name  12 long unit  13 name, remark and unit at the limits
//  - 廃番の砂 (end-dated)  - no name and no remark  - 目地材_白 with BS 7 (end-dated)
QStringList MemberRows() {
    const QString insert = QStringLiteral(
        "insert into MAS_BUZAI (M_NO, BL_KUBUN, BM_KUBUN, BS_KUBUN, NAME01, NAME02, TANI, KIN_01, "
        "KIN_02, KIN_06, KU_KAMOKU, E_DATE04) values (%1)");
    QStringList rows;
    for (const QString& values : {
             QStringLiteral("1, 1, 1, 1, 'セメント', '普通ポルトランド', '袋', 800, 1000, 1200, "
                            "101, null"),
             QStringLiteral("2, 1, 2, 1, '砂', '細目', 'm3', 4000, 5000, null, 101, null"),
             QStringLiteral("3, 1, 3, null, '目地材_白', 'タイル用', '袋', 1800, 2300, 3000, 101, "
                            "null"),
             QStringLiteral("4, 1, 4, 1, '目地材灰白', 'セメント系', '袋', 1700, 2200, null, 101, "
                            "null"),
             QStringLiteral("5, 1, 5, 1, 'O''Brien式 単管クランプ', '直交', '個', 210, 260, 340, "
                            "101, null"),
             QStringLiteral("6, 1, 6, 1, 'OBrien式 単管クランプ', '直交', '個', 200, 250, null, "
                            "101, null"),
             QStringLiteral("7, 1, 7, 1, '混和剤 添加率0.25%', '18L缶', '缶', 5400, 6800, null, "
                            "101, null"),
             QStringLiteral("8, 2, 1, 1, '普通作業員', null, '人', 18000, 21000, null, 201, null"),
             QStringLiteral("9, 2, 2, 1, '特殊作業員', '割増25%', '人', 21000, 25000, null, 201, "
                            "null"),
             QStringLiteral("10, 2, 3, 1, '運搬費', null, null, null, 5000, null, 401, null"),
             QStringLiteral("11, 3, 1, 1, '%1', null, 'm', 1, 2, null, 501, null").arg(kLongName),
             QStringLiteral("12, 3, 2, 1, '防水シート', null, '%1', 1, 2, null, 501, null")
                 .arg(kLongUnit),
             QStringLiteral("13, 3, 3, 1, '%1', '%2', '%3', 1, 2, null, 501, null")
                 .arg(kLimitName, kLimitRemark, kLimitUnit),
             QStringLiteral("14, 1, 8, 1, '廃番の砂', null, 'm3', 1, 2, null, 101, '2020-01-01'"),
             QStringLiteral("15, 1, 9, 1, null, null, '個', 1, 1, null, 101, null"),
             QStringLiteral("16, 1, 3, 7, '目地材_白', 'タイル用', '袋', 1, 2, null, 101, "
                            "'2019-03-31'"),
         })
        rows << insert.arg(values);
    return rows;
}

const QStringList kListed = {QStringLiteral("セメント"),
                             QStringLiteral("砂"),
                             QStringLiteral("目地材_白"),
                             QStringLiteral("目地材灰白"),
                             QStringLiteral("O'Brien式 単管クランプ"),
                             QStringLiteral("OBrien式 単管クランプ"),
                             QStringLiteral("混和剤 添加率0.25%"),
                             QStringLiteral("普通作業員"),
                             QStringLiteral("特殊作業員"),
                             QStringLiteral("運搬費"),
                             kLongName,
                             QStringLiteral("防水シート"),
                             kLimitName};

void FillSuite(const TestWorkspace& ws) {
    MakeEmptySuite(ws.sharedDatabase());
    RunSql(ws.sharedDatabase(), MemberRows());
}

QStringList ListedNames(const TForm_buzai_K& picker) {
    QStringList names;
    for (int r = 0; r < picker.FDQuery1.rowCount(); ++r)
        names << picker.FDQuery1.field(r, "NAME01").asString();
    return names;
}

// Clicks the rows at 1-based list positions: the first alone, the others with Ctrl.
void PickRows(TForm_buzai_K& picker, const QList<int>& positions) {
    ui::PagedGrid* grid = picker.DBGrid1;
    bool first = true;
    for (int position : positions) {
        const QRect cell = grid->visualRect(grid->model()->index(position - 1, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton,
                          first ? Qt::NoModifier : Qt::ControlModifier, cell.center());
        first = false;
    }
}

void TypeText(QWidget* widget, const QString& text) {
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// The detail list as "name" per row in CNT order, "-" for a row without a name.
QStringList DetailNames(const TestWorkspace& ws) {
    return QueryRows(ws.localDatabase(), "select coalesce(NAME_01, '-') from MAS_03 order by CNT");
}

// Puts rows into the local detail list (a null name for "") and opens FDQ_3 on row p.
void SetDetails(ProgramRun& run, const TestWorkspace& ws, const QStringList& names, int p) {
    QStringList inserts;
    for (int i = 0; i < names.size(); ++i)
        inserts << (names[i].isEmpty()
                        // A blank row keeps its other columns, and still counts as blank.
                        ? QStringLiteral("insert into MAS_03 (CNT, KAMOKU, TAN_SUU, KIN_01) "
                                         "values (%1, 101, 2, 300)")
                              .arg(i + 1)
                        : QStringLiteral("insert into MAS_03 (CNT, BUI, BANGOU, KAMOKU, NAME_01, "
                                         "TAN_SUU, TAN) values (%1, 10, 1, 101, '%2', 1.5, 'm')")
                              .arg(i + 1)
                              .arg(names[i]));
    if (!inserts.isEmpty())
        RunSql(ws.localDatabase(), inserts);
    run.dm.FDQ_3.close();
    run.dm.FDQ_3.open();
    run.dm.FDQ_3.moveTo(p);
}

struct Started {
    TestWorkspace ws;
    std::unique_ptr<ProgramRun> run;
    std::unique_ptr<TForm_buzai_K> picker;

    Started() {
        FillSuite(ws);
        run = std::make_unique<ProgramRun>(ws);
        picker = std::make_unique<TForm_buzai_K>(run->dm, run->form.get());
        picker->MASSAGE_FORM = run->form->MASSAGE_FORM;
    }
    ~Started() {
        picker.reset();
        run.reset();
    }
};

} // namespace

class TestImport : public QObject {
    Q_OBJECT

private slots:
    void importPlacesMembersAtCursor_data();
    void importPlacesMembersAtCursor();
    void importedRowsCarryMemberValues();
    void pickKeepsListOrder();
    void ctrlClicksOnAFreshListPickOnlyThem();
    void search_data();
    void search();
    void searchNarrowsAsTyped();
    void supersededSearchIsNeverShown();
    void actionsTakeTheListOfTheTypedText_data();
    void actionsTakeTheListOfTheTypedText();
    void theFreshReadReplacesAStaleList();
    void aStaleMemberIsNotImported_data();
    void aStaleMemberIsNotImported();
    void keysAndCategory();
    void searchBoxesSwitchToHiragana();
    void longTextsAreRefused();
    void cancelAndFailureLeaveDetails();
    void masterDelete_data();
    void masterDelete();
    void rowsAreFetchedInPages();
};

void TestImport::importPlacesMembersAtCursor_data() {
    QTest::addColumn<QStringList>("details");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QList<int>>("picks");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("cursorAfter");

    QTest::newRow("members at the cursor, rows below pushed down")
        << QStringList{"d1", "d2", "d3", "d4"} << 3 << QList<int>{1, 2}
        << QStringList{"d1", "d2", "セメント", "砂", "d3", "d4"} << 3;
    QTest::newRow("blank last row taken over")
        << QStringList{"d1", "d2", "d3", "d4", ""} << 5 << QList<int>{1, 2, 8}
        << QStringList{"d1", "d2", "d3", "d4", "セメント", "砂", "普通作業員"} << 5;
    QTest::newRow("blank row above the cursor dropped too")
        << QStringList{"d1", "", "d3", "d4"} << 4 << QList<int>{2}
        << QStringList{"d1", "d3", "砂", "d4"} << 4;
    QTest::newRow("empty list") << QStringList{} << 1 << QList<int>{8, 1}
                                << QStringList{"セメント", "普通作業員"} << 1;
}

void TestImport::importPlacesMembersAtCursor() {
    QFETCH(QStringList, details);
    QFETCH(int, cursor);
    QFETCH(QList<int>, picks);
    QFETCH(QStringList, expected);
    QFETCH(int, cursorAfter);
    Started s;
    QVERIFY2(s.run->completed, qPrintable(s.run->errors.join('\n')));
    SetDetails(*s.run, s.ws, details, cursor);

    WhenModal<TForm_buzai_K>([&](TForm_buzai_K& picker) {
        PickRows(picker, picks);
        picker.BitBtn1->click();
    });
    ImportMembers(s.run->dm, *s.picker);

    QCOMPARE(DetailNames(s.ws), expected);
    QCOMPARE(QueryRows(s.ws.localDatabase(), "select min(CNT), max(CNT), count(distinct CNT) "
                                             "from MAS_03"),
             QStringList{QStringLiteral("1|%1|%1").arg(expected.size())});
    QVERIFY(s.run->dm.FDQ_3.isActive());
    QCOMPARE(s.run->dm.FDQ_3.recordCount(), expected.size());
    QCOMPARE(s.run->dm.FDQ_3.recNo(), cursorAfter);
    QCOMPARE(s.run->dm.FDQ_3.field("NAME_01").asString(), expected[cursorAfter - 1]);
    QVERIFY(!s.run->dm.FDConnection1.isConnected());
    QVERIFY2(s.run->errors.isEmpty(), qPrintable(s.run->errors.join('\n')));
}

void TestImport::importedRowsCarryMemberValues() {
    Started s;
    SetDetails(*s.run, s.ws, {"d1"}, 1);
    // 運搬費 has no remark, unit or cost; the name, remark and unit at their limits fit.
    WhenModal<TForm_buzai_K>([&](TForm_buzai_K& picker) {
        PickRows(picker, {10, 13});
        picker.BitBtn1->click();
    });
    ImportMembers(s.run->dm, *s.picker);
    QCOMPARE(QueryRows(s.ws.localDatabase(),
                       "select CNT, BUI, BANGOU, KAMOKU, NAME_01, NAME_02, TAN_SUU, KIN_01, "
                       "KIN_02, KIN_03, KIN_04, TAN from MAS_03 order by CNT"),
             (QStringList{"1|null|null|401|運搬費|null|null|null|5000|null|null|null",
                          QStringLiteral("2|null|null|501|%1|%2|null|1|2|null|null|%3")
                              .arg(kLimitName, kLimitRemark, kLimitUnit),
                          "3|10|1|101|d1|null|1.5|null|null|null|null|m"}));
    QVERIFY2(s.run->errors.isEmpty(), qPrintable(s.run->errors.join('\n')));
}

void TestImport::pickKeepsListOrder() {
    Started s;
    s.picker->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.picker.get()));
    // Clicked in the order 7, 2, 5; handed over in list order.
    PickRows(*s.picker, {7, 2, 5});
    QCOMPARE(s.picker->PickedRows(), (QList<int>{1, 4, 6}));
    s.picker->BitBtn1->click();
    QCOMPARE(s.picker->result(), 1);
    QCOMPARE(QueryRows(s.ws.localDatabase(),
                       "select CNT, BL_kubun, BM_kubun, BS_kubun, NAME01, NAME02, TAN, KIN_01, "
                       "KIN_02, KAMOKU, KETA, NAME03, B_CD, S_CD, S_NAME from BUSAI_SEL order by "
                       "CNT"),
             (QStringList{
                 "1|1|2|null|砂|細目|m3|4000|5000|101|null|null|null|null|null",
                 "2|1|5|null|O'Brien式 単管クランプ|直交|個|210|260|101|null|null|null|null|null",
                 "3|1|7|null|混和剤 添加率0.25%|18L缶|缶|5400|6800|101|null|null|null|null|"
                 "null"}));
    QVERIFY(s.picker->DBGrid1->selectedRowNumbers().isEmpty());

    // One row: the row of the cursor alone, whatever was picked before.
    s.picker->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.picker.get()));
    PickRows(*s.picker, {10});
    s.picker->BitBtn1->click();
    QCOMPARE(QueryRows(s.ws.localDatabase(),
                       "select CNT, NAME01, NAME02, TAN, KIN_01, KIN_02, KAMOKU from BUSAI_SEL"),
             QStringList{"1|運搬費|null|null|null|5000|401"});
    QVERIFY2(s.run->errors.isEmpty(), qPrintable(s.run->errors.join('\n')));
}

void TestImport::ctrlClicksOnAFreshListPickOnlyThem() {
    Started s;
    s.picker->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.picker.get()));
    QCOMPARE(s.picker->DBGrid1->currentRow(), 0);
    ui::PagedGrid* grid = s.picker->DBGrid1;
    for (int position : {7, 2, 5})
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          grid->visualRect(grid->model()->index(position - 1, 0)).center());
    QCOMPARE(s.picker->PickedRows(), (QList<int>{1, 4, 6}));
    s.picker->BitBtn1->click();
    QCOMPARE(QueryRows(s.ws.localDatabase(), "select CNT, NAME01 from BUSAI_SEL order by CNT"),
             (QStringList{"1|砂", "2|O'Brien式 単管クランプ", "3|混和剤 添加率0.25%"}));
}

void TestImport::search_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no filter: end-dated and nameless left out") << ""
                                                                << ""
                                                                << "" << kListed;
    QTest::newRow("category 0 is no filter") << "0"
                                             << ""
                                             << "" << kListed;
    QTest::newRow("category") << "201"
                              << ""
                              << "" << QStringList{"普通作業員", "特殊作業員"};
    QTest::newRow("name or remark") << ""
                                    << "セメント"
                                    << "" << QStringList{"セメント", "目地材灰白"};
    QTest::newRow("both texts, each in either column") << ""
                                                       << "セメント"
                                                       << "目地" << QStringList{"目地材灰白"};
    QTest::newRow("second text alone") << ""
                                       << ""
                                       << "割増" << QStringList{"特殊作業員"};
    QTest::newRow("category and text") << "201"
                                       << "作業員"
                                       << "特殊" << QStringList{"特殊作業員"};
    QTest::newRow("underscore matches any one character")
        << ""
        << "材_白"
        << "" << QStringList{"目地材_白", "目地材灰白"};
    QTest::newRow("percent matches any run") << ""
                                             << "添加%0.25"
                                             << "" << QStringList{"混和剤 添加率0.25%"};
    QTest::newRow("quote is plain text") << ""
                                         << "O'Brien"
                                         << "" << QStringList{"O'Brien式 単管クランプ"};
    QTest::newRow("statement text is plain text") << ""
                                                  << "' or ''='"
                                                  << "" << QStringList{};
    QTest::newRow("text longer than any name finds nothing")
        << "" << QString(150, QChar(u'長')) << "" << QStringList{};
    QTest::newRow("long text with wildcards searches")
        << "" << kLongName + QString(20, QChar(u'%')) << "" << QStringList{kLongName};
    QTest::newRow("closing the parenthesis does nothing") << ""
                                                          << "%') or (1=1"
                                                          << "x" << QStringList{};
}

void TestImport::search() {
    QFETCH(QString, category);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, expected);
    Started s;
    s.picker->E_KAMOU_CD->setText(category);
    s.picker->Edit8->setText(first);
    s.picker->Edit1->setText(second);
    s.picker->show();
    // Kept whole, however long.
    QCOMPARE(s.picker->Edit8->text(), first);
    QCOMPARE(ListedNames(*s.picker), expected);
    QCOMPARE(s.picker->DBGrid1->currentRow(), expected.isEmpty() ? -1 : 0);
    QCOMPARE(s.picker->focusWidget(), static_cast<QWidget*>(s.picker->Edit8));
    QCOMPARE(QueryRows(s.ws.sharedDatabase(), "select count(*) from MAS_BUZAI"), QStringList{"16"});
    QVERIFY2(s.run->errors.isEmpty(), qPrintable(s.run->errors.join('\n')));
}

void TestImport::searchNarrowsAsTyped() {
    Started s;
    s.picker->show();
    QVERIFY(QTest::qWaitForWindowActive(s.picker.get()));
    QAbstractItemModelTester tester(s.picker->DBGrid1->model());
    TypeText(s.picker->Edit8, QStringLiteral("目地"));
    QCOMPARE(ListedNames(*s.picker), (QStringList{"目地材_白", "目地材灰白"}));
    TypeText(s.picker->Edit8, QStringLiteral("材灰"));
    QCOMPARE(ListedNames(*s.picker), QStringList{"目地材灰白"});
    QTest::keyClick(s.picker->Edit8, Qt::Key_Backspace);
    QCOMPARE(ListedNames(*s.picker).size(), 2);
    TypeText(s.picker->Edit1, QStringLiteral("白'"));
    QCOMPARE(ListedNames(*s.picker), QStringList{});

    // The texts stay for the next opening, which searches with them again.
    s.picker->done(2);
    s.picker->Edit1->clear();
    QCOMPARE(s.picker->FDQuery1.isOpen(), false);
    s.picker->show();
    QCOMPARE(s.picker->Edit8->text(), QStringLiteral("目地材"));
    QCOMPARE(ListedNames(*s.picker).size(), 2);
    QVERIFY2(s.run->errors.isEmpty(), qPrintable(s.run->errors.join('\n')));
}

void TestImport::supersededSearchIsNeverShown() {
    Started s;
    TForm_buzai_K& picker = *s.picker;
    // A few members per slice, so that a search spans several turns of the event loop.
    picker.FDQuery1.setSliceRows(2);
    QStringList shown;
    connect(picker.DBGrid1->model(), &QAbstractItemModel::modelReset, &picker, [&] {
        if (picker.FDQuery1.isOpen())
            shown << picker.FDQuery1.listedCriteria().first;
    });
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QTRY_VERIFY(!picker.FDQuery1.searching());
    QCOMPARE(ListedNames(picker), kListed);

    // The window takes keys while a search runs; each newer text supersedes it.
    TypeText(picker.Edit8, QStringLiteral("目"));
    QCoreApplication::processEvents();
    QVERIFY(picker.FDQuery1.searching());
    QCOMPARE(ListedNames(picker), kListed);
    TypeText(picker.Edit8, QStringLiteral("地"));
    QCoreApplication::processEvents();
    QVERIFY(picker.FDQuery1.searching());
    TypeText(picker.Edit8, QStringLiteral("材灰"));
    QTRY_VERIFY(!picker.FDQuery1.searching());
    QCOMPARE(ListedNames(picker), QStringList{"目地材灰白"});
    QCOMPARE(shown, (QStringList{"", "目地材灰"}));
    QCOMPARE(picker.DBGrid1->currentRow(), 0);
    QVERIFY2(s.run->errors.isEmpty(), qPrintable(s.run->errors.join('\n')));
}

void TestImport::actionsTakeTheListOfTheTypedText_data() {
    QTest::addColumn<QString>("action");
    for (const char* action : {"Enter in the list", "OK", "double click"})
        QTest::newRow(action) << action;
}

void TestImport::actionsTakeTheListOfTheTypedText() {
    QFETCH(QString, action);
    Started s;
    TForm_buzai_K& picker = *s.picker;
    // One member per slice: the search of a text spans many turns of the event loop.
    picker.FDQuery1.setSliceRows(1);
    WhenModal<TForm_buzai_K>([&](TForm_buzai_K& dialog) {
        QTRY_VERIFY(!dialog.FDQuery1.searching());
        // A fast typist or a bar-code reader: one turn of the event loop between keys.
        for (QChar ch : QStringLiteral("目地材灰")) {
            TypeText(dialog.Edit8, QString(ch));
            QCoreApplication::processEvents();
        }
        QVERIFY(dialog.FDQuery1.searching());
        QCOMPARE(ListedNames(dialog), kListed);
        dialog.DBGrid1->setFocus();
        if (action == "OK") {
            dialog.BitBtn1->click();
        } else if (action == "double click") {
            QTest::mouseDClick(
                dialog.DBGrid1->viewport(), Qt::LeftButton, Qt::NoModifier,
                dialog.DBGrid1->visualRect(dialog.DBGrid1->model()->index(0, 0)).center());
        } else {
            QTest::keyClick(dialog.DBGrid1, Qt::Key_Return);
        }
    });
    ImportMembers(s.run->dm, picker);
    QCOMPARE(QueryRows(s.ws.localDatabase(), "select NAME01 from BUSAI_SEL"),
             QStringList{"目地材灰白"});
    QVERIFY2(s.run->errors.isEmpty(), qPrintable(s.run->errors.join('\n')));
}

void TestImport::theFreshReadReplacesAStaleList() {
    Started s;
    TForm_buzai_K& picker = *s.picker;
    picker.show();
    QTRY_VERIFY(picker.FDQuery1.isLoaded());
    picker.done(2);

    // Another terminal adds a member, end-dates 砂 and changes the price of 混和剤.
    RunSql(s.ws.sharedDatabase(),
           {"insert into MAS_BUZAI (M_NO, BL_KUBUN, BM_KUBUN, BS_KUBUN, NAME01, KU_KAMOKU) "
            "values (20, 1, 2, 2, '川砂', 101)",
            "update MAS_BUZAI set E_DATE04 = '2024-04-01' where M_NO = 2",
            "update MAS_BUZAI set KIN_01 = 5500 where M_NO = 7"});
    picker.show();
    // At once: the members of the last opening, while the fresh read goes on.
    QVERIFY(!picker.FDQuery1.isLoaded());
    QCOMPARE(ListedNames(picker), kListed);
    // Picked on the stale list: セメント and 目地材灰白, the cursor on 目地材灰白.
    PickRows(picker, {1, 4});
    QCOMPARE(picker.DBGrid1->currentRow(), 3);

    QTRY_VERIFY(picker.FDQuery1.isLoaded());
    QStringList fresh = kListed;
    fresh[1] = QStringLiteral("川砂");
    QCOMPARE(ListedNames(picker), fresh);
    QCOMPARE(picker.FDQuery1.field(fresh.indexOf("混和剤 添加率0.25%"), "KIN_01").asString(),
             QStringLiteral("5500"));
    // The pick stays with its members.
    QCOMPARE(picker.DBGrid1->selectedRowNumbers(), (QList<int>{0, 3}));
    QCOMPARE(picker.DBGrid1->currentRow(), 3);
    QVERIFY2(s.run->errors.isEmpty(), qPrintable(s.run->errors.join('\n')));
}

void TestImport::aStaleMemberIsNotImported_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("listedAfter");
    QTest::newRow("end-dated") << "update MAS_BUZAI set E_DATE04 = '2024-04-01' where M_NO = 2"
                               << "砂（終了日が設定されました）" << false;
    QTest::newRow("deleted") << "delete from MAS_BUZAI where M_NO = 2"
                             << "砂（削除されたか、内容が変わりました）" << false;
    QTest::newRow("price changed") << "update MAS_BUZAI set KIN_02 = 5100 where M_NO = 2"
                                   << "砂（削除されたか、内容が変わりました）" << true;
}

void TestImport::aStaleMemberIsNotImported() {
    QFETCH(QString, change);
    QFETCH(QString, told);
    QFETCH(bool, listedAfter);
    Started s;
    TForm_buzai_K& picker = *s.picker;
    picker.show();
    QTRY_VERIFY(picker.FDQuery1.isLoaded());
    picker.done(2);
    RunSql(s.ws.sharedDatabase(), {change});
    RunSql(s.ws.localDatabase(), {"insert into BUSAI_SEL (CNT, NAME01) values (1, 'former')"});

    picker.show();
    // セメント is as it was; 砂 is not: neither is handed over.
    PickRows(picker, {1, 2});
    QVERIFY(!picker.FDQuery1.isLoaded());
    picker.BitBtn1->click();
    QVERIFY(picker.isVisible());
    QCOMPARE(s.run->errors.size(), 1);
    QVERIFY2(s.run->errors[0].contains(told), qPrintable(s.run->errors[0]));
    QVERIFY2(!s.run->errors[0].contains(QStringLiteral("セメント")), qPrintable(s.run->errors[0]));
    QCOMPARE(QueryRows(s.ws.localDatabase(), "select CNT, NAME01 from BUSAI_SEL"),
             QStringList{"1|former"});

    // The list is read afresh; a changed member is picked again with its new values.
    QTRY_VERIFY(picker.FDQuery1.isLoaded());
    QCOMPARE(ListedNames(picker).contains(QStringLiteral("砂")), listedAfter);
    if (listedAfter) {
        PickRows(picker, {2});
        picker.BitBtn1->click();
        QCOMPARE(picker.result(), 1);
        QCOMPARE(QueryRows(s.ws.localDatabase(), "select NAME01, KIN_02 from BUSAI_SEL"),
                 QStringList{"砂|5100"});
    }
    QCOMPARE(s.run->errors.size(), 1);
}

void TestImport::keysAndCategory() {
    Started s;
    int pickerCalls = 0;
    QPoint pickerAt;
    std::optional<TForm_buzai_K::KamokuChoice> choice =
        TForm_buzai_K::KamokuChoice{201, QStringLiteral("労務費")};
    s.picker->PickKamoku = [&](const QPoint& at) {
        ++pickerCalls;
        pickerAt = at;
        return choice;
    };
    TForm_buzai_K& picker = *s.picker;

    // Enter walks from the category field through both texts into the list.
    WhenModal<TForm_buzai_K>([&](TForm_buzai_K& dialog) {
        dialog.E_KAMOU_CD->setFocus();
        QTest::keyClick(dialog.E_KAMOU_CD, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.Edit8));
        QTest::keyClick(dialog.Edit8, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.Edit1));
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.DBGrid1));
        QVERIFY(dialog.isVisible());

        // Up on the first row goes back to the first text; lower down it only moves.
        QTest::keyClick(dialog.DBGrid1, Qt::Key_Down);
        QTest::keyClick(dialog.DBGrid1, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.DBGrid1));
        QCOMPARE(dialog.DBGrid1->currentRow(), 0);
        QTest::keyClick(dialog.DBGrid1, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.Edit8));

        // Double click on the category field: the choice filters the list.
        QTest::mouseDClick(dialog.E_KAMOU_CD, Qt::LeftButton);
        QCOMPARE(pickerCalls, 1);
        QCOMPARE(pickerAt, dialog.frameGeometry().topLeft() + QPoint(50, 50));
        QCOMPARE(dialog.E_KAMOU_CD->text(), QStringLiteral("201"));
        QCOMPARE(dialog.E_KAMOKU_NAME->text(), QStringLiteral("労務費"));
        QCOMPARE(ListedNames(dialog), (QStringList{"普通作業員", "特殊作業員"}));

        // Delete in the category field clears the category and lists everything again.
        QTest::keyClick(dialog.E_KAMOU_CD, Qt::Key_Delete);
        QCOMPARE(dialog.E_KAMOU_CD->text(), QString());
        QCOMPARE(ListedNames(dialog), kListed);

        // Cancelling the category picker clears the category as well.
        QTest::mouseDClick(dialog.E_KAMOU_CD, Qt::LeftButton);
        QCOMPARE(ListedNames(dialog).size(), 2);
        choice.reset();
        QTest::mouseDClick(dialog.E_KAMOU_CD, Qt::LeftButton);
        QCOMPARE(dialog.E_KAMOKU_NAME->text(), QString());
        QCOMPARE(ListedNames(dialog), kListed);

        // Enter in the list is OK.
        dialog.DBGrid1->setFocus();
        dialog.DBGrid1->setCurrentRow(1);
        QTest::keyClick(dialog.DBGrid1, Qt::Key_Return);
    });
    QCOMPARE(picker.exec(), 1);
    QCOMPARE(QueryRows(s.ws.localDatabase(), "select CNT, NAME01 from BUSAI_SEL"),
             QStringList{"1|砂"});

    // Escape is cancel and leaves the pick as it was; a double click in the list is OK.
    WhenModal<TForm_buzai_K>(
        [](TForm_buzai_K& dialog) { QTest::keyClick(dialog.DBGrid1, Qt::Key_Escape); });
    QCOMPARE(picker.exec(), 2);
    WhenModal<TForm_buzai_K>([](TForm_buzai_K& dialog) {
        ui::PagedGrid* grid = dialog.DBGrid1;
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                           grid->visualRect(grid->model()->index(2, 1)).center());
    });
    QCOMPARE(picker.exec(), 1);
    QCOMPARE(QueryRows(s.ws.localDatabase(), "select CNT, NAME01 from BUSAI_SEL"),
             QStringList{"1|目地材_白"});
    QVERIFY2(s.run->errors.isEmpty(), qPrintable(s.run->errors.join('\n')));
}

void TestImport::searchBoxesSwitchToHiragana() {
    Started s;
    // A window of its own, so that it is the active one whatever the main window does.
    TForm_buzai_K picker(s.run->dm);
    QList<QWidget*> switched;
    picker.SwitchToHiragana = [&](QWidget* widget) { switched << widget; };
    picker.show();
    picker.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(picker.windowHandle()));
    // The opening puts the focus into the first box.
    QTRY_VERIFY(!switched.isEmpty());
    QVERIFY(std::all_of(switched.begin(), switched.end(),
                        [&](QWidget* w) { return w == picker.Edit8; }));
    switched.clear();
    // Enter walks on through the second box into the list; Up on the first row comes back.
    QTest::keyClick(picker.Edit8, Qt::Key_Return);
    QTest::keyClick(picker.Edit1, Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(picker.DBGrid1));
    QTest::keyClick(picker.DBGrid1, Qt::Key_Up);
    QTRY_COMPARE(switched, (QList<QWidget*>{picker.Edit1, picker.Edit8}));
}

void TestImport::longTextsAreRefused() {
    Started s;
    SetDetails(*s.run, s.ws, {"d1", "d2"}, 2);
    RunSql(s.ws.localDatabase(), {"insert into BUSAI_SEL (CNT, NAME01) values (1, 'former')"});
    bool stayedOpen = false;
    WhenModal<TForm_buzai_K>([&](TForm_buzai_K& picker) {
        PickRows(picker, {1, 11, 12});
        picker.BitBtn1->click();
        stayedOpen = picker.isVisible();
        picker.BitBtn2->click();
    });
    ImportMembers(s.run->dm, *s.picker);
    QVERIFY(stayedOpen);
    QCOMPARE(s.run->errors.size(), 1);
    const QString& message = s.run->errors[0];
    for (const QString& part :
         {QStringLiteral("名称・摘要は40文字まで、単位は6文字までです。"), kLongName,
          QStringLiteral("名称 45文字"), QStringLiteral("防水シート"),
          QStringLiteral("単位「%1」8文字").arg(kLongUnit)})
        QVERIFY2(message.contains(part), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("セメント")), qPrintable(message));
    QCOMPARE(QueryRows(s.ws.localDatabase(), "select CNT, NAME01 from BUSAI_SEL"),
             QStringList{"1|former"});
    QCOMPARE(DetailNames(s.ws), (QStringList{"d1", "d2"}));
}

void TestImport::cancelAndFailureLeaveDetails() {
    Started s;
    SetDetails(*s.run, s.ws, {"d1", "d2", "d3"}, 2);
    const QStringList before = QueryRows(s.ws.localDatabase(), "select * from MAS_03 order by CNT");

    // Cancel: nothing local is touched, the shared connection is let go all the same.
    s.run->dm.FDConnection1.open();
    WhenModal<TForm_buzai_K>([](TForm_buzai_K& picker) { picker.BitBtn2->click(); });
    ImportMembers(s.run->dm, *s.picker);
    QCOMPARE(QueryRows(s.ws.localDatabase(), "select * from MAS_03 order by CNT"), before);
    QVERIFY(!s.run->dm.FDConnection1.isConnected());

    // A fault at the last insert of the copy back: the list stays whole and is shown again.
    {
        db::Statement st(s.run->dm.FDConnection_L);
        st.add("create exception HRN_FAULT 'injected fault'");
        st.execute();
        st.clear();
        st.add("create trigger HRN_FAULT_AT for MAS_03 before insert as begin\n"
               "if (new.CNT = 5) then exception HRN_FAULT; end");
        st.execute();
    }
    WhenModal<TForm_buzai_K>([](TForm_buzai_K& picker) {
        PickRows(picker, {1, 2});
        picker.BitBtn1->click();
    });
    try {
        ImportMembers(s.run->dm, *s.picker);
        QFAIL("the injected fault did not reach the caller");
    } catch (const db::Error& e) {
        QVERIFY2(e.text().contains("injected fault"), qPrintable(e.text()));
    }
    QCOMPARE(QueryRows(s.ws.localDatabase(), "select * from MAS_03 order by CNT"), before);
    QVERIFY(s.run->dm.FDQ_3.isActive());
    QCOMPARE(s.run->dm.FDQ_3.recNo(), 2);
    QVERIFY(!s.run->dm.FDConnection_L.inTransaction());
}

void TestImport::masterDelete_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("deleted");

    // Matched on class levels, name, remark and unit, whatever the end date; the near twin
    // without the quote stays.
    QTest::newRow("name with a quote") << 5 << QStringList{"5"};
    QTest::newRow("no third level: every third level matches") << 3 << QStringList{"3", "16"};
    QTest::newRow("empty remark and unit") << 10 << QStringList{"10"};
}

void TestImport::masterDelete() {
    QFETCH(int, position);
    QFETCH(QStringList, deleted);
    Started s;
    TForm_buzai_K& picker = *s.picker;
    picker.show();
    QVERIFY(QTest::qWaitForWindowActive(&picker));
    const QString name = ListedNames(picker)[position - 1];
    const QStringList all =
        QueryRows(s.ws.sharedDatabase(), "select M_NO from MAS_BUZAI order by M_NO");

    // Shown while Shift is held.
    QVERIFY(!picker.SpeedButton1->isVisible());
    QTest::keyPress(picker.DBGrid1, Qt::Key_Shift);
    QVERIFY(picker.SpeedButton1->isVisible());
    QTest::keyRelease(picker.DBGrid1, Qt::Key_Shift);
    QVERIFY(!picker.SpeedButton1->isVisible());

    picker.DBGrid1->setCurrentRow(position - 1);
    QStringList asked;
    auto answer = [&](int button) {
        WhenModal<TMASSAGE_FORM>([&asked, button](TMASSAGE_FORM& box) {
            asked << box.LABEL->text();
            (button == 1 ? box.BitBtn1 : box.BitBtn2)->click();
        });
    };
    answer(2);
    QTest::keyPress(picker.DBGrid1, Qt::Key_Shift);
    picker.SpeedButton1->click();
    QVERIFY(!picker.SpeedButton1->isVisible());
    QCOMPARE(QueryRows(s.ws.sharedDatabase(), "select M_NO from MAS_BUZAI order by M_NO"), all);

    answer(1);
    QTest::keyPress(picker.DBGrid1, Qt::Key_Shift);
    picker.SpeedButton1->click();
    QCOMPARE(asked,
             (QStringList{"指定のマスターを削除しますか？", "指定のマスターを削除しますか？"}));
    QStringList left = all;
    for (const QString& m : deleted)
        left.removeOne(m);
    QCOMPARE(QueryRows(s.ws.sharedDatabase(), "select M_NO from MAS_BUZAI order by M_NO"), left);
    QVERIFY(!ListedNames(picker).contains(name));
    QCOMPARE(ListedNames(picker).size(), kListed.size() - 1);
    QVERIFY2(s.run->errors.isEmpty(), qPrintable(s.run->errors.join('\n')));
}

void TestImport::rowsAreFetchedInPages() {
    Started s;
    RunSql(s.ws.sharedDatabase(),
           {"execute block as declare i integer = 100; begin\n"
            "while (i < 550) do begin\n"
            "insert into MAS_BUZAI (M_NO, BL_KUBUN, BM_KUBUN, BS_KUBUN, NAME01, KU_KAMOKU)\n"
            "values (:i, 9, :i, 1, '大量部材' || :i, 601);\n"
            "i = i + 1; end end"});
    TForm_buzai_K& picker = *s.picker;
    // No QAbstractItemModelTester here: it fetches pages itself (searchNarrowsAsTyped has one).
    ui::PagedQueryModel* model = picker.DBGrid1->pagedModel();
    picker.Edit8->setText(QStringLiteral("大量部材"));
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));

    // The first page only, until the list is scrolled to its end.
    QCOMPARE(model->rowCount(), model->pageSize());
    QVERIFY(model->canFetchMore({}));
    for (int i = 0; i < 20 && model->canFetchMore({}); ++i) {
        picker.DBGrid1->scrollToBottom();
        QCoreApplication::processEvents();
    }
    QCOMPARE(model->rowCount(), 450);
    QVERIFY(!model->canFetchMore({}));
    QCOMPARE(ListedNames(picker).last(), QStringLiteral("大量部材549"));

    // Ctrl+A and OK hands over every row fetched, in list order.
    picker.DBGrid1->setFocus();
    QTest::keyClick(picker.DBGrid1, Qt::Key_A, Qt::ControlModifier);
    picker.BitBtn1->click();
    QCOMPARE(QueryRows(s.ws.localDatabase(),
                       "select count(*), min(CNT), max(CNT) from BUSAI_SEL where NAME01 = "
                       "'大量部材' || (CNT + 99)"),
             QStringList{"450|1|450"});

    // The members are read at the opening: with the connection let go under it, the list still
    // scrolls to its end.
    picker.show();
    QCOMPARE(model->rowCount(), model->pageSize());
    s.run->dm.FDConnection1.close();
    for (int i = 0; i < 20 && model->canFetchMore({}); ++i) {
        picker.DBGrid1->scrollToBottom();
        QCoreApplication::processEvents();
    }
    QCOMPARE(model->rowCount(), 450);
    QVERIFY2(s.run->errors.isEmpty(), qPrintable(s.run->errors.join('\n')));
}

int main(int argc, char** argv) {
    Application app(argc, argv);
    TestImport test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_import.moc"
