#include "app/Application.h"
#include "data/TDM2.h"
#include "dialogs/SharedVariables.h"
#include "dialogs/TForm_kamoku.h"
#include "dialogs/TForm_tani_sel.h"
#include "support/Modal.h"
#include "support/ProgramRun.h"
#include "ui/DataGrid.h"
#include "ui/ErrorBox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QScreen>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

using namespace testsupport;

namespace {

// A shared suite database, filled by `sql`, and the data module pointed at it as the program
// does it; the shared connection connects on first use.
struct Suite {
    explicit Suite(const QStringList& sql = {}) {
        MakeEmptySuite(ws.sharedDatabase());
        if (!sql.isEmpty())
            RunSql(ws.sharedDatabase(), sql);
        dm.DataModuleCreate(ws.workDir(), ws.root());
        previousErrorBox = ui::SetErrorBoxHandler([this](const QString& text) { errors << text; });
    }
    ~Suite() { ui::SetErrorBoxHandler(previousErrorBox); }

    TestWorkspace ws;
    TDM2 dm;
    QStringList errors;
    ui::ErrorBoxHandler previousErrorBox;
};

const QStringList kUnits = {
    "insert into LOOK_TANI (CD, NAME) values (1, 'm')",
    "insert into LOOK_TANI (CD, NAME) values (2, 'm2')",
    "insert into LOOK_TANI (CD, NAME) values (3, 'm3')",
    "insert into LOOK_TANI (CD, NAME) values (5, '本')",
    "insert into LOOK_TANI (CD, NAME) values (6, '枚')",
    "insert into LOOK_TANI (CD, NAME) values (8, '式')",
};
// Row 3 of kUnits.
constexpr int kUnitFive = 3;

QStringList GridTexts(ui::DataGrid* grid, int column) {
    QStringList texts;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        texts << grid->model()->index(r, column).data().toString();
    return texts;
}

int GridFontPoints(const ui::DataGrid* grid) {
    return qRound(grid->font().pixelSize() * 72.0 / 96.0);
}

void Wheel(ui::DataGrid* grid, int delta, Qt::KeyboardModifiers modifiers) {
    const QPointF at = grid->viewport()->rect().center();
    QWheelEvent event(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &event);
}

bool TakesInputMethod(QObject* object) {
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(object, &query);
    return query.value(Qt::ImEnabled).toBool();
}

// Shows a window whose outer frame is `frame`.
void ShowFramed(QWidget& window, const QRect& frame) {
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize margins = window.frameGeometry().size() - window.size();
    window.resize(frame.size() - margins);
    window.move(frame.topLeft());
    QTRY_COMPARE(window.frameGeometry(), frame);
}

enum Answer { Return, KeypadEnter, DoubleClick, Escape, TitleBarClose };

// Moves to `row` with the arrow keys, as the user would, and answers.
void MoveAndAnswer(QDialog& dialog, ui::DataGrid* grid, int row, int answer) {
    QWidget* focus = QApplication::focusWidget();
    QCOMPARE(focus, static_cast<QWidget*>(grid));
    for (int i = 0; i < row; ++i)
        QTest::keyClick(focus, Qt::Key_Down);
    switch (answer) {
    case Return:
        QTest::keyClick(focus, Qt::Key_Return);
        break;
    case KeypadEnter:
        QTest::keyClick(focus, Qt::Key_Enter, Qt::KeypadModifier);
        break;
    case DoubleClick:
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                           grid->visualRect(grid->model()->index(row, 0)).center());
        break;
    case Escape:
        QTest::keyClick(focus, Qt::Key_Escape);
        break;
    case TitleBarClose:
        dialog.close();
        break;
    }
    QTRY_VERIFY(!dialog.isVisible());
}

void AddAnswerRows() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("result");
    QTest::newRow("Return") << int(Return) << 1;
    QTest::newRow("keypad Enter") << int(KeypadEnter) << 1;
    QTest::newRow("double click") << int(DoubleClick) << 1;
    QTest::newRow("Esc") << int(Escape) << 2;
    QTest::newRow("title bar close") << int(TitleBarClose) << 2;
}

} // namespace

class TestPickers : public QObject {
    Q_OBJECT

private slots:
    void init() {
        PickedKamokuCode = 777;
        PickedKamokuName = QStringLiteral("前回の科目");
        PickedUnitName = QStringLiteral("前回の単位");
    }

