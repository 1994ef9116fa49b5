// The price import of the revision list (F9) with its matching rules, marks and refusals of bad
// files, the where-used grid under the list, and the round trip of the list through a CSV file
// edited elsewhere, up to the shared master.
#include "app/Application.h"
#include "app/WhereUsedPanel.h"
#include "data/TableLayouts.h"
#include "db/Error.h"
#include "dialogs/TMASSAGE_FORM.h"
#include "master/MasterCommands.h"
#include "master/PriceImport.h"
#include "master/WhereUsed.h"
#include "support/Modal.h"
#include "support/ProgramRun.h"
#include "ui/DataGrid.h"
#include "ui/TextGrid.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTabWidget>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtTest>

using namespace testsupport;

namespace {

// Categories 20 (first in the list) and 10. ボルト costs 100 in one summary and 120 in another;
// ナット is stored with a null and with an empty description; 釘 once with a leading blank;
// 砂 costs 1234.56, which the list shows as 1,235; one member looks like a formula. Amounts and
// summary prices are consistent, so that a write changes only what the list changed.
void FillSuite(const QString& shared) {
    MakeEmptySuite(shared);
    const QString detail = "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, NAME_02, "
                           "TAN, TAN_SUU, KIN_01, KIN_02) values ";
    RunSql(shared,
           {"insert into MAS_BUI (CNT, BUI, NAME_01) values (2, 10, '土工事')",
            "insert into MAS_BUI (CNT, BUI, NAME_01) values (1, 20, '鉄骨工事')",
            "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, NAME_02) values "
            "(1, 10, 1, '根切り', 'A')",
            "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01) values (2, 10, 2, '埋戻し')",
            "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01) values (1, 20, 1, '建方')",
            detail + "(1, 10, 1, 150, 'ボルト', 'M12', '本', 1.5, 100, 130)",
            detail + "(1, 20, 1, 150, 'ボルト', 'M12', '本', 2, 120, 125)",
            detail + "(2, 10, 1, 401, '砂', null, 'm3', 0.5, 1234.56, 1500)",
            detail + "(1, 10, 2, 110, 'ナット', null, '個', 4, 150, 160)",
            detail + "(2, 10, 2, 110, 'ナット', '', '個', 1, 150, 160)",
            detail + "(3, 10, 2, 120, ' 釘', '', 'kg', 1, 40, 50)",
            detail + "(3, 20, 1, 120, '釘', null, 'kg', 1, 45, 55)",
            detail + "(4, 20, 1, 201, '=1+2', '-5', '式', 1, 10, 20)",
            "update MAS_SIAGE02 set KIN_03 = FLOOR(TAN_SUU * KIN_01), "
            "KIN_04 = FLOOR(TAN_SUU * KIN_02)",
            "update MAS_SIAGE01 s set KIN_01 = (select sum(KIN_03) from MAS_SIAGE02 d where "
            "d.BUI = s.BUI and d.BANGOU = s.BANGOU), KIN_02 = (select sum(KIN_04) from "
            "MAS_SIAGE02 d where d.BUI = s.BUI and d.BANGOU = s.BANGOU)"});
}

const QStringList kLoadedList{"110|ナット||個|150|160", "120| 釘||kg|40|50",
                              "120|釘||kg|45|55",       "150|ボルト|M12|本|120|130",
                              "201|=1+2|-5|式|10|20",   "401|砂||m3|1234.56|1500"};

// The list as the user sees it, cached edits included, in its order.
QStringList List(const db::Dataset& list) {
    QStringList rows;
    for (int row = 0; row < list.recordCount(); ++row) {
        QStringList values;
        for (const char* field : {"KAMOKU", "NAME_01", "NAME_02", "TAN", "KIN_01", "KIN_02"})
            values << list.value(row, list.fieldIndex(field)).toString();
        rows << values.join('|');
    }
    return rows;
}

QStringList Details(const QString& shared) {
    return QueryRows(shared, "select BUI, BANGOU, CNT, KAMOKU, NAME_01, NAME_02, TAN, KIN_01, "
                             "KIN_02, KIN_03, KIN_04 from MAS_SIAGE02 order by BUI, BANGOU, CNT");
}

struct Module {
    TDM2 dm;
    explicit Module(const TestWorkspace& ws) {
        QDir().mkpath(ws.localDir());
        dm.DataModuleCreate(ws.workDir(), ws.root());
        dm.OpenDatabases(ws.root());
        data::RebuildWorkTables(dm.FDQ_UP);
        master::LoadRevisionList(dm, "", "", 0);
    }
};

QByteArray Encoded(const QString& text, const QString& encoding) {
    if (encoding == "cp932") {
        QStringEncoder encoder("Shift_JIS");
        return encoder.encode(text);
    }
    return (encoding == "bom" ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the next file dialog with a path (cancels when it is empty).
void AnswerFileDialog(const QString& path) {
    WhenModal<QDialog>([path](QDialog& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        QVERIFY(dialog);
        if (path.isEmpty()) {
            modal.reject();
            return;
        }
        dialog->setDirectory(QFileInfo(path).path());
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QFileInfo(path).fileName());
        modal.accept();
    });
}

// The revision tab with the whole list loaded and its where-used read.
void LoadListInWindow(ProgramRun& run) {
    run.showPage(3);
    QTest::mouseClick(run.form->SpeedButton1, Qt::LeftButton);
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
    QTRY_VERIFY(run.form->WhereUsed->isReady());
}

QStringList Shown(const ui::TextGrid& grid) {
    QStringList rows;
    for (int row = 0; row < grid.rowCountShown(); ++row) {
        QStringList cells;
        for (int column = 0; column < 8; ++column)
            cells << grid.text(row, column);
        rows << cells.join('|');
    }
    return rows;
}

} // namespace

class TestPrices : public QObject {
    Q_OBJECT

private slots:
    void matching_data();
    void matching();
    void badFilesLeaveTheListAsItWas_data();
    void badFilesLeaveTheListAsItWas();
    void roundTripChangesOnlyTheEditedMembers();
    void unusableRowsAreSavedBesideTheFile();
    void whereUsedFollowsTheHighlight();
    void spreadsheetRoundTrip();
};

void TestPrices::matching_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("encoding");
    // The list rows that differ afterwards, and read / changed / matched nothing / errors.
    // The list holds a second row of ボルト at its end, added by the user.
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<QString>("counts");
    const QString header = QStringLiteral("名称,摘要,単位,原価,単価\n");
    QTest::newRow("an empty cell is null or empty; blanks at either end do not count")
        << header + QStringLiteral("ナット,,個,300,\n  ナット , ,個 ,,170\n") << "utf8"
        << QStringList{"110|ナット||個|300|170"} << "2/1/0/0";
    QTest::newRow("several list rows of one member")
        << header + QStringLiteral("ボルト,M12,本,200,\n") << "utf8"
        << QStringList{"150|ボルト|M12|本|200|130", "150|ボルト|M12|本|200|130"} << "1/2/0/0";
    QTest::newRow("blanks count where a list row holds them")
        << header + QStringLiteral("釘,,kg,60,\n  釘 ,,kg,,70\n") << "utf8"
        << QStringList{"120| 釘||kg|40|70", "120|釘||kg|60|70"} << "2/2/0/0";
    QTest::newRow("the amount shown, with separators")
        << header + QStringLiteral("砂,,m3,\"1,235\",1500\n") << "utf8" << QStringList{}
        << "1/0/0/0";
    QTest::newRow("the amount shown, as a spreadsheet saves it")
        << header + QStringLiteral("砂,,m3,1235,\n") << "utf8" << QStringList{} << "1/0/0/0";
    QTest::newRow("the stored amount")
        << header + QStringLiteral("砂,,m3,1234.56,\n") << "utf8" << QStringList{} << "1/0/0/0";
    QTest::newRow("another amount") << header + QStringLiteral("砂,,m3,1236,\"▲1,500\"\n") << "utf8"
                                    << QStringList{"401|砂||m3|1236|-1500"} << "1/1/0/0";
    QTest::newRow("no such member")
        << header + QStringLiteral("ボルト,M10,本,1,\nボルト,M12,個,1,\n") << "utf8"
        << QStringList{} << "2/0/2/0";
    QTest::newRow("not a number; no name at all")
        << header + QStringLiteral("ボルト,M12,本,12円,\n,,本,1,\n") << "utf8" << QStringList{}
        << "2/0/0/2";
    QTest::newRow("a formula-like text reads back as it was")
        << header + QStringLiteral("'=1+2,'-5,式,11,\n") << "utf8"
        << QStringList{"201|=1+2|-5|式|11|20"} << "1/1/0/0";
    QTest::newRow("only the columns present; the cost category taken")
        << QStringLiteral("科目,単位,名称,摘要,単価\n130,本,ボルト,M12,135\n") << "utf8"
        << QStringList{"130|ボルト|M12|本|120|135", "130|ボルト|M12|本|120|135"} << "1/2/0/0";
    QTest::newRow("a repeated row agrees, a contradicting one is an error")
        << header + QStringLiteral("ボルト,M12,本,200,\nボルト,M12,本,200,\nボルト,M12,本,201,\n")
        << "utf8" << QStringList{"150|ボルト|M12|本|200|130", "150|ボルト|M12|本|200|130"}
        << "3/2/0/1";
    QTest::newRow("code page 932, CR LF, a line break in a quoted cell, other columns")
        << QStringLiteral("\"名称\",\"摘要\",\"単位\",\"メモ\",\"原価\"\r\n"
                          "\"砂\",,\"m3\",\"一行目\r\n二行目\",\"2,000\"\r\n\r\n")
        << "cp932" << QStringList{"401|砂||m3|2000|1500"} << "1/1/0/0";
    QTest::newRow("UTF-8 with a byte-order mark")
        << header + QStringLiteral("ナット,,個,,170\n") << "bom"
        << QStringList{"110|ナット||個|150|170"} << "1/1/0/0";
}

