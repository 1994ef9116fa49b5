// composite_bench: the composite copy (F8 on the detail tab) on the large sample suite database,
// beside the engine's own time for the same work in isql-fb, in one run:
//  - each keystroke in the composite picker's search boxes to its lists painted, against the same
//    select for its first page in isql-fb;
//  - each move of the highlight to the lower list painted, against the lower list's select;
//  - a held down arrow: keys waiting in the queue move the highlight and load the lower list once;
//  - the copy of a 100-row composite into a 1,000-row detail list, against prepared inserts of the
//    same rows in one transaction (through the data layer and through isql-fb).
// isql-fb times come from SET STATS (engine's elapsed time per statement) or the engine's clock
// inside the script, so its start and attach are left out.
//
//   composite_bench [--large FILE] [--runs N]
// FILE defaults to /tmp/large.fdb; it is copied into a temporary folder first.

#include "BenchSupport.h"
#include "data/Loads.h"
#include "data/TDM2.h"
#include "data/TableLayouts.h"
#include "data/WorkTables.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "import/CompositeCopy.h"
#include "import/TForm_set_buzai.h"
#include "ui/PagedQueryModel.h"
#include "util/Text.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

namespace {

using namespace bench;

constexpr int kListRows = 1000;
constexpr int kCompositeRows = 100;
constexpr int kMoves = 20;
constexpr int kHeldKeys = 60;
const QString kCompositeName = QStringLiteral("ベンチ用複合部材");

using Rows = std::vector<std::vector<QVariant>>;

double Sum(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

// One search as typed: each prefix of `first` into Edit1, then each prefix of `second` into
// Edit2.
struct Typing {
    QString first;
    QString second;
};

const std::vector<Typing>& Typings() {
    static const std::vector<Typing> typings = {
        {QStringLiteral("しーと"), {}},
        {QStringLiteral("h=3.0"), {}},
        {QStringLiteral("足場"), QStringLiteral("脚立")},
        {QStringLiteral("墨出し"), QStringLiteral("ないぶ")},
    };
    return typings;
}

struct Step {
    QString edit1;
    QString edit2;
    QString label() const { return edit2.isEmpty() ? edit1 : edit1 + " & " + edit2; }
};

std::vector<Step> Steps() {
    std::vector<Step> steps;
    for (const Typing& t : Typings()) {
        for (int i = 1; i <= t.first.size(); ++i)
            steps.push_back({t.first.left(i), {}});
        for (int i = 1; i <= t.second.size(); ++i)
            steps.push_back({t.first, t.second.left(i)});
    }
    return steps;
}

// The picker's search with its forms written out, for its first page.
QString SearchSelect(const Step& step) {
    QStringList lines{
        QStringLiteral("select first %1 * from MAS_SIAGE01").arg(TForm_set_buzai::kPageRows),
        "where (NAME_01 is not null or NAME_02 is not null)"};
    for (const QString& text : {step.edit1, step.edit2}) {
        if (text.isEmpty())
            continue;
        QStringList tests;
        for (const QString& form : util::SearchForms(text)) {
            const QString pattern = Quoted('%' + form + '%');
            tests << QStringLiteral("NAME_01 like %1 or NAME_02 like %1").arg(pattern);
        }
        lines << "and (" + tests.join(" or ") + ")";
    }
    return lines.join('\n');
}

QString DetailSelect(int bui, int bangou) {
    return QStringLiteral("select * from MAS_SIAGE02 where BUI=%1 and BANGOU=%2 order by CNT")
        .arg(bui)
        .arg(bangou);
}

// ---- isql-fb ------------------------------------------------------------------------------------

// Elapsed times of the statements of a SET STATS script, in ms, in order.
std::vector<double> Elapsed(const QString& out) {
    static const QRegularExpression elapsed(QStringLiteral("Elapsed time\\s*=\\s*([0-9.]+) sec"));
    std::vector<double> ms;
    for (auto it = elapsed.globalMatch(out); it.hasNext();)
        ms.push_back(it.next().captured(1).toDouble() * 1000.0);
    return ms;
}

// The selects, each `rounds` times, in one session; per select the times of its rounds.
std::vector<std::vector<double>> IsqlSelects(const Isql& isql, const QString& database,
                                             const QStringList& selects, int rounds) {
    QByteArray script = "set stats on;\nset heading off;\n";
    for (int round = 0; round < rounds; ++round)
        for (const QString& select : selects)
            script += select.toUtf8() + ";\n";
    const std::vector<double> ms = Elapsed(QString::fromUtf8(isql.run(database, script).out));
    Expect(ms.size() == static_cast<size_t>(rounds * selects.size()),
           "isql-fb did not run every select");
    std::vector<std::vector<double>> per(selects.size());
    for (size_t i = 0; i < ms.size(); ++i)
        per[i % selects.size()].push_back(ms[i]);
    return per;
}

// The composite's rows inserted after the list and committed, between two readings of the
// engine's clock; then taken out again.
double IsqlInserts(const Isql& isql, const QString& database, const Rows& rows) {
    const QString head =
        "insert into MAS_03 (CNT," + data::kDetailList.columns.join(',') + ") values (";
    QString script;
    int n = kListRows + 1;
    for (const auto& row : rows) {
        QStringList values{QString::number(n++)};
        for (const QVariant& value : row)
            values << Literal(value);
        script += head + values.join(',') + ");\n";
    }
    const double ms =
        isql.run(database, Isql::Timed(script.toUtf8() + "commit;\n") +
                               QStringLiteral("delete from MAS_03 where CNT > %1;\ncommit;\n")
                                   .arg(kListRows)
                                   .toUtf8())
            .engineMs;
    Expect(ms >= 0, "isql-fb gave no time for the inserts");
    return ms;
}

// ---- the program
// ----------------------------------------------------------------------------------

void Run(db::Statement& statement, const QStringList& lines) {
    statement.close();
    statement.setLines(lines);
    statement.execute();
}

Rows ReadRows(db::Statement& source, const QStringList& lines) {
    source.close();
    source.setLines(lines);
    source.open();
    Rows rows;
    for (; !source.eof(); source.next()) {
        std::vector<QVariant> row;
        for (const QString& column : data::kDetailList.columns)
            row.push_back(source.field(column).value());
        rows.push_back(std::move(row));
    }
    source.close();
    return rows;
}

void InsertRows(db::Statement& insert, const QString& table, const Rows& rows, int firstCnt,
                const QVariant& bui = {}, const QVariant& bangou = {}) {
    insert.close();
    insert.setLines(data::InsertLines(data::kDetailList, table));
    int n = firstCnt;
    for (const auto& row : rows) {
        insert.bind("CNT", n++);
        for (qsizetype i = 0; i < data::kDetailList.columns.size(); ++i)
            insert.bind(data::kDetailList.columns[i], row[i]);
        if (bui.isValid())
            insert.bind("BUI", bui);
        if (bangou.isValid())
            insert.bind("BANGOU", bangou);
        insert.execute();
    }
}

struct Composite {
    int bui = 0;
    int bangou = 0;
};

// A composite of 100 detail rows added to the shared copy, and a detail list of 1,000 rows.
Composite Prepare(TDM2& dm) {
    Composite c;
    db::Statement& shared = dm.FDQ_KORVANTE;
    shared.setLines({"select first 1 BUI, max(BANGOU) + 1 as BANGOU from MAS_SIAGE01",
                     "group by BUI order by BUI"});
    shared.open();
    c.bui = shared.field("BUI").asInteger();
    c.bangou = shared.field("BANGOU").asInteger();
    shared.close();
    const Rows source = ReadRows(dm.FDQ_KORVANTE2,
                                 {QStringLiteral("select first %1 * from MAS_SIAGE02 order by BUI, "
                                                 "BANGOU, CNT")
                                      .arg(kListRows)});
    Expect(static_cast<int>(source.size()) == kListRows, "the sample has too few detail rows");
    {
        db::Transaction transaction(dm.FDConnection1);
        shared.close();
        shared.clear();
        shared.add("insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, TAN) values "
                   "(32000, :BUI, :BANGOU, :NAME, '式')");
        shared.bind("BUI", c.bui);
        shared.bind("BANGOU", c.bangou);
        shared.bind("NAME", kCompositeName);
        shared.execute();
        const Rows composite(source.begin() + 200, source.begin() + 200 + kCompositeRows);
        InsertRows(shared, "MAS_SIAGE02", composite, 1, c.bui, c.bangou);
        transaction.commit();
    }
    dm.FDConnection1.close();
    {
        db::Transaction transaction(dm.FDConnection_L);
        Run(dm.FDQ_UP, {"Delete from MAS_03"});
        InsertRows(dm.FDQ_UP, "MAS_03", source, 1);
        transaction.commit();
    }
    return c;
}

int CountLocal(TDM2& dm, const QString& sql) {
    dm.FDQ_UP2.setLines({sql});
    dm.FDQ_UP2.open();
    const int n = dm.FDQ_UP2.field(0).asInteger();
    dm.FDQ_UP2.close();
    return n;
}

void TypeInto(QLineEdit* edit, QChar ch) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(edit, &release);
}

// Until the lists are on screen: the events the key left (the lower list's load among them),
// then the paint.
void ShowLists(TForm_set_buzai& picker) {
    QCoreApplication::processEvents();
    picker.DBGrid1->viewport()->repaint();
    picker.DBGrid2->viewport()->repaint();
}

struct Measures {
    std::map<int, std::vector<double>> search;       // per step
    std::map<int, std::vector<double>> searchSelect; // the search alone
    std::map<int, int> searchRows;                   // per step
    std::vector<std::vector<double>> moves;          // per round, per move
    std::vector<std::vector<double>> selects;        // the lower list's load alone
    std::vector<std::pair<int, int>> movedTo;        // composites of the moves
    std::vector<int> moveRows;
    int heldMoved = 0;
    int heldLoads = 0;
    double heldMs = 0;
    std::vector<double> copy;
    std::vector<double> prepared;
    std::vector<double> reopen;
    std::vector<double> isqlInserts;
};

void MeasureSearch(TForm_set_buzai& picker, int rounds, Measures& f) {
    const std::vector<Step> steps = Steps();
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            if (i == 0 || steps[i - 1].edit1.size() > step.edit1.size() ||
                !step.edit1.startsWith(steps[i - 1].edit1)) {
                picker.Edit1->clear();
                picker.Edit2->clear();
                ShowLists(picker);
            }
            const bool second = !step.edit2.isEmpty();
            QLineEdit* edit = second ? picker.Edit2 : picker.Edit1;
            const QString& text = second ? step.edit2 : step.edit1;
            const double t = NowMs();
            TypeInto(edit, text.back());
            ShowLists(picker);
            f.search[static_cast<int>(i)].push_back(NowMs() - t);
            // The same search again, without the key, the lower list and the paint.
            const double s = NowMs();
            picker.Button1Click();
            f.searchSelect[static_cast<int>(i)].push_back(NowMs() - s);
            QCoreApplication::processEvents();
            Expect(picker.Edit1->text() == step.edit1 && picker.Edit2->text() == step.edit2,
                   "typed text went astray at " + step.label());
            f.searchRows[static_cast<int>(i)] = picker.FDQ_1.rowCount();
        }
    }
}