    void kamokuSeedsEmptyTableOnce();
    void kamokuAnswers_data() { AddAnswerRows(); }
    void kamokuAnswers();
    void kamokuNonIntegerCodeGivesZero();
    void kamokuSeedFailureKeepsEarlierRows();
    void kamokuPlacement();

    void unitAnswers_data() { AddAnswerRows(); }
    void unitAnswers();
    void unitReopensOnLastUnit_data();
    void unitReopensOnLastUnit();
    void unitPlacementRules_data();
    void unitPlacementRules();
    void unitCentringRequestLapses();

    void unreadableListIsReportedAndWindowOpens_data();
    void unreadableListIsReportedAndWindowOpens();
    void ctrlWheelSizesGridFont_data();
    void ctrlWheelSizesGridFont();
};

void TestPickers::kamokuSeedsEmptyTableOnce() {
    Suite suite;
    TForm_kamoku picker(suite.dm);
    const QStringList seeded = {"101|null|null|材料費", "201|null|null|労務費",
                                "301|null|null|外注費", "401|null|null|経\u3000費",
                                "501|null|null|その他"};
    for (int opening = 1; opening <= 2; ++opening) {
        QStringList codes;
        QStringList names;
        int currentRow = -1;
        bool inputMethod = true;
        WhenModal<TForm_kamoku>([&](TForm_kamoku& d) {
            codes = GridTexts(d.DBGrid1, 0);
            names = GridTexts(d.DBGrid1, 1);
            currentRow = d.DBGrid1->currentIndex().row();
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.DBGrid1));
            QVERIFY(QGuiApplication::focusObject());
            inputMethod = TakesInputMethod(QGuiApplication::focusObject());
            QTest::keyClick(d.DBGrid1, Qt::Key_Escape);
        });
        QCOMPARE(picker.exec(), 2);
        QCOMPARE(codes, (QStringList{"101", "201", "301", "401", "501"}));
        QCOMPARE(names, (QStringList{"材料費", "労務費", "外注費", "経\u3000費", "その他"}));
        QCOMPARE(currentRow, 0);
        QVERIFY2(!inputMethod, "Japanese conversion is closed in the list");
        QCOMPARE(QueryRows(suite.ws.sharedDatabase(),
                           "select CD, KUBUN, BANGOU, NAME from LOOK_KAMOKU order by CD"),
                 seeded);
    }
    QCOMPARE(picker.windowTitle(), QStringLiteral("科目"));
    QCOMPARE(picker.DBGrid1->font().family(), QStringLiteral("ＭＳ 明朝"));
    QVERIFY(suite.errors.isEmpty());
}

void TestPickers::kamokuAnswers() {
    QFETCH(int, answer);
    QFETCH(int, result);
    Suite suite;
    TForm_kamoku picker(suite.dm);
    WhenModal<TForm_kamoku>([answer](TForm_kamoku& d) { MoveAndAnswer(d, d.DBGrid1, 2, answer); });
    QCOMPARE(picker.exec(), result);
    if (result == 1) {
        QCOMPARE(PickedKamokuCode, 301);
        QCOMPARE(PickedKamokuName, QStringLiteral("外注費"));
    } else {
        QCOMPARE(PickedKamokuCode, 777);
        QCOMPARE(PickedKamokuName, QStringLiteral("前回の科目"));
    }
    QVERIFY2(!picker.FDQ_1.isActive(), "every closing closes the list");

    // The next opening stands on the first row again, and a pick there replaces the last one.
    WhenModal<TForm_kamoku>([](TForm_kamoku& d) { MoveAndAnswer(d, d.DBGrid1, 0, Return); });
    QCOMPARE(picker.exec(), 1);
    QCOMPARE(PickedKamokuCode, 101);
    QCOMPARE(PickedKamokuName, QStringLiteral("材料費"));
}