void TestPrices::matching() {
    QFETCH(QString, file);
    QFETCH(QString, encoding);
    QFETCH(QStringList, changed);
    QFETCH(QString, counts);
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    Module m(ws);
    QCOMPARE(List(m.dm.FDQ_0), kLoadedList);
    db::Dataset& list = m.dm.FDQ_0;
    list.append();
    list.setValue("KAMOKU", 150);
    list.setValue("NAME_01", QStringLiteral("ボルト"));
    list.setValue("NAME_02", "M12");
    list.setValue("TAN", QStringLiteral("本"));
    list.setValue("KIN_01", 120);
    list.setValue("KIN_02", 130);
    list.post();
    const QStringList loaded = List(list);
    const QString path = QDir(ws.root()).filePath("prices.csv");
    WriteBytes(path, Encoded(file, encoding));

    master::PriceMarks marks;
    const master::PriceImportResult result = master::ImportPriceList(m.dm, path, marks);
    QCOMPARE(QStringLiteral("%1/%2/%3/%4")
                 .arg(result.rowsRead)
                 .arg(result.listRowsChanged)
                 .arg(result.unmatched)
                 .arg(result.errors),
             counts);
    QCOMPARE(result.utf8, encoding != "cp932");
    const QStringList after = List(list);
    QStringList differing;
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (after[i] != loaded.value(i))
            differing << after[i];
        // Exactly the changed rows are marked.
        const int mark = marks.columnsOf(master::ListMemberKey(
            list.value(i, list.fieldIndex("NAME_01")), list.value(i, list.fieldIndex("NAME_02")),
            list.value(i, list.fieldIndex("TAN"))));
        QCOMPARE(mark != 0, after[i] != loaded.value(i));
    }
    QCOMPARE(differing, changed);
    // The local table holds what the list shows, once anything changed.
    if (!changed.isEmpty())
        QCOMPARE(QueryRows(ws.localDatabase(), "select KAMOKU, NAME_01, NAME_02, TAN, KIN_01, "
                                               "KIN_02 from MAS_03W order by CNT")
                     .replaceInStrings("|null", "|"),
                 // The helper reads texts trimmed.
                 QStringList(after).replaceInStrings("| ", "|"));
}