void MeasureMoves(TForm_set_buzai& picker, int rounds, Measures& f) {
    picker.Edit1->clear();
    picker.Edit2->clear();
    ShowLists(picker);
    picker.DBGrid1->setFocus();
    for (int round = 0; round < rounds; ++round) {
        picker.DBGrid1->setCurrentRow(0);
        ShowLists(picker);
        std::vector<double> ms, select;
        for (int i = 0; i < kMoves; ++i) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            const double t = NowMs();
            QCoreApplication::sendEvent(picker.DBGrid1, &down);
            QCoreApplication::processEvents();
            picker.DBGrid2->viewport()->repaint();
            ms.push_back(NowMs() - t);
            // The same load again, without the key and the paint.
            const double s = NowMs();
            picker.FollowComposite();
            select.push_back(NowMs() - s);
            const int row = picker.DBGrid1->currentRow();
            Expect(row == i + 1, "the highlight did not move");
            if (round == 0) {
                f.movedTo.push_back({picker.FDQ_1.field(row, "BUI").asInteger(),
                                     picker.FDQ_1.field(row, "BANGOU").asInteger()});
                f.moveRows.push_back(picker.FDQ_2.rowCount());
            }
        }
        f.moves.push_back(ms);
        f.selects.push_back(select);
    }

    // Key presses waiting in the queue, as a held key leaves them while the program is busy.
    picker.DBGrid1->setCurrentRow(0);
    ShowLists(picker);
    int resets = 0;
    const QMetaObject::Connection counting = QObject::connect(
        picker.DBGrid2->model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    const double t = NowMs();
    for (int i = 0; i < kHeldKeys; ++i)
        QCoreApplication::postEvent(picker.DBGrid1,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    // The keys, then what they left for the next turn of the event loop.
    QCoreApplication::processEvents();
    ShowLists(picker);
    f.heldMs = NowMs() - t;
    f.heldMoved = picker.DBGrid1->currentRow();
    // One load closes and opens the lower list.
    f.heldLoads = resets / 2;
    QObject::disconnect(counting);
    const int row = f.heldMoved;
    const int bui = picker.FDQ_1.field(row, "BUI").asInteger();
    const int bangou = picker.FDQ_1.field(row, "BANGOU").asInteger();
    Expect(picker.FDQ_2.rowCount() > 0 && picker.FDQ_2.field(0, "BUI").asInteger() == bui &&
               picker.FDQ_2.field(0, "BANGOU").asInteger() == bangou,
           "the lower list does not show the row the keys stopped on");
}

// From OK in the picker (the composite searched for by name) to the list reopened with the
// copies, then the same rows through prepared inserts in one transaction.
void MeasureCopy(TDM2& dm, TForm_set_buzai& picker, const Rows& compositeRows, int rounds,
                 Measures& f) {
    picker.Edit1->setText(kCompositeName);
    picker.Edit2->clear();
    for (int round = 0; round < rounds; ++round) {
        dm.FDQ_3.close();
        dm.FDQ_3.open();
        double t = 0;
        int found = 0;
        QTimer::singleShot(0, &picker, [&] {
            found = picker.FDQ_1.rowCount();
            t = NowMs();
            picker.BitBtn1->click();
        });
        CopyComposite(dm, picker);
        f.copy.push_back(NowMs() - t);
        Expect(found == 1, "the composite was not found by its name");
        // For contrast: what reading the whole list again would add.
        t = NowMs();
        dm.FDQ_3.close();
        dm.FDQ_3.open();
        f.reopen.push_back(NowMs() - t);
        Expect(dm.FDQ_3.recordCount() == kListRows + kCompositeRows &&
                   CountLocal(dm, "select count(*) from MAS_03") == kListRows + kCompositeRows,
               "the copy did not append the composite");
        Run(dm.FDQ_UP, {QStringLiteral("delete from MAS_03 where CNT > %1").arg(kListRows)});

        t = NowMs();
        {
            db::Transaction transaction(dm.FDConnection_L);
            db::Statement insert(dm.FDConnection_L);
            InsertRows(insert, "MAS_03", compositeRows, kListRows + 1);
            transaction.commit();
        }
        f.prepared.push_back(NowMs() - t);
        Run(dm.FDQ_UP, {QStringLiteral("delete from MAS_03 where CNT > %1").arg(kListRows)});
    }
}

void PrintRatio(const char* what, double program, double engine, double goal) {
    std::printf("  %-58s %9.1f %9.1f %7.2f  (goal <= %.1f)\n", what, program, engine,
                engine > 0 ? program / engine : 0.0, goal);
}

int Bench(const QString& largeSource, int rounds) {
    QTemporaryDir tmp;
    Expect(tmp.isValid(), "no temporary folder");
    const Workspace ws{tmp.path()};
    ws.make();
    std::printf("copying %s\n", qPrintable(largeSource));
    std::fflush(stdout);
    Expect(QFile::copy(largeSource, ws.sharedDatabase()), "copying the sample failed");
    QFile::setPermissions(ws.sharedDatabase(), QFile::ReadOwner | QFile::WriteOwner);
    QDir::setCurrent(ws.workDir());

    TDM2 dm;
    dm.DataModuleCreate(ws.workDir(), ws.root);
    dm.OpenDatabases(ws.root);
    data::RebuildWorkTables(dm.FDQ_UP);
    const Composite c = Prepare(dm);
    const Rows compositeRows = ReadRows(dm.FDQ_KORVANTE2, {DetailSelect(c.bui, c.bangou)});
    Expect(static_cast<int>(compositeRows.size()) == kCompositeRows, "composite not stored");
    dm.FDQ_3.open();

    Measures f;
    {
        TForm_set_buzai picker(dm);
        dm.FDConnection1.open();
        picker.show();
        ShowLists(picker);
        MeasureSearch(picker, rounds, f);
        MeasureMoves(picker, rounds, f);
        picker.done(2);
        MeasureCopy(dm, picker, compositeRows, rounds * 3, f);
    }

    // isql-fb on the same files, with this process detached from them.
    const Isql isql;
    std::vector<std::vector<double>> isqlSearch, isqlMoves;
    dm.FDQ_3.close();
    dm.FDConnection1.close();
    dm.FDConnection_L.close();
    if (isql.available()) {
        QStringList searches, details;
        for (const Step& step : Steps())
            searches << SearchSelect(step);
        for (const auto& [bui, bangou] : f.movedTo)
            details << DetailSelect(bui, bangou);
        isqlSearch = IsqlSelects(isql, ws.sharedDatabase(), searches, rounds);
        isqlMoves = IsqlSelects(isql, ws.sharedDatabase(), details, rounds);
        for (int round = 0; round < rounds * 3; ++round)
            f.isqlInserts.push_back(IsqlInserts(isql, ws.localDatabase(), compositeRows));
    }

    const std::vector<Step> steps = Steps();
    std::printf("\nComposite search: keystroke to both lists painted (the lower one follows the "
                "first row),\nagainst the same select for its first %d rows in isql-fb (SET STATS "
                "elapsed). ms, median of %d rounds\n",
                TForm_set_buzai::kPageRows, rounds);
    std::printf("  %-24s %6s %9s %9s %9s %7s %7s\n", "typed", "rows", "painted", "search",
                "isql-fb", "ratio", "ratio");
    std::vector<double> programAll, selectAll, isqlAll;
    for (size_t i = 0; i < steps.size(); ++i) {
        const double program = Median(f.search[static_cast<int>(i)]);
        const double select = Median(f.searchSelect[static_cast<int>(i)]);
        const double engine = isqlSearch.empty() ? 0 : Median(isqlSearch[i]);
        programAll.push_back(program);
        selectAll.push_back(select);
        isqlAll.push_back(engine);
        std::printf("  %-24s %6d %9.1f %9.1f %9.1f %7s %7s\n", qUtf8Printable(steps[i].label()),
                    f.searchRows[static_cast<int>(i)], program, select, engine,
                    engine > 0 ? qPrintable(QString::number(program / engine, 'f', 2)) : "-",
                    engine > 0 ? qPrintable(QString::number(select / engine, 'f', 2)) : "-");
    }
    std::printf("  painted: keystroke to both lists painted; search: the search alone, its first "
                "page in the list\n  (ratios: painted / isql-fb, search / isql-fb)\n");

    std::printf("\nHighlight moves: a down arrow to the lower list painted, against the lower "
                "list's select in isql-fb.\n");
    std::printf("  %-10s %6s %9s %9s %9s %7s\n", "composite", "rows", "painted", "select",
                "isql-fb", "ratio");
    std::vector<double> moveProgram, moveSelect, moveIsql;
    for (int i = 0; i < kMoves; ++i) {
        std::vector<double> per, perSelect;
        for (const auto& round : f.moves)
            per.push_back(round[i]);
        for (const auto& round : f.selects)
            perSelect.push_back(round[i]);
        const double program = Median(per);
        const double select = Median(perSelect);
        const double engine = isqlMoves.empty() ? 0 : Median(isqlMoves[i]);
        moveProgram.push_back(program);
        moveSelect.push_back(select);
        moveIsql.push_back(engine);
        std::printf("  %4d/%-5d %6d %9.1f %9.1f %9.1f %7s\n", f.movedTo[i].first,
                    f.movedTo[i].second, f.moveRows[i], program, select, engine,
                    engine > 0 ? qPrintable(QString::number(select / engine, 'f', 2)) : "-");
    }
    std::printf("  painted: key to the lower list painted; select: the lower list's load alone "
                "(ratio: select / isql-fb)\n");
    std::printf("\nHeld down arrow: %d key presses waiting at once moved the highlight %d rows "
                "and loaded the\nlower list %d time(s), for the row they stopped on; %.1f ms in "
                "all.\n",
                kHeldKeys, f.heldMoved, f.heldLoads, f.heldMs);

    std::printf(
        "\nCopy of a %d-row composite into a %d-row detail list (OK, read, insert, commit, "
        "list showing them),\nagainst prepared inserts of the same rows in one transaction. "
        "ms, median of %zu\n",
        kCompositeRows, kListRows, f.copy.size());
    std::printf("  %-58s %9.1f\n", "program: OK to the list showing the copies", Median(f.copy));
    std::printf("  %-58s %9.1f\n", "  for contrast: reading the 1,100-row list again",
                Median(f.reopen));
    std::printf("  %-58s %9.1f\n", "prepared inserts + commit, db::Statement", Median(f.prepared));
    if (!f.isqlInserts.empty())
        std::printf("  %-58s %9.1f\n", "inserts + commit in isql-fb (engine's clock)",
                    Median(f.isqlInserts));

    std::printf("\nSummary%52s %9s %9s %7s\n", "", "program", "engine", "ratio");
    PrintRatio("search alone, sum over all keystrokes vs isql-fb", Sum(selectAll), Sum(isqlAll),
               1.5);
    PrintRatio("search, keystroke to painted, sum vs isql-fb", Sum(programAll), Sum(isqlAll), 1.5);
    PrintRatio("highlight moves, lower list's load, sum vs isql-fb", Sum(moveSelect), Sum(moveIsql),
               1.5);
    PrintRatio("highlight moves, key to painted, sum vs isql-fb", Sum(moveProgram), Sum(moveIsql),
               1.5);
    PrintRatio("copy vs prepared inserts (db::Statement)", Median(f.copy), Median(f.prepared), 2.0);
    if (!f.isqlInserts.empty())
        PrintRatio("copy vs inserts in isql-fb", Median(f.copy), Median(f.isqlInserts), 2.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto [largeSource, rounds] = ParseLargeSampleArgs();
    try {
        return Bench(largeSource, rounds);
    } catch (const db::Error& e) {
        std::fprintf(stderr, "database error: %s\n", qUtf8Printable(e.text()));
    } catch (const Failure& e) {
        std::fprintf(stderr, "composite_bench: %s\n", qUtf8Printable(e.text()));
    }
    return 1;
}
