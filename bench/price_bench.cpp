// price_bench: the revision tab's price tools on a copy of the large sample:
//  - F9's import of a 20,000-row price list into the list of all members, against reading the
//    same file with a plain CSV split plus the list's load (goal: within 2x);
//  - a highlight move in the revision list with the where-used grid, from the key to the grid
//    painted, against isql-fb selecting that member's rows (goal: 0.25x; the table has no index
//    on the names, so the engine reads all of it);
//  - the list's load in the window (button to list painted, the where-used read starting
//    beside it) against isql-fb's grouped select of the load (goal: 1.5x), and the longest the
//    window's event loop waited while the where-used read ran.

#include "WindowBench.h"
#include "app/TForm1.h"
#include "app/WhereUsedPanel.h"
#include "data/TDM2.h"
#include "master/MasterCommands.h"
#include "master/PriceImport.h"
#include "master/WhereUsed.h"
#include "platform/AnsiText.h"
#include "ui/DataGrid.h"
#include "util/Csv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>

namespace {

using namespace bench;

constexpr int kPriceRows = 20000;
constexpr int kMoves = 15;

// The rows of the list the highlight moves start from, spread over it.
int MoveRow(int move, int members) {
    return (move + 1) * members / (kMoves + 2);
}

// A text as a select of isql-fb compares it: an empty list value stands for null or empty.
QString Equals(const QString& column, const QString& value) {
    return value.isEmpty() ? QStringLiteral("(%1 is null or %1 = '')").arg(column)
                           : QStringLiteral("%1 = %2").arg(column, Quoted(value));
}

// The price list: every member of the list with both prices raised by a tenth, then items of a
// supplier's book that the master does not use, up to kPriceRows rows; written as F10 writes
// (code page 932, every cell quoted, formula-like texts guarded).
void WritePriceList(const db::Dataset& list, const QString& path) {
    Expect(list.recordCount() <= kPriceRows,
           QStringLiteral("the list has %1 members").arg(list.recordCount()));
    QString text = QStringLiteral("\"名称\",\"摘要\",\"単位\",\"原価\",\"単価\"\r\n");
    const auto cell = [](const QString& t) {
        return '"' + util::FormulaSafeText(t).replace('"', "\"\"") + '"';
    };
    for (int row = 0; row < kPriceRows; ++row) {
        QStringList cells;
        if (row < list.recordCount()) {
            for (const char* field : {"NAME_01", "NAME_02", "TAN"})
                cells << cell(list.value(row, list.fieldIndex(field)).toString());
            for (const char* field : {"KIN_01", "KIN_02"})
                cells << cell(QString::number(
                    std::round(list.value(row, list.fieldIndex(field)).toDouble() * 1.1 + 1)));
        } else {
            cells << cell(QStringLiteral("取扱品%1").arg(row)) << cell("")
                  << cell(QStringLiteral("個")) << cell(QString::number(row % 5000 + 10))
                  << cell(QString::number(row % 7000 + 20));
        }
        text += cells.join(',') + "\r\n";
    }
    bool ok = true;
    const QByteArray bytes = platform::ToCp932(text, &ok);
    Expect(ok, "the price list has characters code page 932 cannot hold");
    Expect(WriteFile(path, bytes), "cannot write " + path);
}

// A plain CSV read of the same file: bytes, code page 932, lines, cells between quotes.
int PlainParse(const QString& path) {
    QFile file(path);
    Expect(file.open(QIODevice::ReadOnly), "cannot read " + path);
    const QString text = platform::FromCp932(file.readAll());
    int cells = 0;
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        cells += static_cast<int>(line.mid(1, line.size() - 2).split("\",\"").size());
    return cells;
}

// The window on a copy of the sample, the revision tab showing. The event loop is watched
// throughout: the longest gap between two ticks of a 5 ms timer is the longest it waited.
class Window {
public:
    // The form takes its folders from the working directory: the workspace's.
    Window() : form_(dm_) {
        dm_.DataModuleCreate(form_.WorkDir, form_.ParentFolder);
        form_.StartupDone = 1;
        form_.LoadsBlocked = 0;
        dm_.OpenDatabases(form_.ParentFolder);
        form_.Button3->click();
        form_.show();
        form_.PageControl1->setCurrentIndex(3);
        QApplication::processEvents();
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            if (watching_)
                longestGap_ = std::max(longestGap_, Ms(sinceTick_.nsecsElapsed()));
            sinceTick_.restart();
        });
        tick_.start(5);
    }

    TDM2& dm() { return dm_; }
    db::Dataset& list() { return dm_.FDQ_0; }

    // 読込 clicked to list painted, then until the where-used read beside it has ended.
    void load(Figures& f, bool counted) {
        const double start = NowMs();
        form_.SpeedButton1->click();
        form_.DBGrid17->viewport()->repaint();
        const double painted = NowMs();
        longestGap_ = 0;
        watching_ = true;
        sinceTick_.restart();
        while (!form_.WhereUsed->isReady() || form_.WhereUsed->isReading())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        watching_ = false;
        Expect(form_.WhereUsed->failure().isEmpty(), form_.WhereUsed->failure());
        if (counted) {
            f.add("load", painted - start);
            f.add("whereUsed", NowMs() - start);
            f.add("gap", longestGap_);
        }
    }

    // Highlight moves spread over the list, each a Down key to the where-used grid painted.
    void moves(Figures& f, bool counted) {
        bool shown = false;
        const QMetaObject::Connection c = QObject::connect(
            form_.WhereUsedPanel1, &app::WhereUsedPanel::shown, [&] { shown = true; });
        for (int m = 0; m < kMoves; ++m) {
            list().moveTo(MoveRow(m, list().recordCount()));
            QApplication::processEvents();
            shown = false;
            const double start = NowMs();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(form_.DBGrid17, &press);
            QApplication::sendEvent(form_.DBGrid17, &release);
            while (!shown)
                QApplication::processEvents();
            form_.WhereUsedPanel1->repaint();
            if (counted)
                f.add("move", NowMs() - start);
        }
        QObject::disconnect(c);
    }

    // Embedded, one process at a time opens the file: the window lets go of it.
    void release() {
        list().close();
        dm_.FDConnection1.close();
    }