void TestPrices::badFilesLeaveTheListAsItWas_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind"); // how the file is made when it is no plain file
    QTest::addColumn<QString>("message");
    const QByteArray header = QStringLiteral("名称,摘要,単位,原価\n").toUtf8();
    QTest::newRow("empty") << QByteArray() << "file" << QStringLiteral("ファイルが空です");
    QTest::newRow("a workbook") << QByteArray("PK\x03\x04\x14\x00\x06\x00", 8) << "file"
                                << QStringLiteral("CSV ファイルではありません");
    QTest::newRow("UTF-16 text") << QByteArray("\xFF\xFE\x0D\x54\x30\x79", 6) << "file"
                                 << QStringLiteral("CSV ファイルではありません");
    QTest::newRow("no header row")
        << QStringLiteral("ボルト,M12,本,100\n").toUtf8() << "file"
        << QStringLiteral("足りない見出し: 「名称」、「摘要」、「単位」、「原価」か「単価」");
    QTest::newRow("neither price column")
        << QStringLiteral("名称,摘要,単位,数量\nボルト,M12,本,1\n").toUtf8() << "file"
        << QStringLiteral("足りない見出し: 「原価」か「単価」");
    QTest::newRow("a column twice") << QStringLiteral("名称,摘要,単位,原価,原価\n").toUtf8()
                                    << "file" << QStringLiteral("見出し「原価」が二つ以上");
    QTest::newRow("bytes of neither code page")
        << Encoded(QStringLiteral("名称,摘要,単位,原価\nボルト,M12,本,1\n"), "cp932") + "\xFF,,,1\n"
        << "file" << QStringLiteral("3 行目に、Shift-JIS");
    QTest::newRow("a quote never closed")
        << header + QStringLiteral("ボルト,M12,本,1\n\"砂,,m3,2\n").toUtf8() << "file"
        << QStringLiteral("3 行目: 引用符");
    QTest::newRow("2 GB") << QByteArray() << "huge" << QStringLiteral("大きすぎます（2048 MB）");
    QTest::newRow("no such file") << QByteArray() << "missing"
                                  << QStringLiteral("ファイルが見つかりません");
    QTest::newRow("a folder") << QByteArray() << "folder"
                              << QStringLiteral("同じ名前のフォルダがあります");
}

