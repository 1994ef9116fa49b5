// output_bench: the CSV export (ExportGridToCsv) of the large sample's biggest summary list
// and of a detail list of 100,000 rows, beside the time merely to read those rows into the
// list (the dataset's open: select and fetch) and beside isql-fb selecting the same rows into
// a text file. Goal: the export within 2x of the read.

#include "WindowBench.h"
#include "app/TForm1.h"
#include "data/TDM2.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "output/CsvExport.h"
#include "ui/DataGrid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

using namespace bench;

constexpr int kDetailRows = 100000;

double Time(const std::function<void()>& work) {
    const qint64 start = NowNs();
    work();
    return Ms(NowNs() - start);
}

struct Series {
    std::vector<double> values;
    double median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double min() const {
        return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
    }
};

// isql-fb selects the rows into a file; the engine's clock around it leaves out the start of
// the process and the attach. The script prints the time as "ms <number>".
// The engine's select of the same rows into a file, by its own clock.
double IsqlSelectMs(const Isql& isql, const QString& database, const QString& table,
                    const QString& dir) {
    const QByteArray out = QFile::encodeName(dir + "/select.txt");
    return isql
        .run(database, Isql::Timed("output " + out + ";\nselect * from " + table.toLatin1() +
                                   " order by CNT;\noutput;\n"))
        .engineMs;
}

struct ListFigures {
    QString title;
    int rows = 0;
    qint64 bytes = 0;
    Series read;
    Series exportCsv;
    Series replaceOnly;
    double isql = -1;
};

// Reads the list and exports it, `runs` times each.
ListFigures Measure(const QString& title, db::Dataset& list, const ui::DataGrid& grid,
                    const QString& file, int runs) {
    ListFigures f;
    f.title = title;
    for (int run = 0; run < runs; ++run) {
        list.close();
        f.read.values.push_back(Time([&] { list.open(); }));
        output::CsvExportResult result;
        f.exportCsv.values.push_back(Time([&] { result = output::ExportGridToCsv(file, grid); }));
        f.rows = result.rows;
        f.bytes = QFileInfo(file).size();
    }
    Expect(f.rows == list.recordCount(), title + ": not every row exported");
    // The safe replacement alone: the same bytes written to a temporary file, synced and
    // renamed over the target.
    QFile written(file);
    Expect(written.open(QIODevice::ReadOnly), "cannot read " + file);
    const QByteArray bytes = written.readAll();
    for (int run = 0; run < runs; ++run) {
        f.replaceOnly.values.push_back(Time([&] {
            QSaveFile save(file);
            Expect(save.open(QIODevice::WriteOnly) && save.write(bytes) == bytes.size() &&
                       save.commit(),
                   "cannot replace " + file);
        }));
    }
    return f;
}

void Print(const ListFigures& f) {
    std::printf("\n%s: %d rows, %lld bytes of CSV\n", qUtf8Printable(f.title), f.rows,
                static_cast<long long>(f.bytes));
    std::printf("  %-56s %10.1f (%8.1f)\n", "read: the list's open (select, fetch into memory)",
                f.read.median(), f.read.min());
    std::printf("  %-56s %10.1f (%8.1f)\n", "export: ExportGridToCsv to a file",
                f.exportCsv.median(), f.exportCsv.min());
    std::printf("  %-56s %10.1f (%8.1f)\n",
                "   of which: the same bytes through QSaveFile (write, sync)",
                f.replaceOnly.median(), f.replaceOnly.min());
    if (f.isql >= 0)
        std::printf("  %-56s %10.1f\n", "isql-fb: select of the same rows into a file", f.isql);
    else
        std::printf("  %-56s %10s\n", "isql-fb: select of the same rows into a file", "-");
    const double ratio = f.exportCsv.median() / f.read.median();
    std::printf("  %-56s %9.2fx %s\n", "export / read (goal: within 2x)", ratio,
                ratio <= 2.0 ? "met" : "missed");
    if (f.isql > 0)
        std::printf("  %-56s %9.2fx\n", "export / isql-fb", f.exportCsv.median() / f.isql);
}