private:
    TDM2 dm_;
    TForm1 form_;
    QTimer tick_;
    QElapsedTimer sinceTick_;
    double longestGap_ = 0;
    bool watching_ = false;
};

// The plain read and the list's load, then F9's import of the same file into the list.
void Import(TDM2& dm, const QString& priceList, Figures& f, bool counted) {
    const int members = dm.FDQ_0.recordCount();
    double start = NowMs();
    Expect(PlainParse(priceList) == kPriceRows * 5 + 5, "the plain parse lost cells");
    const double parsed = NowMs();
    master::LoadRevisionList(dm, "", "", 0);
    const double reloaded = NowMs();
    master::PriceMarks marks;
    const master::PriceImportResult r = master::ImportPriceList(dm, priceList, marks);
    const double imported = NowMs();
    Expect(r.rowsRead == kPriceRows && r.unmatched == kPriceRows - members && r.errors == 0 &&
               r.listRowsChanged > 0,
           QStringLiteral("the import took %1 rows, changed %2, %3 unmatched, %4 errors")
               .arg(r.rowsRead)
               .arg(r.listRowsChanged)
               .arg(r.unmatched)
               .arg(r.errors));
    if (counted) {
        f.add("parse", parsed - start);
        f.add("reload", reloaded - parsed);
        f.add("parse+reload", reloaded - start);
        f.add("import", imported - reloaded);
    }
}

// The select of the member a highlight move lands on.
QByteArray MemberSelect(const db::Dataset& list, int row) {
    QString where = QStringLiteral("BANGOU > 0");
    for (const char* field : {"NAME_01", "NAME_02", "TAN"})
        where += " and " + Equals(field, list.value(row, list.fieldIndex(field)).toString());
    return ("select * from MAS_SIAGE02 where " + where + ";\n").toUtf8();
}

// isql-fb on the same file, by the engine's own clock.
void EngineFigures(const Isql& isql, const QString& database, const QList<QByteArray>& members,
                   int runs, Figures& f) {
    for (int run = 0; run < runs; ++run) {
        f.add("isql.load", isql.run(database, Isql::Timed(kRevisionLoadSelect)).engineMs);
        for (const QByteArray& select : members)
            f.add("isql.member", isql.run(database, Isql::Timed(select)).engineMs);
    }
}

void Print(const Figures& f, const Options& options, int members) {
    std::printf("=== price tools, copy of %s, %d counted rounds, ms median (min)\n",
                qUtf8Printable(options.large), options.runs);
    std::printf("\nlist of all %d members; price list of %d rows (every member, then items the "
                "master does not use)\n",
                members, kPriceRows);
    f.row("window: 読込 clicked to list painted", "load");
    f.row("isql-fb: the load's grouped select (engine's clock)", "isql.load");
    f.row("window: where-used read beside it, click to complete", "whereUsed");
    f.row("window: longest wait of the event loop during that read", "gap");
    f.row("plain CSV read of the price list (bytes, decode, split)", "parse");
    f.row("the list's load (master::LoadRevisionList)", "reload");
    f.row("F9's import (master::ImportPriceList)", "import");
    f.row("highlight move, Down key to where-used grid painted", "move");
    f.row("isql-fb: select of that member's rows (engine's clock)", "isql.member");
    std::printf("\nratios of medians\n");
    f.ratio("import / (plain CSV read + list's load)", "import", "parse+reload", 2.0);
    f.ratio("highlight move / isql-fb member select", "move", "isql.member", 0.25);
    f.ratio("window load / isql-fb grouped select", "load", "isql.load", 1.5);
}

int Bench(const Options& options) {
    Expect(QDir().mkpath(options.dir), "cannot make " + options.dir);
    QTemporaryDir root(options.dir + "/price-XXXXXX");
    Expect(root.isValid(), "no folder in " + options.dir);
    const Workspace ws{root.path()};
    ws.make();
    Expect(QProcess::execute("cp", {"--reflink=auto", options.large, ws.sharedDatabase()}) == 0,
           "cannot copy " + options.large);

    QDir::setCurrent(ws.workDir());
    Window window;
    Figures f;
    const QString priceList = ws.file("prices.csv");
    for (int round = 0; round <= options.runs; ++round) {
        const bool counted = round > 0;
        window.load(f, counted);
        window.moves(f, counted);
        if (round == 0)
            WritePriceList(window.list(), priceList);
        Import(window.dm(), priceList, f, counted);
    }

    const int members = window.list().recordCount();
    const Isql isql;
    if (isql.available()) {
        QList<QByteArray> selects;
        // The row after each Down key.
        for (int m = 0; m < kMoves; ++m)
            selects << MemberSelect(window.list(), MoveRow(m, members) + 1);
        window.release();
        EngineFigures(isql, ws.sharedDatabase(), selects, options.runs, f);
    }
    Print(f, options, members);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return bench::RunWindowBench(
        argc, argv,
        "Times F9's price import, a highlight move with the where-used grid and the revision "
        "list's load on a copy of the large sample, against a plain CSV read and isql-fb.",
        3, Bench);
}