void TestPrices::badFilesLeaveTheListAsItWas() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    Module m(ws);
    // An edit the user has not saved yet must survive too.
    db::Dataset& list = m.dm.FDQ_0;
    list.moveTo(6);
    list.edit();
    list.setValue("KIN_02", 1600);
    list.post();
    const QStringList before = List(list);
    const QStringList table = QueryRows(ws.localDatabase(), "select * from MAS_03W order by CNT");

    const QString path = QDir(ws.root()).filePath("prices.csv");
    if (kind == "file") {
        WriteBytes(path, bytes);
    } else if (kind == "huge") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64(2048) * 1024 * 1024)); // sparse: takes no room
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    }
    master::PriceMarks marks;
    try {
        master::ImportPriceList(m.dm, path, marks);
        QFAIL("the file was taken");
    } catch (const db::Error& e) {
        QVERIFY2(e.text().contains(message) && e.text().contains(QDir::toNativeSeparators(path)) &&
                     e.text().contains(QStringLiteral("一覧は変わっていません")),
                 qPrintable(e.text()));
    }
    QCOMPARE(List(list), before);
    QVERIFY(list.hasPendingUpdates());
    QCOMPARE(QueryRows(ws.localDatabase(), "select * from MAS_03W order by CNT"), table);
    QVERIFY(marks.isEmpty());
}

