// data_paths_bench: the paths of a detail list of 1,000 rows - the detail load, an append and a
// delete in the middle, each of which rewrites the local table - beside the engine's limit for
// the same rows: prepared inserts of them in one transaction, through the data layer and through
// isql-fb. Then the detail load exactly as the tab runs it, with the attachments its disconnect
// leaves behind, and the memory and the opening time of a dataset of 100,000 detail rows.

#include "BenchSupport.h"
#include "data/Loads.h"
#include "data/TDM2.h"
#include "data/TableLayouts.h"
#include "data/WorkTables.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "sampledb/SampleDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

using namespace bench;

constexpr int kListRows = 1000;
constexpr int kDeletedRow = 500;
constexpr int kLargeRows = 100000;

db::ConnectionParams EmbeddedParams(const QString& path) {
    return db::ConnectionParams(Embedded(path));
}

QVariant SelectOne(db::Connection& connection, const QString& sql) {
    db::Statement statement(connection);
    statement.add(sql);
    statement.open();
    const QVariant value = statement.field(0).value();
    statement.close();
    return value;
}

struct Summary {
    int bui = 0;
    int bangou = 0;
};

// Appends to the first category a summary whose details are copies of the first stored detail
// rows of the sample: real names, quantities and prices, in several cost categories.
Summary AddLongSummary(db::Connection& connection, int rows) {
    Summary s;
    s.bui = SelectOne(connection, "select first 1 BUI from MAS_BUI order by CNT").toInt();
    s.bangou = SelectOne(connection, QStringLiteral("select coalesce(max(BANGOU), 0) + 1 from "
                                                    "MAS_SIAGE01 where BUI = %1")
                                         .arg(s.bui))
                   .toInt();
    const int cnt = SelectOne(connection, QStringLiteral("select coalesce(max(CNT), 0) + 1 from "
                                                         "MAS_SIAGE01 where BUI = %1")
                                              .arg(s.bui))
                        .toInt();
    db::Transaction transaction(connection);
    db::Statement statement(connection);
    statement.setLines(
        {"insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, NAME_02, TAN_SUU, TAN,",
         "  KIN_01, KIN_02, KIN_03, KIN_04, BL_KUBUN, BM_KUBUN, BS_KUBUN)",
         "select first " + QString::number(rows) +
             " row_number() over (order by BUI, BANGOU, CNT), :BUI, :BANGOU,",
         "  KAMOKU, NAME_01, NAME_02, TAN_SUU, TAN, KIN_01, KIN_02, KIN_03, KIN_04,",
         "  BL_KUBUN, BM_KUBUN, BS_KUBUN", "from MAS_SIAGE02 order by BUI, BANGOU, CNT"});
    statement.bind("BUI", s.bui);
    statement.bind("BANGOU", s.bangou);
    statement.execute();
    statement.setLines({"select sum(KIN_03), sum(KIN_04) from MAS_SIAGE02",
                        "where BUI = :BUI and BANGOU = :BANGOU"});
    statement.bind("BUI", s.bui);
    statement.bind("BANGOU", s.bangou);
    statement.open();
    const QVariant cost = statement.field(0).value();
    const QVariant sales = statement.field(1).value();
    statement.setLines({"insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, TAN, KIN_01, KIN_02)",
                        "values (:CNT, :BUI, :BANGOU, :NAME_01, :TAN, :KIN_01, :KIN_02)"});
    statement.bind("CNT", cnt);
    statement.bind("BUI", s.bui);
    statement.bind("BANGOU", s.bangou);
    statement.bind("NAME_01", QStringLiteral("明細%1行の歩掛").arg(rows));
    statement.bind("TAN", QStringLiteral("式"));
    statement.bind("KIN_01", cost);
    statement.bind("KIN_02", sales);
    statement.execute();
    transaction.commit();
    return s;
}