int Bench(const QString& sample, int runs) {
    QTemporaryDir root;
    Expect(root.isValid(), "no temporary folder");
    const Workspace ws{root.path()};
    ws.make();
    // The sample stays as it is: the program works on a copy.
    Expect(QProcess::execute("cp", {"--reflink=auto", sample, ws.sharedDatabase()}) == 0,
           "cannot copy " + sample);
    QDir::setCurrent(ws.workDir());

    TDM2 dm;
    TForm1 form(dm);
    dm.DataModuleCreate(form.WorkDir, form.ParentFolder);
    form.StartupDone = 1;
    form.LoadsBlocked = 0;
    dm.OpenDatabases(form.ParentFolder);
    form.Button3->click();
    form.Button2->click();

    // The biggest summary list of the sample.
    db::Statement biggest(dm.FDConnection1);
    biggest.add("select first 1 BUI, count(*) from MAS_SIAGE01 group by BUI order by 2 desc");
    biggest.open();
    const int bui = biggest.field(0).asInteger();
    const int summaries = biggest.field(1).asInteger();
    biggest.close();
    for (int r = 1; r <= dm.FDQ_1.recordCount(); ++r) {
        dm.FDQ_1.moveTo(r);
        if (dm.FDQ_1.field("BUI").asInteger() == bui)
            break;
    }
    form.Button4->click();
    Expect(dm.FDQ_2.recordCount() == summaries, "the summary list is not the biggest one");
    ListFigures summary =
        Measure(QStringLiteral("summary list of category %1 (FDQ_2, DBGrid8)").arg(bui), dm.FDQ_2,
                *form.DBGrid8, ws.file("summary.csv"), runs);

    // A detail list of kDetailRows rows, made from the sample's own detail rows in the order
    // of the list.
    dm.FDQ_3.close();
    dm.FDQ_UP.setLines({"Delete from MAS_03"});
    dm.FDQ_UP.execute();
    {
        db::Statement read(dm.FDConnection1);
        read.add(QStringLiteral("select first %1 BUI, BANGOU, KAMOKU, NAME_01, NAME_02, TAN_SUU, "
                                "KIN_01, KIN_02, TAN from MAS_SIAGE02")
                     .arg(kDetailRows));
        read.open();
        db::Transaction transaction(dm.FDConnection_L);
        db::Statement insert(dm.FDConnection_L);
        insert.setLines({"insert into MAS_03 (CNT, BUI, BANGOU, KAMOKU, NAME_01, NAME_02, "
                         "TAN_SUU, KIN_01, KIN_02, TAN) values (:CNT, :BUI, :BANGOU, :KAMOKU, "
                         ":NAME_01, :NAME_02, :TAN_SUU, :KIN_01, :KIN_02, :TAN)"});
        int cnt = 0;
        for (; !read.eof(); read.next()) {
            insert.bind("CNT", ++cnt);
            for (const char* name : {"BUI", "BANGOU", "KAMOKU", "NAME_01", "NAME_02", "TAN_SUU",
                                     "KIN_01", "KIN_02", "TAN"})
                insert.bind(QString::fromLatin1(name), read.field(name).value());
            insert.execute();
        }
        transaction.commit();
        Expect(cnt == kDetailRows, QStringLiteral("the sample has only %1 detail rows").arg(cnt));
    }
    dm.FDQ_3.open();
    ListFigures details = Measure(QStringLiteral("detail list (FDQ_3, DBGrid9)"), dm.FDQ_3,
                                  *form.DBGrid9, ws.file("details.csv"), runs);

    const Isql isql;
    if (isql.available()) {
        // Embedded, one process at a time opens the file: this one lets go of it meanwhile.
        dm.FDQ_2.close();
        dm.FDQ_3.close();
        dm.FDConnection_L.close();
        summary.isql = IsqlSelectMs(isql, ws.localDatabase(), "MAS_02", ws.root);
        details.isql = IsqlSelectMs(isql, ws.localDatabase(), "MAS_03", ws.root);
    }

    std::printf("=== CSV export, %s, %d runs, ms median (min)\n", qUtf8Printable(sample), runs);
    Print(summary);
    Print(details);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return bench::RunWindowBench(
        argc, argv,
        "Times the CSV export of the biggest summary list and of 100,000 detail rows against "
        "reading them, and against isql-fb selecting them into a file.",
        5, [](const bench::Options& options) { return Bench(options.large, options.runs); });
}