// F10 from the revision tab, the file saved again as a spreadsheet saves it with two prices
// edited, F9, F3: the shared master changes in the rows of the two edited members only.
void TestPrices::roundTripChangesOnlyTheEditedMembers() {
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    const QStringList stored = Details(ws.sharedDatabase());
    ProgramRun run(ws);
    QVERIFY(run.completed);
    TForm1& form = *run.form;
    LoadListInWindow(run);
    QCOMPARE(form.SB[8]->text(), QStringLiteral("単価取込"));

    QTemporaryDir out;
    const QString exported = out.filePath("list.csv");
    AnswerFileDialog(exported);
    QTest::keyClick(form.DBGrid17, Qt::Key_F10);
    QStringDecoder sjis("Shift_JIS");
    const QString text = sjis.decode(ReadBytes(exported));
    QVERIFY(!sjis.hasError());
    QVERIFY2(text.contains(QStringLiteral("\"'=1+2\",\"'-5\"")), qPrintable(text));

    // As a spreadsheet writes it back: quotes only where needed, numbers without separators,
    // LF line ends.
    static const QRegularExpression thousands("^-?[0-9]{1,3}(,[0-9]{3})+$");
    QStringList lines;
    for (const QString& line : text.split("\r\n", Qt::SkipEmptyParts)) {
        QStringList cells = line.mid(1, line.size() - 2).split("\",\"");
        for (QString& cell : cells)
            if (thousands.match(cell).hasMatch())
                cell.remove(',');
        if (cells[2] == QStringLiteral("ボルト"))
            cells[5] = "150";
        if (cells[2] == QStringLiteral("ナット"))
            cells[6] = "165";
        lines << cells.join(',');
    }
    const QString edited = out.filePath("edited.csv");
    QStringEncoder toSjis("Shift_JIS");
    WriteBytes(edited, toSjis.encode(lines.join('\n') + '\n'));

    AnswerFileDialog(edited);
    QTest::keyClick(form.DBGrid17, Qt::Key_F9);
    QCOMPARE(run.errors.size(), 1);
    QVERIFY2(run.errors[0].contains(QStringLiteral("読み込んだ行: 6\n値が変わった一覧の行: 2\n"
                                                   "一覧に合う部材がなかった行: 0\nエラーの行: 0")),
             qPrintable(run.errors[0]));
    run.errors.clear();
    // The changed rows and cells are marked, the others not.
    QAbstractItemModel* model = form.DBGrid17->model();
    QVERIFY(model->data(model->index(3, 5), Qt::BackgroundRole).isValid());
    QVERIFY(model->data(model->index(3, 5), Qt::FontRole).isValid());
    QVERIFY(!model->data(model->index(3, 6), Qt::FontRole).isValid());
    QVERIFY(!model->data(model->index(5, 5), Qt::BackgroundRole).isValid());
    QCOMPARE(Details(ws.sharedDatabase()), stored);

    WhenModal<TMASSAGE_FORM>([](TMASSAGE_FORM& dialog) { dialog.BitBtn1->click(); });
    QTest::keyClick(form.DBGrid17, Qt::Key_F3);
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
    QVERIFY(!model->data(model->index(3, 5), Qt::BackgroundRole).isValid());
    QStringList changed;
    const QStringList after = Details(ws.sharedDatabase());
    for (qsizetype i = 0; i < after.size(); ++i)
        if (after[i] != stored[i])
            changed << after[i];
    QCOMPARE(changed, (QStringList{"10|1|1|150|ボルト|M12|本|150|130|225|195",
                                   "10|2|1|110|ナット|null|個|150|165|600|660",
                                   "10|2|2|110|ナット||個|150|165|150|165",
                                   "20|1|1|150|ボルト|M12|本|150|130|300|260"}));
    QCOMPARE(QueryRows(ws.sharedDatabase(),
                       "select count(*) from MAS_SIAGE01 s where KIN_01 is distinct from (select "
                       "sum(KIN_03) from MAS_SIAGE02 d where d.BUI = s.BUI and d.BANGOU = "
                       "s.BANGOU) or KIN_02 is distinct from (select sum(KIN_04) from MAS_SIAGE02 "
                       "d where d.BUI = s.BUI and d.BANGOU = s.BANGOU)"),
             QStringList{"0"});
}