// The shared database: the demo sample and one summary of kListRows details. Made once.
bool PrepareShared(const Workspace& ws, Summary& summary) {
    QDir().mkpath(ws.workDir());
    const QString path = ws.sharedDatabase();
    if (!QFileInfo::exists(path)) {
        std::printf("making %s ...\n", qPrintable(path));
        std::fflush(stdout);
        try {
            sampledb::CreateSampleDatabase(EmbeddedParams(path), sampledb::SampleSize::Demo);
            db::Connection connection("bench");
            connection.setParams(Embedded(path));
            AddLongSummary(connection, kListRows);
        } catch (const db::Error& e) {
            std::fprintf(stderr, "making the shared database failed: %s\n", qPrintable(e.text()));
            QFile::remove(path);
            return false;
        }
    }
    db::Connection connection("bench");
    connection.setParams(Embedded(path));
    db::Statement statement(connection);
    statement.add("select first 1 BUI, BANGOU, count(*) from MAS_SIAGE02");
    statement.add("group by BUI, BANGOU order by 3 desc");
    statement.open();
    summary.bui = statement.field(0).asInteger();
    summary.bangou = statement.field(1).asInteger();
    const int rows = statement.field(2).asInteger();
    statement.close();
    if (rows != kListRows) {
        std::fprintf(stderr, "%s: the longest list holds %d rows, not %d; remove the file\n",
                     qPrintable(path), rows, kListRows);
        return false;
    }
    return true;
}

void MoveTo(db::Dataset& dataset, const char* field, int value) {
    for (dataset.first(); !dataset.eof(); dataset.next())
        if (dataset.field(field).asInteger() == value)
            return;
    throw Failure(QStringLiteral("%1: no row with %2 = %3").arg(dataset.name(), field).arg(value));
}

using Rows = std::vector<std::vector<QVariant>>;

int CountLocal(TDM2& dm, const QString& sql) {
    db::Statement& up = dm.FDQ_UP;
    up.close();
    up.clear();
    up.add(sql);
    up.open();
    const int n = up.field(0).asInteger();
    up.close();
    return n;
}

// The list as the load numbers it: CNT 1..n and the row's values in the list's column order.
void CheckList(TDM2& dm, int rows, int recNo, const char* what) {
    Expect(dm.FDQ_3.recordCount() == rows && dm.FDQ_3.recNo() == recNo,
           QStringLiteral("%1: %2 rows on record %3, expected %4 on %5")
               .arg(what)
               .arg(dm.FDQ_3.recordCount())
               .arg(dm.FDQ_3.recNo())
               .arg(rows)
               .arg(recNo));
    const int numbered = CountLocal(dm, QStringLiteral("select count(distinct CNT) from MAS_03 "
                                                       "where CNT between 1 and %1")
                                            .arg(rows));
    const int stored = CountLocal(dm, "select count(*) from MAS_03");
    Expect(numbered == rows && stored == rows,
           QStringLiteral("%1: MAS_03 holds %2 rows, %3 numbered 1..%4")
               .arg(what)
               .arg(stored)
               .arg(numbered)
               .arg(rows));
}

// The engine's limit: the rows inserted into MAS_03 through one prepared statement in one
// transaction. The table is emptied beforehand, outside the measured time.
qint64 PreparedInserts(TDM2& dm, const Rows& rows) {
    dm.FDQ_UP.setLines({"Delete from MAS_03"});
    dm.FDQ_UP.execute();
    const qint64 start = NowNs();
    db::Transaction transaction(dm.FDConnection_L);
    db::Statement insert(dm.FDConnection_L);
    insert.setLines(data::InsertLines(data::kDetailList, "MAS_03"));
    int n = 1;
    for (const auto& row : rows) {
        insert.bind("CNT", n++);
        for (qsizetype i = 0; i < data::kDetailList.columns.size(); ++i)
            insert.bind(data::kDetailList.columns[i], row[i]);
        insert.execute();
    }
    transaction.commit();
    return NowNs() - start;
}

// A list rewrite as the row-order handlers do it, except that the copy back is one statement
// numbering the rows in the engine: what the handlers would cost without a statement per row.
void SetBasedRewrite(TDM2& dm, const QString& change) {
    dm.FDQ_3.close();
    const QString columns = data::kDetailList.columns.join(',');
    db::Transaction transaction(dm.FDConnection_L);
    for (const QString& sql :
         {QStringLiteral("Delete from MAS_03W"),
          QStringLiteral("Insert into MAS_03W select * from MAS_03 order by CNT"), change,
          QStringLiteral("Delete from MAS_03"),
          "Insert into MAS_03 (CNT," + columns + ") select row_number() over (order by CNT)," +
              columns + " from MAS_03W order by CNT"}) {
        dm.FDQ_UP.setLines({sql});
        dm.FDQ_UP.execute();
    }
    transaction.commit();
    dm.FDQ_3.open();
}