void TestPickers::kamokuNonIntegerCodeGivesZero() {
    // A suite whose codes are stored as text.
    Suite suite({"drop table LOOK_KAMOKU",
                 "create table LOOK_KAMOKU (CD varchar(5), KUBUN smallint, BANGOU smallint, "
                 "NAME varchar(30))",
                 "insert into LOOK_KAMOKU (CD, NAME) values ('X1', '雑費')"});
    TForm_kamoku picker(suite.dm);
    WhenModal<TForm_kamoku>([](TForm_kamoku& d) { MoveAndAnswer(d, d.DBGrid1, 0, Return); });
    QCOMPARE(picker.exec(), 1);
    QCOMPARE(PickedKamokuCode, 0);
    QCOMPARE(PickedKamokuName, QStringLiteral("雑費"));
}

void TestPickers::kamokuSeedFailureKeepsEarlierRows() {
    // Each standard row is its own committed statement: a refused fourth row keeps the first
    // three, the error is shown and the window opens all the same.
    Suite suite({"alter table LOOK_KAMOKU add constraint NO_401 check (CD <> 401)"});
    TForm_kamoku picker(suite.dm);
    bool opened = false;
    WhenModal<TForm_kamoku>([&opened](TForm_kamoku& d) {
        opened = d.isVisible();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    QCOMPARE(picker.exec(), 2);
    QVERIFY(opened);
    QCOMPARE(suite.errors.size(), 1);
    QVERIFY2(suite.errors[0].contains("NO_401"), qPrintable(suite.errors[0]));
    QCOMPARE(QueryRows(suite.ws.sharedDatabase(), "select CD, NAME from LOOK_KAMOKU order by CD"),
             (QStringList{"101|材料費", "201|労務費", "301|外注費"}));
    QCOMPARE(PickedKamokuCode, 777);
}

void TestPickers::kamokuPlacement() {
    Suite suite;
    QWidget mainWindow;
    mainWindow.setGeometry(200, 150, 900, 700);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    TForm_kamoku picker(suite.dm, &mainWindow);

    QRect shown;
    const auto measure = [&picker, &shown] {
        WhenModal<TForm_kamoku>([&shown](TForm_kamoku& d) {
            shown = d.frameGeometry();
            d.reject();
        });
        picker.exec();
    };
    measure();
    QCOMPARE(shown.topLeft(), QPoint(421, 197));
    QCOMPARE(picker.size(), QSize(252, 404));

    // The detail grid's focus puts it over the main window's top-left corner.
    picker.MoveToTopLeftOf(&mainWindow);
    measure();
    QCOMPARE(shown.topLeft(), mainWindow.frameGeometry().topLeft());

    // The member picker puts it 50 pixels right of and below its own corner.
    picker.MoveToTopLeftOf(&mainWindow, QPoint(50, 50));
    measure();
    QCOMPARE(shown.topLeft(), mainWindow.frameGeometry().topLeft() + QPoint(50, 50));

    // After a zoom the next opening is centred on the screen whatever it was moved to, once.
    picker.PlaceCenteredOn(nullptr);
    picker.MoveToTopLeftOf(&mainWindow);
    measure();
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2((shown.center() - screenCentre).manhattanLength() <= 1,
             qPrintable(QString("centre %1,%2").arg(shown.center().x()).arg(shown.center().y())));
    const QRect centred = shown;
    measure();
    QCOMPARE(shown, centred);
    QVERIFY(suite.errors.isEmpty());
}

void TestPickers::unitAnswers() {
    QFETCH(int, answer);
    QFETCH(int, result);
    Suite suite(kUnits);
    TForm_tani_sel picker(suite.dm);
    WhenModal<TForm_tani_sel>(
        [answer](TForm_tani_sel& d) { MoveAndAnswer(d, d.DBGrid1, kUnitFive, answer); });
    QCOMPARE(picker.exec(), result);
    QCOMPARE(PickedUnitName, result == 1 ? QStringLiteral("本") : QStringLiteral("前回の単位"));
    // Chosen or not, the row at which it closed is remembered and the list stays open.
    QCOMPARE(picker.LastUnitCode, 5);
    QVERIFY(picker.FDQ_1.isActive());

    QString current;
    WhenModal<TForm_tani_sel>([&current](TForm_tani_sel& d) {
        current = d.DBGrid1->currentIndex().data().toString();
        d.reject();
    });
    QCOMPARE(picker.exec(), 2);
    QCOMPARE(current, QStringLiteral("本"));
    QCOMPARE(picker.LastUnitCode, 5);
}

void TestPickers::unitReopensOnLastUnit_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("closeConnection");
    QTest::addColumn<bool>("reconnect");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("lastUnitCode");

    // Read again from the first row, the walk stops on the first code not below 5.
    QTest::newRow("closed, unit still there") << "" << true << false << "本" << 6 << 5;
    QTest::newRow("closed, unit deleted: the next by code")
        << "delete from LOOK_TANI where CD = 5" << true << false << "枚" << 5 << 6;
    QTest::newRow("closed, nothing follows: the last row")
        << "delete from LOOK_TANI where CD >= 5" << true << false << "m3" << 3 << 3;
    QTest::newRow("closed, all units gone: the code is kept")
        << "delete from LOOK_TANI" << true << false << "" << 0 << 5;
    QTest::newRow("closed and connected again by another statement")
        << "delete from LOOK_TANI where CD = 5" << true << true << "枚" << 5 << 6;
    // An open list is not read again: it keeps its rows and its current row.
    QTest::newRow("connection kept")
        << "delete from LOOK_TANI where CD = 5" << false << false << "本" << 6 << 5;
}

void TestPickers::unitReopensOnLastUnit() {
    QFETCH(QString, change);
    QFETCH(bool, closeConnection);
    QFETCH(bool, reconnect);
    Suite suite(kUnits);
    TForm_tani_sel picker(suite.dm);
    WhenModal<TForm_tani_sel>(
        [](TForm_tani_sel& d) { MoveAndAnswer(d, d.DBGrid1, kUnitFive, Return); });
    QCOMPARE(picker.exec(), 1);
    QCOMPARE(picker.LastUnitCode, 5);

    if (!change.isEmpty())
        RunSql(suite.ws.sharedDatabase(), {change});
    if (closeConnection)
        suite.dm.FDConnection1.close();
    if (reconnect) {
        suite.dm.FDQ_KORVANTE.clear();
        suite.dm.FDQ_KORVANTE.add("select count(*) from LOOK_TANI");
        suite.dm.FDQ_KORVANTE.open();
        suite.dm.FDQ_KORVANTE.close();
    }

    QString current;
    int rows = -1;
    WhenModal<TForm_tani_sel>([&](TForm_tani_sel& d) {
        current = d.DBGrid1->currentIndex().data().toString();
        rows = d.DBGrid1->model()->rowCount();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    QCOMPARE(picker.exec(), 2);
    QTEST(current, "current");
    QTEST(rows, "rows");
    QTEST(picker.LastUnitCode, "lastUnitCode");
    QCOMPARE(PickedUnitName, QStringLiteral("本"));
    QVERIFY(suite.errors.isEmpty());
}

void TestPickers::unitPlacementRules_data() {
    QTest::addColumn<int>("pickerTop");
    QTest::addColumn<QRect>("mainWindow");
    QTest::addColumn<int>("top");

    // The picker is made 490 pixels high outside.
    const QRect tall(100, 100, 800, 700); // bottom edge at 800
    QTest::newRow("fits: stays") << 150 << tall << 150;
    QTest::newRow("at the top edge: below the main window's top") << 0 << tall << 150;
    QTest::newRow("above the screen: below the main window's top") << -40 << tall << 150;
    QTest::newRow("hangs below: bottoms line up") << 400 << tall << 310;
    QTest::newRow("both rules: moved down, then up")
        << 0 << QRect(100, 100, 800, 400) << 10; // 150 + 490 > 500, so 500 - 490
    QTest::newRow("main window too low for it: bottoms line up")
        << 200 << QRect(100, 300, 800, 300) << 110;
    QTest::newRow("would go above the screen: 10") << 50 << QRect(0, 0, 800, 300) << 10;
}

void TestPickers::unitPlacementRules() {
    QFETCH(int, pickerTop);
    QFETCH(QRect, mainWindow);
    Suite suite(kUnits);
    QWidget main;
    ShowFramed(main, mainWindow);
    TForm_tani_sel picker(suite.dm, &main);
    // The rules work on the outer height, whatever the window system's frame adds.
    picker.winId();
    picker.resize(120, 490 - (picker.frameGeometry().height() - picker.height()));
    picker.move(333, pickerTop);

    QRect shown;
    WhenModal<TForm_tani_sel>([&shown](TForm_tani_sel& d) {
        shown = d.frameGeometry();
        d.reject();
    });
    QCOMPARE(picker.exec(), 2);
    QCOMPARE(shown.height(), 490);
    QCOMPARE(shown.left(), 333);
    QTEST(shown.top(), "top");
}

void TestPickers::unitCentringRequestLapses() {
    Suite suite(kUnits);
    QWidget main;
    main.setGeometry(100, 100, 800, 700);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    TForm_tani_sel picker(suite.dm, &main);
    QCOMPARE(picker.size(), QSize(120, 490));

    QRect shown;
    QString current;
    const auto measure = [&] {
        WhenModal<TForm_tani_sel>([&](TForm_tani_sel& d) {
            shown = d.frameGeometry();
            current = d.DBGrid1->currentIndex().data().toString();
            d.reject();
        });
        picker.exec();
    };
    // The start-up asks for the first opening to be centred on the main window.
    picker.PlaceCenteredOn(&main);
    measure();
    QCOMPARE(shown.center(), main.frameGeometry().center());
    QCOMPARE(current, QStringLiteral("m"));
    const QRect first = shown;

    main.move(300, 250);
    QTRY_COMPARE(main.pos(), QPoint(300, 250));
    measure();
    QCOMPARE(shown, first);
}

void TestPickers::unreadableListIsReportedAndWindowOpens_data() {
    QTest::addColumn<bool>("units");
    QTest::newRow("cost categories") << false;
    QTest::newRow("units") << true;
}

void TestPickers::unreadableListIsReportedAndWindowOpens() {
    QFETCH(bool, units);
    Suite suite({units ? "drop table LOOK_TANI" : "drop table LOOK_KAMOKU"});
    std::unique_ptr<QDialog> picker;
    if (units)
        picker = std::make_unique<TForm_tani_sel>(suite.dm);
    else
        picker = std::make_unique<TForm_kamoku>(suite.dm);
    bool opened = false;
    WhenModal<QDialog>([&](QDialog& d) {
        opened = d.isVisible();
        // Without a list there is nothing to pick.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY2(d.isVisible(), "Enter picked from a list that was not read");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    QCOMPARE(picker->exec(), 2);
    QVERIFY(opened);
    QVERIFY(!suite.errors.isEmpty());
    for (const QString& error : suite.errors)
        QVERIFY2(error.contains(units ? "LOOK_TANI" : "LOOK_KAMOKU"), qPrintable(error));
    QCOMPARE(PickedKamokuCode, 777);
    QCOMPARE(PickedUnitName, QStringLiteral("前回の単位"));
}

void TestPickers::ctrlWheelSizesGridFont_data() {
    QTest::addColumn<bool>("units");
    QTest::newRow("cost categories") << false;
    QTest::newRow("units") << true;
}

void TestPickers::ctrlWheelSizesGridFont() {
    QFETCH(bool, units);
    Suite suite(kUnits);
    std::unique_ptr<QDialog> picker;
    if (units)
        picker = std::make_unique<TForm_tani_sel>(suite.dm);
    else
        picker = std::make_unique<TForm_kamoku>(suite.dm);
    auto* grid = picker->findChild<ui::DataGrid*>("DBGrid1");
    QVERIFY(grid);
    QCOMPARE(grid->font().pixelSize(), 19);

    QList<int> up;
    WhenModal<QDialog>([&up, grid](QDialog& d) {
        Wheel(grid, 120, Qt::NoModifier);
        up << GridFontPoints(grid);
        for (int i = 0; i < 12; ++i) {
            Wheel(grid, 120, Qt::ControlModifier);
            up << GridFontPoints(grid);
        }
        d.close();
    });
    picker->exec();
    QCOMPARE(up, (QList<int>{14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 25}));

    // The size stays for the next opening.
    QList<int> down;
    WhenModal<QDialog>([&down, grid](QDialog& d) {
        down << GridFontPoints(grid);
        Wheel(grid, -120, Qt::NoModifier);
        down << GridFontPoints(grid);
        for (int i = 0; i < 12; ++i) {
            Wheel(grid, -120, Qt::ControlModifier);
            down << GridFontPoints(grid);
        }
        d.close();
    });
    picker->exec();
    QCOMPARE(down, (QList<int>{25, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 14}));
    QCOMPARE(grid->font().pixelSize(), 19);
}

int main(int argc, char** argv) {
    Application app(argc, argv);
    TestPickers test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_pickers.moc"