void TestPrices::unusableRowsAreSavedBesideTheFile() {
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    ProgramRun run(ws);
    QVERIFY(run.completed);
    TForm1& form = *run.form;

    // Nothing loaded: F9 says so and asks for no file.
    run.showPage(3);
    QTest::keyClick(form.DBGrid17, Qt::Key_F9);
    QCOMPARE(run.errors.size(), 1);
    QVERIFY2(run.errors[0].contains(QStringLiteral("「読込」")), qPrintable(run.errors[0]));
    run.errors.clear();
    // Elsewhere F9 does nothing.
    run.showPage(2);
    QCOMPARE(form.SB[8]->text(), QString());
    QTest::keyClick(form.DBGrid9, Qt::Key_F9);
    QVERIFY(run.errors.isEmpty());

    LoadListInWindow(run);
    QTemporaryDir out;
    const QString path = out.filePath("仕入先.csv");
    WriteBytes(path, QStringLiteral("名称,摘要,単位,原価,備考\n砂,,m3,1300,\n"
                                    "ボルト,M10,本,1,=A1\n砂,,m3,abc,x\n")
                         .toUtf8());
    QString question;
    WhenModal<TMASSAGE_FORM>([&](TMASSAGE_FORM& dialog) {
        question = dialog.LABEL->text();
        dialog.BitBtn1->click();
    });
    AnswerFileDialog(path);
    QTest::keyClick(form.DBGrid17, Qt::Key_F9);
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join('\n')));
    const QString saved = out.filePath("仕入先_未反映.csv");
    QVERIFY2(question.contains(QStringLiteral("エラーの行: 1")) &&
                 question.contains(QDir::toNativeSeparators(saved)),
             qPrintable(question));
    // UTF-8 as the price list was, with a byte-order mark for the spreadsheets.
    QVERIFY(ReadBytes(saved).startsWith("\xEF\xBB\xBF"));
    QCOMPARE(
        QString::fromUtf8(ReadBytes(saved).mid(3)),
        QStringLiteral("\"行\",\"名称\",\"摘要\",\"単位\",\"原価\",\"備考\",\"理由\"\r\n"
                       "\"3\",\"ボルト\",\"M10\",\"本\",\"1\",\"'=A1\",\"一覧に同じ名称・摘要・"
                       "単位の部材がありません\"\r\n"
                       "\"4\",\"砂\",\"\",\"m3\",\"abc\",\"x\",\"原価「abc」が数値ではありません"
                       "\"\r\n"));
    QCOMPARE(run.dm.FDQ_0.value(5, run.dm.FDQ_0.fieldIndex("KIN_01")).toDouble(), 1300.0);
}

void TestPrices::whereUsedFollowsTheHighlight() {
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    ProgramRun run(ws);
    QVERIFY(run.completed);
    TForm1& form = *run.form;
    LoadListInWindow(run);
    app::WhereUsedPanel& panel = *form.WhereUsedPanel1;
    QTRY_COMPARE(panel.countLabel()->text(), QStringLiteral("使用箇所: 2 行（集計 1 件）"));
    QCOMPARE(Shown(*panel.grid()), (QStringList{"土工事|埋戻し||4.0000|150|160|600|640",
                                                "土工事|埋戻し||1.0000|150|160|150|160"}));

    // A burst of moves looks up only the row it ends on.
    QSignalSpy shown(&panel, &app::WhereUsedPanel::shown);
    form.DBGrid17->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(form.DBGrid17, Qt::Key_Down);
    QTRY_COMPARE(shown.size(), 1);
    QCOMPARE(shown[0][0].toInt(), 3);
    // Categories and summaries in their list order.
    QCOMPARE(Shown(*panel.grid()), (QStringList{"鉄骨工事|建方||2.0000|120|125|240|250",
                                                "土工事|根切り|A|1.5000|100|130|150|195"}));
    QCOMPARE(panel.countLabel()->text(), QStringLiteral("使用箇所: 2 行（集計 2 件）"));
    // The leading blank tells two members apart, as the write does.
    QTest::keyClick(form.DBGrid17, Qt::Key_Up);
    QTest::keyClick(form.DBGrid17, Qt::Key_Up);
    QTRY_COMPARE(shown.size(), 2);
    QCOMPARE(Shown(*panel.grid()), QStringList{"土工事|埋戻し||1.0000|40|50|40|50"});

    // Another terminal changes the master; the next load shows it.
    RunSql(ws.sharedDatabase(), {"update MAS_SIAGE02 set KIN_01 = 41 where NAME_01 = ' 釘'"});
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    run.dm.FDQ_0.moveTo(2);
    QTRY_COMPARE(Shown(*panel.grid()), QStringList{"土工事|埋戻し||1.0000|41|50|40|50"});
}