// The inserts and their commit between two readings of the engine's clock, so that the time
// comes without isql-fb's start and attach: the script prints it as "ms <number>".
QByteArray InsertScript(const Rows& rows) {
    const QString head =
        "insert into MAS_03 (CNT," + data::kDetailList.columns.join(',') + ") values (";
    QString script;
    int n = 1;
    for (const auto& row : rows) {
        QStringList values{QString::number(n++)};
        for (const QVariant& value : row)
            values << Literal(value);
        script += head + values.join(',') + ");\n";
    }
    return Isql::Timed(script.toUtf8() + "commit;\n");
}

void Read(db::Statement& statement, const QStringList& lines, const QStringList& columns) {
    statement.close();
    statement.setLines(lines);
    statement.open();
    for (; !statement.eof(); statement.next())
        for (const QString& column : columns)
            statement.field(column).value();
    statement.close();
}

struct Leftovers {
    int attachments = 0;
    int transactions = 0;
};

// Attachments to the database in this process's engine, and their open transactions, besides
// the asking one.
Leftovers CountLeftovers(const QString& path) {
    db::Connection connection("monitor");
    connection.setParams(Embedded(path));
    Leftovers l;
    l.attachments = SelectOne(connection, "select count(*) from MON$ATTACHMENTS where "
                                          "MON$ATTACHMENT_ID <> CURRENT_CONNECTION and "
                                          "MON$SYSTEM_FLAG = 0")
                        .toInt();
    l.transactions = SelectOne(connection, "select count(*) from MON$TRANSACTIONS where "
                                           "MON$ATTACHMENT_ID <> CURRENT_CONNECTION")
                         .toInt();
    return l;
}

long VmRssKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Freed blocks go back to the system, so that VmRSS before an open is not a heap still holding
// the previous open's rows.
long TrimmedRssKb() {
    malloc_trim(0);
    return VmRssKb();
}

struct Memory {
    long beforeKb = 0;
    long afterKb = 0;
    long closedKb = 0;
};

int Bench(const Workspace& ws, int runs, const Isql& isql) {
    Summary summary;
    if (!PrepareShared(ws, summary))
        return 1;
    QDir(ws.localDir()).removeRecursively();
    QDir().mkpath(ws.localDir());
    QDir::setCurrent(ws.workDir());

    TDM2 dm;
    dm.DataModuleCreate(ws.workDir(), ws.root);
    dm.OpenDatabases(ws.root);
    data::RebuildWorkTables(dm.FDQ_UP);
    data::LoadCategories(dm);
    MoveTo(dm.FDQ_1, "BUI", summary.bui);
    data::LoadSummaries(dm);
    MoveTo(dm.FDQ_2, "BANGOU", summary.bangou);
    data::LoadDetails(dm);
    const Rows rows = data::DatasetRows(dm.FDQ_3, data::kDetailList);
    Expect(static_cast<int>(rows.size()) == kListRows, "the list was not loaded whole");
    const QStringList detailSelect = {
        "Select * from MAS_SIAGE02", "where BUI=" + QString::number(summary.bui),
        "and BANGOU=" + QString::number(summary.bangou), "order by BANGOU,KAMOKU,CNT"};

    const QByteArray insertsScript = InsertScript(rows);

    Figures f;
    // Round 0 warms the caches and is not counted.
    for (int round = 0; round <= runs; ++round) {
        const bool counted = round > 0;
        auto timed = [&](const char* key, const auto& work) {
            const qint64 start = NowNs();
            work();
            if (counted)
                f.add(key, Ms(NowNs() - start));
        };
        // The previous load left its reader open; closed here, the tab's disconnect detaches
        // for real (see the last figures for what happens when it is left open).
        dm.FDQ_KORVANTE2.close();
        timed("load.tab", [&] {
            dm.FDConnection1.close();
            data::LoadDetails(dm);
        });
        CheckList(dm, kListRows, 1, "detail load");
        timed("load.open", [&] { data::LoadDetails(dm); });
        dm.FDQ_KORVANTE2.close();
        timed("part.attach", [&] {
            dm.FDConnection1.close();
            dm.FDConnection1.open();
        });
        {
            // With another attachment the engine keeps the database and its page cache open
            // over the load's disconnect.
            db::Connection keeper("keeper");
            keeper.setParams(Embedded(ws.sharedDatabase()));
            keeper.open();
            dm.FDQ_KORVANTE2.close();
            timed("load.kept", [&] {
                dm.FDConnection1.close();
                data::LoadDetails(dm);
            });
            dm.FDQ_KORVANTE2.close();
            timed("part.attach.kept", [&] {
                dm.FDConnection1.close();
                dm.FDConnection1.open();
            });
        }
        timed("part.read",
              [&] { Read(dm.FDQ_KORVANTE2, detailSelect, data::kDetailList.columns); });
        timed("part.open", [&] {
            dm.FDQ_3.close();
            dm.FDQ_3.open();
        });
        timed("append", [&] { dm.FDQ_3.append(); });
        CheckList(dm, kListRows + 1, kListRows + 1, "append");
        timed("delete", [&] {
            dm.FDQ_3.moveTo(kDeletedRow);
            dm.FDQ_3.remove();
        });
        CheckList(dm, kListRows, kDeletedRow, "delete");
        timed("what-if.append", [&] {
            SetBasedRewrite(dm, "Insert into MAS_03W (CNT) values "
                                "((select coalesce(max(CNT), 0) + 1 from MAS_03W))");
            dm.FDQ_3.last();
        });
        CheckList(dm, kListRows + 1, kListRows + 1, "set-based append");
        timed("what-if.delete", [&] {
            SetBasedRewrite(dm,
                            QStringLiteral("Delete from MAS_03W where CNT=%1").arg(kDeletedRow));
            dm.FDQ_3.moveTo(kDeletedRow);
        });
        CheckList(dm, kListRows, kDeletedRow, "set-based delete");

        const qint64 prepared = PreparedInserts(dm, rows);
        if (counted)
            f.add("limit.statement", Ms(prepared));
        Expect(CountLocal(dm, "select count(*) from MAS_03") == kListRows,
               "prepared inserts: not all rows stored");

        if (!isql.available())
            continue;
        // Embedded, one process at a time opens the file: this one lets go of it meanwhile.
        dm.FDQ_UP.setLines({"Delete from MAS_03"});
        dm.FDQ_UP.execute();
        dm.FDConnection_L.close();
        const Isql::Result attach = isql.run(ws.localDatabase(), "select 1 from rdb$database;\n");
        const Isql::Result inserts = isql.run(ws.localDatabase(), insertsScript);
        const double inside = inserts.engineMs;
        Expect(inside >= 0, "isql-fb gave no time for the inserts");
        Expect(CountLocal(dm, "select count(*) from MAS_03") == kListRows,
               "isql-fb: not all rows stored");
        if (counted) {
            f.add("limit.isql", inside);
            f.add("limit.isql.process", inserts.processMs);
            f.add("limit.isql.attach", attach.processMs);
        }
    }

    // The tab's path exactly as the program runs it: the previous load's reader is still open
    // when the disconnect comes. Last, because what it leaves behind lasts as long as the process.
    dm.FDQ_KORVANTE2.close();
    dm.FDConnection1.close();
    const Leftovers before = CountLeftovers(ws.sharedDatabase());
    data::LoadDetails(dm);
    for (int round = 0; round <= runs; ++round) {
        const qint64 start = NowNs();
        dm.FDConnection1.close();
        data::LoadDetails(dm);
        if (round > 0)
            f.add("load.as_is", Ms(NowNs() - start));
    }
    dm.FDQ_KORVANTE2.close();
    dm.FDConnection1.close();
    const Leftovers after = CountLeftovers(ws.sharedDatabase());

    // (d) A dataset of kLargeRows detail rows: the list's rows over and over.
    dm.FDQ_3.close();
    dm.FDQ_UP.setLines({"Delete from MAS_03"});
    dm.FDQ_UP.execute();
    Rows large;
    large.reserve(kLargeRows);
    for (int i = 0; i < kLargeRows; ++i)
        large.push_back(rows[i % rows.size()]);
    const qint64 fill = PreparedInserts(dm, large);
    large = Rows();
    Memory memory;
    memory.beforeKb = TrimmedRssKb();
    const qint64 firstOpen = NowNs();
    dm.FDQ_3.open();
    f.add("large.open", Ms(NowNs() - firstOpen));
    memory.afterKb = VmRssKb();
    Expect(dm.FDQ_3.recordCount() == kLargeRows, "the large dataset is not whole");
    dm.FDQ_3.close();
    memory.closedKb = TrimmedRssKb();
    for (int run = 1; run < runs; ++run) {
        const qint64 start = NowNs();
        dm.FDQ_3.open();
        f.add("large.open", Ms(NowNs() - start));
        dm.FDQ_3.close();
        malloc_trim(0);
    }

    std::printf("\n=== detail list of %d rows: %s, %d runs\n", kListRows,
                qPrintable(ws.sharedDatabase()), runs);
    std::printf("ms, median (min)\n\nprogram\n");
    f.row("(a) detail load as the tab runs it (disconnects first)", "load.tab");
    f.row("(a) detail load, shared connection already open", "load.open");
    f.row("(a) as the tab, another attachment keeps the database", "load.kept");
    f.row("    part: attach of the shared database after disconnect", "part.attach");
    f.row("    part: the same attach, another attachment keeping it", "part.attach.kept");
    f.row("    part: read the shared rows (select, fetch, fields)", "part.read");
    f.row("    part: FDQ_3 open (select, fetch into memory)", "part.open");
    f.row("(b) append, FDQ_3.append() (rewrites the list)", "append");
    f.row("(c) delete, FDQ_3.moveTo(500); FDQ_3.remove()", "delete");
    f.row("what if: (b) with the copy back as one statement", "what-if.append");
    f.row("what if: (c) with the copy back as one statement", "what-if.delete");
    std::printf("\nengine's limit: %d prepared inserts into MAS_03, one transaction\n", kListRows);
    f.row("db::Statement in one db::Transaction", "limit.statement");
    f.row("isql-fb script, inserts and commit (engine's clock)", "limit.isql");
    f.row("isql-fb script, whole process", "limit.isql.process");
    f.row("isql-fb attach + select 1, whole process", "limit.isql.attach");

    std::printf("\nratios of medians (goal: within 2x)%12s %16s\n", "/ Statement", "/ isql-fb");
    for (const auto& [title, key] :
         {std::pair{"(a) detail load as the tab runs it", "load.tab"},
          std::pair{"(a) as the tab, database kept open", "load.kept"},
          std::pair{"(a) detail load, connection open", "load.open"},
          std::pair{"(a) as the tab, reader left open", "load.as_is"},
          std::pair{"(b) append", "append"}, std::pair{"(c) delete", "delete"},
          std::pair{"what if: (b), copy back in one statement", "what-if.append"},
          std::pair{"what if: (c), copy back in one statement", "what-if.delete"}}) {
        std::printf("  %-44s", title);
        for (const char* limit : {"limit.statement", "limit.isql"}) {
            if (f.has(limit) && f.median(limit) > 0) {
                const double ratio = f.median(key) / f.median(limit);
                std::printf(" %8.2fx %-6s", ratio, ratio <= 2.0 ? "met" : "missed");
            } else {
                std::printf(" %8s %-6s", "-", "");
            }
        }
        std::printf("\n");
    }

    std::printf("\nthe tab's load with the previous load's reader still open, as in the "
                "program\n");
    f.row("(a) detail load as the tab runs it, reader left open", "load.as_is");
    std::printf("  %-56s %4d -> %d\n", "attachments to the shared database, before -> after",
                before.attachments, after.attachments);
    std::printf("  %-56s %4d -> %d\n", "their open transactions, before -> after",
                before.transactions, after.transactions);

    std::printf("\n(d) dataset of %d detail rows (FDQ_3 over MAS_03)\n", kLargeRows);
    std::printf("  %-56s %10.1f\n", "fill MAS_03: prepared inserts, one transaction", Ms(fill));
    f.row("open: select, fetch into memory", "large.open");
    std::printf("  %-56s %10ld kB\n", "VmRSS before open", memory.beforeKb);
    std::printf("  %-56s %10ld kB\n", "VmRSS after open", memory.afterKb);
    std::printf("  %-56s %10ld kB\n", "VmRSS after close (heap trimmed)", memory.closedKb);
    const double perRow = static_cast<double>(memory.afterKb - memory.beforeKb) * 1024.0 /
                          static_cast<double>(kLargeRows);
    std::printf("  %-56s %10.0f B (%.0f B per stored value, QVariant itself %zu B)\n", "per row",
                perRow, perRow / (data::kDetailList.columns.size() + 1), sizeof(QVariant));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Options options = ParseOptions(
        "Times the detail load, append and delete of a 1,000-row list against prepared inserts "
        "of the same rows, and measures a dataset of 100,000 detail rows.",
        7);
    const Workspace ws{options.dir + "/data-paths"};
    try {
        return Bench(ws, options.runs, Isql());
    } catch (const db::Error& e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.text()));
    } catch (const Failure& e) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(e.text()));
    }
    return 1;
}