// A spreadsheet nobody here wrote opens the exported list and saves it again: formula-like
// texts stay texts, and reading the saved file back changes nothing.
void TestPrices::spreadsheetRoundTrip() {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (qEnvironmentVariableIsEmpty("HRN_SPREADSHEET_CHECK") || soffice.isEmpty())
        QSKIP("takes minutes with LibreOffice Calc: bash scripts/spreadsheet-check.sh installs "
              "it and runs this check");
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    ProgramRun run(ws);
    QVERIFY(run.completed);
    LoadListInWindow(run);
    QTemporaryDir out;
    AnswerFileDialog(out.filePath("list.csv"));
    QTest::keyClick(run.form->DBGrid17, Qt::Key_F10);

    const auto convert = [&](const QString& file, const QString& to, const QString& infilter) {
        QProcess office;
        office.setWorkingDirectory(out.path());
        QStringList args{"-env:UserInstallation=file://" + out.filePath("profile"),
                         "--headless",
                         "--convert-to",
                         to,
                         "--outdir",
                         out.filePath("converted")};
        if (!infilter.isEmpty())
            args << "--infilter=" + infilter;
        office.start(soffice, args << file);
        QVERIFY(office.waitForFinished(180000));
        QCOMPARE(office.exitCode(), 0);
    };
    // Read as a user opens it: code page 932, formulas evaluated.
    convert(out.filePath("list.csv"), "fods",
            "Text - txt - csv (StarCalc):44,34,64,1,,1041,false,false,false,false,false,-1,"
            "true");
    const QString fods = out.filePath("converted/list.fods");
    QFile sheet(fods);
    QVERIFY2(sheet.open(QIODevice::ReadOnly), qPrintable(fods));
    // Each cell's type and text, row by row.
    QStringList cells;
    QXmlStreamReader xml(&sheet);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"table-cell")
            continue;
        const QString type = xml.attributes().value("office:value-type").toString();
        QString text;
        while (!(xml.readNext() == QXmlStreamReader::EndElement && xml.name() == u"table-cell"))
            if (xml.isCharacters())
                text += xml.text();
        if (!type.isEmpty())
            cells << type + ':' + text;
    }
    QVERIFY2(cells.contains(QStringLiteral("string:'=1+2")) ||
                 cells.contains(QStringLiteral("string:=1+2")),
             qPrintable(cells.join(' ')));
    QVERIFY2(cells.contains(QStringLiteral("string:'-5")) ||
                 cells.contains(QStringLiteral("string:-5")),
             qPrintable(cells.join(' ')));
    QVERIFY2(cells.contains(QStringLiteral("float:1,500")) ||
                 cells.contains(QStringLiteral("float:1500")),
             qPrintable(cells.join(' ')));
    for (const QString& cell : cells)
        QVERIFY2(!cell.startsWith("formula") && cell != "float:3", qPrintable(cell));

    // Saved back as CSV (UTF-8) and read into the list: nothing to change.
    QDir(out.path()).mkpath("back");
    QVERIFY(QFile::rename(fods, out.filePath("back/list.fods")));
    convert(out.filePath("back/list.fods"), "csv:Text - txt - csv (StarCalc):44,34,76", "");
    const QString back = out.filePath("converted/list.csv");
    QVERIFY(QFile::exists(back));
    master::PriceMarks marks;
    const master::PriceImportResult result = master::ImportPriceList(run.dm, back, marks);
    QCOMPARE(result.rowsRead, 6);
    QCOMPARE(result.listRowsChanged, 0);
    QCOMPARE(result.unmatched + result.errors, 0);
}

int main(int argc, char** argv) {
    Application app(argc, argv);
    TestPrices test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_prices.moc"
