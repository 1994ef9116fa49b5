// master_bench: the writers of the shared master on a copy of the large sample. F7's
// recalculation of every detail amount and summary price against the same result reached by
// set-based statements in isql-fb, with the stored values of both compared afterwards; and the
// registration of a 1,000-row detail list against prepared inserts of the same rows in one
// transaction; and the unit-price revision of an unfiltered list with every member's prices
// raised, against F7 alone, with its result compared to the literal per-member updates followed
// by the recalculation, and its load against the same grouped select in isql-fb; and both
// writes with and without keeping their undo for F11, and F11 taking each back.

#include "BenchSupport.h"
#include "data/Loads.h"
#include "data/TDM2.h"
#include "data/TableLayouts.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "master/MasterCommands.h"
#include "master/Undo.h"
#include "util/Numbers.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace bench;

constexpr int kListRows = 1000;

qint64 NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Ms(qint64 ns) {
    return static_cast<double>(ns) / 1e6;
}

// CPU time of this process, the embedded engine's threads included (RUSAGE_SELF), or of the
// children it has waited for (RUSAGE_CHILDREN): against the wall time it shows the waiting.
qint64 CpuNs(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto ns = [](const timeval& t) {
        return static_cast<qint64>(t.tv_sec) * 1000000000 + static_cast<qint64>(t.tv_usec) * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

struct IsqlResult {
    qint64 ns = 0;
    QByteArray out;
    QByteArray err;
    bool finished = false;
};

IsqlResult RunIsql(const QString& isql, const QStringList& arguments) {
    QProcess process;
    IsqlResult result;
    const qint64 start = NowNs();
    process.start(isql, arguments);
    result.finished = process.waitForFinished(600000);
    result.ns = NowNs() - start;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

class Figures {
public:
    void add(const QString& key, double ms) { values_[key].push_back(ms); }
    bool has(const QString& key) const { return values_.count(key) != 0; }
    double median(const QString& key) const {
        std::vector<double> v = values_.at(key);
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double min(const QString& key) const {
        const auto& v = values_.at(key);
        return *std::min_element(v.begin(), v.end());
    }

private:
    std::map<QString, std::vector<double>> values_;
};

void Row(const Figures& f, const char* title, const QString& key) {
    if (!f.has(key)) {
        std::printf("  %-56s %10s\n", title, "-");
        return;
    }
    std::printf("  %-56s %10.1f (%8.1f)\n", title, f.median(key), f.min(key));
}

void RatioRow(const Figures& f, const char* title, const QString& top, const QString& bottom,
              double goal) {
    std::printf("  %-56s", title);
    if (f.has(top) && f.has(bottom) && f.median(bottom) > 0) {
        const double ratio = f.median(top) / f.median(bottom);
        std::printf(" %9.2fx  %s\n", ratio, ratio <= goal ? "met" : "missed");
    } else {
        std::printf(" %10s\n", "-");
    }
}

struct Workspace {
    QString root;
    QString workDir() const { return root + "/work"; }
    QString localDir() const { return root + "/LOCAL"; }
    QString sharedDatabase() const { return root + "/KORVANTE.FDB"; }
    // The sample with the long list, its amounts and prices blanked: the one every run copies.
    QString pristine() const { return root + "/pristine.fdb"; }
    QString isqlDatabase() const { return root + "/isql.fdb"; }
};

QStringList Embedded(const QString& path) {
    return {"Database=" + path, "User_Name=SYSDBA", "Password=", "Protocol=Local"};
}

void Run(db::Connection& connection, const QStringList& lines) {
    db::Statement statement(connection);
    statement.setLines(lines);
    statement.execute();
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
    statement.setLines({"insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, TAN)",
                        "values (:CNT, :BUI, :BANGOU, :NAME_01, :TAN)"});
    statement.bind("CNT", cnt);
    statement.bind("BUI", s.bui);
    statement.bind("BANGOU", s.bangou);
    statement.bind("NAME_01", QStringLiteral("明細%1行の歩掛").arg(rows));
    statement.bind("TAN", QStringLiteral("式"));
    statement.execute();
    transaction.commit();
    return s;
}

Summary LongSummary(db::Connection& connection) {
    db::Statement statement(connection);
    statement.add("select first 1 BUI, BANGOU, count(*) from MAS_SIAGE02");
    statement.add("group by BUI, BANGOU order by 3 desc");
    statement.open();
    const Summary s{statement.field(0).asInteger(), statement.field(1).asInteger()};
    const int rows = statement.field(2).asInteger();
    statement.close();
    Expect(rows == kListRows, QStringLiteral("the longest list holds %1 rows, not %2; remove %3")
                                  .arg(rows)
                                  .arg(kListRows)
                                  .arg(connection.params().database()));
    return s;
}

// The stored amounts and prices, summed and hashed row by row: equal texts, equal values.
QString Checksum(const QString& path) {
    db::Connection connection("checksum");
    connection.setParams(Embedded(path));
    db::Statement statement(connection);
    statement.setLines(
        {"select", "  (select count(*) || ' ' || count(KIN_03) || ' ' || sum(KIN_03) || ' ' ||",
         "     sum(KIN_04) || ' ' || sum(mod(hash(BUI || ':' || BANGOU || ':' || CNT || ':' ||",
         "     coalesce(cast(KIN_03 as varchar(40)), '-') || ':' ||",
         "     coalesce(cast(KIN_04 as varchar(40)), '-')), 1000000007))", "   from MAS_SIAGE02),",
         "  (select count(*) || ' ' || count(KIN_01) || ' ' || sum(KIN_01) || ' ' ||",
         "     sum(KIN_02) || ' ' || sum(mod(hash(BUI || ':' || BANGOU || ':' || CNT || ':' ||",
         "     coalesce(cast(KIN_01 as varchar(40)), '-') || ':' ||",
         "     coalesce(cast(KIN_02 as varchar(40)), '-')), 1000000007))", "   from MAS_SIAGE01)",
         "from rdb$database"});
    statement.open();
    const QString text =
        "details " + statement.field(0).asString() + ", summaries " + statement.field(1).asString();
    statement.close();
    return text;
}

// Summaries whose prices are not the sums of their details: 0 after a recalculation.
int WrongSummaries(const QString& path) {
    db::Connection connection("check");
    connection.setParams(Embedded(path));
    return SelectOne(connection,
                     "select count(*) from MAS_SIAGE01 s where exists (select 1 from MAS_SIAGE02 "
                     "d where d.BUI = s.BUI and d.BANGOU = s.BANGOU) and (s.KIN_01 is distinct "
                     "from (select coalesce(sum(KIN_03), 0) from MAS_SIAGE02 d where d.BUI = "
                     "s.BUI and d.BANGOU = s.BANGOU) or s.KIN_02 is distinct from (select "
                     "coalesce(sum(KIN_04), 0) from MAS_SIAGE02 d where d.BUI = s.BUI and "
                     "d.BANGOU = s.BANGOU))")
        .toInt();
}

// The pristine copy: the sample (never touched itself), a summary of kListRows details, and
// every amount and price blanked so that a recalculation has to fill them all; then swept, so
// that no run pays for the blanking's old record versions.
bool PreparePristine(const Workspace& ws, const QString& sample, const QString& gfix) {
    QDir().mkpath(ws.workDir());
    if (QFileInfo::exists(ws.pristine()))
        return true;
    std::printf("making %s from %s ...\n", qPrintable(ws.pristine()), qPrintable(sample));
    std::fflush(stdout);
    const QString tmp = ws.pristine() + ".tmp";
    QFile::remove(tmp);
    if (!QFile::copy(sample, tmp)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(sample));
        return false;
    }
    try {
        db::Connection connection("pristine");
        connection.setParams(Embedded(tmp));
        AddLongSummary(connection, kListRows);
        db::Transaction transaction(connection);
        Run(connection, {"update MAS_SIAGE02 set KIN_03 = null, KIN_04 = null"});
        Run(connection, {"update MAS_SIAGE01 set KIN_01 = null, KIN_02 = null"});
        transaction.commit();
    } catch (const db::Error& e) {
        std::fprintf(stderr, "making the pristine copy failed: %s\n", qPrintable(e.text()));
        QFile::remove(tmp);
        return false;
    }
    if (!gfix.isEmpty()) {
        QProcess sweep;
        sweep.start(gfix, {"-sweep", "-user", "SYSDBA", tmp});
        if (!sweep.waitForFinished(600000) || sweep.exitCode() != 0) {
            std::fprintf(stderr, "gfix -sweep failed: %s\n", sweep.readAllStandardError().data());
            QFile::remove(tmp);
            return false;
        }
    }
    return QFile::rename(tmp, ws.pristine());
}

bool CopyPristine(const Workspace& ws, const QString& to) {
    QFile::remove(to);
    return QFile::copy(ws.pristine(), to);
}

void MoveTo(db::Dataset& dataset, const char* field, int value) {
    for (dataset.first(); !dataset.eof(); dataset.next())
        if (dataset.field(field).asInteger() == value)
            return;
    throw Failure(QStringLiteral("%1: no row with %2 = %3").arg(dataset.name(), field).arg(value));
}

// Lets go of the shared file, so that it can be replaced.
void Detach(TDM2& dm) {
    dm.FDQ_KORVANTE.close();
    dm.FDQ_KORVANTE2.close();
    dm.FDConnection1.close();
}

// The tabs' loads down to the long list, as the navigators leave them.
void LoadLongList(TDM2& dm, const Summary& summary) {
    dm.FDConnection1.close();
    data::LoadCategories(dm);
    MoveTo(dm.FDQ_1, "BUI", summary.bui);
    data::LoadSummaries(dm);
    MoveTo(dm.FDQ_2, "BANGOU", summary.bangou);
    data::LoadDetails(dm);
    Expect(dm.FDQ_3.recordCount() == kListRows, "the long list was not loaded whole");
    // The load leaves its reader open, and a disconnect with a select's transaction still
    // open does not detach: the attachment would hold on to this copy of the file after it
    // has been replaced, and later writes would go to the old one.
    dm.FDQ_KORVANTE2.close();
}

const QStringList kDetailColumns = {"CNT",    "BUI",    "BANGOU", "KAMOKU", "NAME_01", "NAME_02",
                                    "KIN_01", "KIN_02", "KIN_03", "KIN_04", "TAN_SUU", "TAN"};

using Rows = std::vector<std::vector<QVariant>>;

// The rows of the list as the registration stored them.
Rows StoredList(db::Connection& connection, const Summary& s) {
    db::Statement statement(connection);
    statement.setLines(
        {"select " + kDetailColumns.join(',') + " from MAS_SIAGE02",
         QStringLiteral("where BUI = %1 and BANGOU = %2 order by CNT").arg(s.bui).arg(s.bangou)});
    statement.open();
    Rows rows;
    for (; !statement.eof(); statement.next()) {
        std::vector<QVariant> row;
        for (int i = 0; i < kDetailColumns.size(); ++i)
            row.push_back(statement.field(i).value());
        rows.push_back(std::move(row));
    }
    statement.close();
    return rows;
}

void InsertRows(db::Connection& connection, const Rows& rows) {
    db::Statement insert(connection);
    insert.setLines({"Insert into MAS_siage02 (" + kDetailColumns.join(',') + ")",
                     "Values (:" + kDetailColumns.join(",:") + ")"});
    for (const auto& row : rows) {
        for (int i = 0; i < kDetailColumns.size(); ++i)
            insert.bind(kDetailColumns[i], row[i]);
        insert.execute();
    }
}

// Pages this attachment has written so far. With forced writes each one is a synchronous
// write, which on a busy disk costs more than the statements themselves.
double PageWrites(db::Statement& statement) {
    statement.close();
    statement.setLines({"select i.MON$PAGE_WRITES from MON$IO_STATS i",
                        "join MON$ATTACHMENTS a on a.MON$STAT_ID = i.MON$STAT_ID",
                        "where a.MON$ATTACHMENT_ID = CURRENT_CONNECTION"});
    statement.open();
    const double writes = statement.field(0).value().toDouble();
    statement.close();
    return writes;
}

QString Where(const Summary& s) {
    return QStringLiteral("where BUI=%1 and BANGOU=%2").arg(s.bui).arg(s.bangou);
}

QByteArray RecalculationScript() {
    const char* sameSummary = "from MAS_SIAGE02 d where d.BUI=s.BUI and d.BANGOU=s.BANGOU";
    // coalesce: F7 stores 0 for a summary whose details all have null amounts.
    return QStringLiteral("set heading off;\n"
                          "select rdb$set_context('USER_SESSION', 'T0', cast('now' as timestamp))\n"
                          "from rdb$database;\n"
                          "update MAS_SIAGE02 set KIN_03=FLOOR(TAN_SUU*KIN_01), "
                          "KIN_04=FLOOR(TAN_SUU*KIN_02);\n"
                          "update MAS_SIAGE01 s set\n"
                          "  KIN_01=(select coalesce(sum(KIN_03), 0) %1),\n"
                          "  KIN_02=(select coalesce(sum(KIN_04), 0) %1)\n"
                          "where exists (select 1 %1);\n"
                          "commit;\n"
                          "select 'ms ' || datediff(millisecond from\n"
                          "  cast(rdb$get_context('USER_SESSION', 'T0') as timestamp) to\n"
                          "  cast('now' as timestamp))\n"
                          "from rdb$database;\n")
        .arg(sameSummary)
        .toUtf8();
}

double ScriptMs(const QByteArray& out) {
    for (const QByteArray& line : out.split('\n'))
        if (line.trimmed().startsWith("ms "))
            return line.trimmed().mid(3).toDouble();
    return -1;
}

struct Parts {
    bool registration = true;
    bool recalculation = true;
    bool revision = true;
    // The literal per-member statements for the revision's checksum: minutes on the large sample.
    bool literal = true;
    // Keeping the last write for F11, and taking it back.
    bool undo = true;
};

// The grouped select of the revision load, unfiltered, timed by the engine's clock in isql-fb.
QByteArray RevisionLoadScript() {
    return QByteArray("set heading off;\n"
                      "select rdb$set_context('USER_SESSION', 'T0', cast('now' as timestamp))\n"
                      "from rdb$database;\n"
                      "select max(KAMOKU) as KAMOKU, coalesce(NAME_01,'') as NAME_01,\n"
                      "coalesce(NAME_02,'') as NAME_02, coalesce(TAN,'') as TAN,\n"
                      "max(KIN_01) as KIN_01, max(KIN_02) as KIN_02\n"
                      "from MAS_SIAGE02\n"
                      "where BUI>0 and BANGOU>0\n"
                      "and (NAME_01 is not null or NAME_02 is not null)\n"
                      "group by 2,3,4\n"
                      "order by 1,2,3;\n"
                      "select 'ms ' || datediff(millisecond from\n"
                      "  cast(rdb$get_context('USER_SESSION', 'T0') as timestamp) to\n"
                      "  cast('now' as timestamp))\n"
                      "from rdb$database;\n");
}

// Every member of the loaded list gets new prices, as a user typing them would leave the list.
void RaiseEveryPrice(db::Dataset& list) {
    for (list.first(); !list.eof(); list.next()) {
        list.edit();
        list.setValue("KIN_01", list.field("KIN_01").asFloat() + 1);
        list.setValue("KIN_02", list.field("KIN_02").asFloat() * 1.1 + 3);
        list.post();
    }
}

// The revision as plain statements: one update per listed member over all detail rows, with
// the list row's computed amounts (0), then F7. Null and empty text match each other.
void LiteralRevision(db::Connection& shared, const db::Dataset& list) {
    db::Transaction transaction(shared);
    db::Statement update(shared);
    update.setLines({"UPDATE MAS_siage02", "set KIN_01=:KIN_01, KIN_02=:KIN_02, KIN_03=:KIN_03,",
                     "KIN_04=:KIN_04, KAMOKU=:KAMOKU",
                     "where BANGOU>0 and coalesce(NAME_01,'')=cast(:NAME_01 as varchar(40))",
                     "and coalesce(NAME_02,'')=cast(:NAME_02 as varchar(40))",
                     "and coalesce(TAN,'')=cast(:TAN as varchar(6))"});
    auto text = [&](int row, const char* field) {
        return list.value(row, list.fieldIndex(field)).toString();
    };
    for (int row = 0; row < list.recordCount(); ++row) {
        if (text(row, "NAME_01").isEmpty() && text(row, "NAME_02").isEmpty())
            continue;
        update.bind(
            "KIN_01",
            util::ParseAmount(db::Field(list.value(row, list.fieldIndex("KIN_01"))).asString()));
        update.bind(
            "KIN_02",
            util::ParseAmount(db::Field(list.value(row, list.fieldIndex("KIN_02"))).asString()));
        update.bind(
            "KIN_03",
            util::ParseAmount(
                db::Field(list.value(row, list.fieldIndex(QStringLiteral("原価")))).asString()));
        update.bind(
            "KIN_04",
            util::ParseAmount(
                db::Field(list.value(row, list.fieldIndex(QStringLiteral("単価")))).asString()));
        update.bind(
            "KAMOKU",
            util::TextToInt(db::Field(list.value(row, list.fieldIndex("KAMOKU"))).asString()));
        update.bind("NAME_01", text(row, "NAME_01"));
        update.bind("NAME_02", text(row, "NAME_02"));
        update.bind("TAN", text(row, "TAN"));
        update.execute();
        if ((row + 1) % 100 == 0) {
            std::printf("  literal updates: %d of %d members\n", row + 1, list.recordCount());
            std::fflush(stdout);
        }
    }
    transaction.commit();
}

// Every stored value of the master, the cost categories included (the revision sets them too).
QString FullChecksum(const QString& path) {
    db::Connection connection("checksum");
    connection.setParams(Embedded(path));
    const QString categories =
        SelectOne(connection,
                  "select count(*) || ' ' || sum(mod(hash(BUI || ':' || BANGOU || ':' || CNT || "
                  "':' || coalesce(KAMOKU, -1)), 1000000007)) from MAS_SIAGE02")
            .toString();
    return Checksum(path) + ", cost categories " + categories;
}

// The registration of the long list and the unrevised revision, each written once without
// keeping its undo and once keeping it, on fresh copies, then taken back by F11; the order
// alternates by round. The master after the undo must be the copy's, value for value.
void BenchUndo(const Workspace& ws, int runs, TDM2& dm, const master::MasterHost& host,
               const Summary& summary, Figures& f) {
    const QString pristine = FullChecksum(ws.pristine());
    int members = 0;
    const auto write = [&](const char* key, bool counted, bool keeping,
                           const std::function<void()>& prepare,
                           const std::function<void()>& command) {
        Expect(CopyPristine(ws, ws.sharedDatabase()), "cannot copy the pristine database");
        prepare();
        master::KeptWrite::setKeeping(keeping);
        const qint64 t = NowNs();
        command();
        const qint64 written = NowNs() - t;
        master::KeptWrite::setKeeping(true);
        if (counted)
            f.add(QString(key) + (keeping ? ".kept" : ".plain"), Ms(written));
        Detach(dm);
        if (!keeping)
            return;
        Expect(FullChecksum(ws.sharedDatabase()) != pristine, "the write changed nothing");
        const qint64 u = NowNs();
        Expect(master::UndoLastWrite(dm, host) == master::UndoOutcome::Undone,
               "F11 took nothing back");
        if (counted)
            f.add(QString(key) + ".undo", Ms(NowNs() - u));
        Detach(dm);
        const QString after = FullChecksum(ws.sharedDatabase());
        Expect(after == pristine,
               "the undo left other values:\n  undone   " + after + "\n  pristine " + pristine);
    };
    const auto revisionList = [&] {
        master::LoadRevisionList(dm, "", "", 0);
        members = dm.FDQ_0.recordCount();
        RaiseEveryPrice(dm.FDQ_0);
        Detach(dm);
    };
    const auto longList = [&] { LoadLongList(dm, summary); };
    const auto registration = [&] { master::RegisterDetails(dm, host, true); };
    const auto revision = [&] { master::WriteRevisedPrices(dm, host); };
    for (int round = 0; round <= runs; ++round) {
        const bool counted = round > 0;
        for (const bool keeping : {round % 2 == 0, round % 2 != 0}) {
            write("undo.reg", counted, keeping, longList, registration);
            write("undo.rev", counted, keeping, revisionList, revision);
        }
        std::printf("  undo round %d of %d done\n", round, runs);
        std::fflush(stdout);
    }
    std::printf("\nF11: the write kept for undo, and its undo (every value as before checked)\n");
    std::printf("registration of a list of %d detail rows\n", kListRows);
    Row(f, "program: registration, nothing kept", "undo.reg.plain");
    Row(f, "program: registration, kept for F11", "undo.reg.kept");
    Row(f, "program: F11 on it", "undo.reg.undo");
    std::printf("unit-price revision of an unfiltered list of %d members, every price changed\n",
                members);
    Row(f, "program: revision, nothing kept", "undo.rev.plain");
    Row(f, "program: revision, kept for F11", "undo.rev.kept");
    Row(f, "program: F11 on it", "undo.rev.undo");
}

int Bench(const Workspace& ws, int runs, const Parts& parts, const QString& sample,
          const QString& isql, const QString& gfix) {
    if (!PreparePristine(ws, sample, gfix))
        return 1;
    Summary summary;
    QString blankChecksum;
    {
        db::Connection connection("pristine");
        connection.setParams(Embedded(ws.pristine()));
        summary = LongSummary(connection);
    }
    blankChecksum = Checksum(ws.pristine());
    const QString script = ws.root + "/bench-recalculate.sql";
    const QString attachScript = ws.root + "/bench-attach.sql";
    WriteFile(script, RecalculationScript());
    WriteFile(attachScript, "select 1 from rdb$database;\n");

    QDir(ws.localDir()).removeRecursively();
    QDir().mkpath(ws.localDir());
    QDir::setCurrent(ws.workDir());
    Expect(CopyPristine(ws, ws.sharedDatabase()), "cannot copy the pristine database");
    TDM2 dm;
    dm.DataModuleCreate(ws.workDir(), ws.root);
    dm.OpenDatabases(ws.root);
    data::RebuildWorkTables(dm.FDQ_UP);
    Detach(dm);

    master::MasterHost host;
    host.confirm = [](const QString&) { return true; };
    host.loadCategories = [&dm] { data::LoadCategories(dm); };
    host.loadSummaries = [&dm] { data::LoadSummaries(dm); };
    host.progressStart = [](int) {};
    host.progressStep = [] {};
    host.progressEnd = [] {};

    Figures f;
    Rows stored;
    int groups = 0;
    // Round 0 warms the caches and is not counted. Every measured write starts from a fresh copy.
    for (int round = 0; round <= runs; ++round) {
        const bool counted = round > 0;

        // Registration of the long list, then the engine's limit on the same file.
        if (parts.registration) {
            Expect(CopyPristine(ws, ws.sharedDatabase()), "cannot copy the pristine database");
            LoadLongList(dm, summary);
            qint64 start = NowNs();
            qint64 cpu = CpuNs(RUSAGE_SELF);
            master::RegisterDetails(dm, host, true);
            const qint64 registered = NowNs() - start;
            const qint64 registeredCpu = CpuNs(RUSAGE_SELF) - cpu;
            const double registerPages = PageWrites(dm.FDQ_KORVANTE2);
            Detach(dm);
            {
                db::Connection shared("limit");
                shared.setParams(Embedded(ws.sharedDatabase()));
                if (stored.empty())
                    stored = StoredList(shared, summary);
                Expect(static_cast<int>(stored.size()) == kListRows,
                       QStringLiteral("the registration stored %1 rows").arg(stored.size()));
                Run(shared, {"Delete from MAS_siage02 " + Where(summary)});
                db::Statement monitor(shared);
                const double pagesBefore = PageWrites(monitor);
                start = NowNs();
                cpu = CpuNs(RUSAGE_SELF);
                {
                    db::Transaction transaction(shared);
                    InsertRows(shared, stored);
                    transaction.commit();
                }
                const qint64 inserts = NowNs() - start;
                const qint64 insertsCpu = CpuNs(RUSAGE_SELF) - cpu;
                const double pagesBetween = PageWrites(monitor);
                start = NowNs();
                cpu = CpuNs(RUSAGE_SELF);
                {
                    db::Transaction transaction(shared);
                    Run(shared, {"Delete from MAS_siage02 " + Where(summary)});
                    InsertRows(shared, stored);
                    transaction.commit();
                }
                const qint64 rewrite = NowNs() - start;
                const qint64 rewriteCpu = CpuNs(RUSAGE_SELF) - cpu;
                const double pagesAfter = PageWrites(monitor);
                Expect(StoredList(shared, summary) == stored, "the limit stored other rows");
                if (counted) {
                    f.add("register", Ms(registered));
                    f.add("limit.inserts", Ms(inserts));
                    f.add("limit.rewrite", Ms(rewrite));
                    f.add("pages.register", registerPages);
                    f.add("pages.inserts", pagesBetween - pagesBefore);
                    f.add("pages.rewrite", pagesAfter - pagesBetween);
                    f.add("cpu.register", Ms(registeredCpu));
                    f.add("cpu.inserts", Ms(insertsCpu));
                    f.add("cpu.rewrite", Ms(rewriteCpu));
                }
            }
        }
        if (!parts.recalculation)
            continue;

        // F7 and the set-based statements, each on its own fresh copy; which goes first
        // alternates, so that a slow spell of the machine falls on both.
        Expect(CopyPristine(ws, ws.sharedDatabase()) && CopyPristine(ws, ws.isqlDatabase()),
               "cannot copy the pristine database");
        auto program = [&] {
            const qint64 t = NowNs();
            const qint64 c = CpuNs(RUSAGE_SELF);
            master::RecalculatePrices(dm, host);
            if (counted) {
                f.add("f7", Ms(NowNs() - t));
                f.add("cpu.f7", Ms(CpuNs(RUSAGE_SELF) - c));
            }
            Detach(dm);
        };
        auto engine = [&] {
            if (isql.isEmpty())
                return;
            const QStringList args = {"-q", "-user", "SYSDBA", ws.isqlDatabase(), "-i"};
            const IsqlResult attach = RunIsql(isql, args + QStringList{attachScript});
            const qint64 c = CpuNs(RUSAGE_CHILDREN);
            const IsqlResult r = RunIsql(isql, args + QStringList{script});
            const qint64 childCpu = CpuNs(RUSAGE_CHILDREN) - c;
            const double inside = ScriptMs(r.out);
            Expect(r.finished && attach.finished && r.err.trimmed().isEmpty() && inside >= 0,
                   "isql-fb failed: " + QString::fromUtf8(r.err));
            if (counted) {
                f.add("isql.f7", inside);
                f.add("isql.f7.process", Ms(r.ns));
                f.add("isql.attach", Ms(attach.ns));
                f.add("cpu.isql.f7", Ms(childCpu));
            }
        };
        if (round % 2 == 0) {
            program();
            engine();
        } else {
            engine();
            program();
        }
        const QString ours = Checksum(ws.sharedDatabase());
        Expect(ours != blankChecksum, "F7 changed nothing");
        Expect(WrongSummaries(ws.sharedDatabase()) == 0, "F7 left summaries unsummed");
        if (!isql.isEmpty()) {
            const QString theirs = Checksum(ws.isqlDatabase());
            Expect(ours == theirs,
                   "stored values differ:\n  F7      " + ours + "\n  isql-fb " + theirs);
            if (round == 0)
                std::printf("checksum after F7 and after isql-fb: %s\n", qPrintable(ours));
        }
        if (round == 0) {
            db::Connection connection("count");
            connection.setParams(Embedded(ws.sharedDatabase()));
            groups = SelectOne(connection, "select count(*) from (select distinct BUI, BANGOU "
                                           "from MAS_SIAGE02)")
                         .toInt();
        }
    }

    if (parts.revision) {
        // The literal statements once, for the result the program's write must reach.
        QString literal;
        int members = 0;
        const QString loadScript = ws.root + "/bench-revision-load.sql";
        WriteFile(loadScript, RevisionLoadScript());
        // Computed once per pristine copy (it takes minutes) and kept beside it.
        const QString literalFile = ws.root + "/revision-literal.checksum";
        if (QFile file(literalFile); file.open(QIODevice::ReadOnly))
            literal = QString::fromUtf8(file.readAll()).trimmed();
        if (parts.literal && literal.isEmpty()) {
            Expect(CopyPristine(ws, ws.sharedDatabase()), "cannot copy the pristine database");
            master::LoadRevisionList(dm, "", "", 0);
            RaiseEveryPrice(dm.FDQ_0);
            Detach(dm);
            const qint64 start = NowNs();
            {
                db::Connection shared("literal");
                shared.setParams(Embedded(ws.sharedDatabase()));
                LiteralRevision(shared, dm.FDQ_0);
            }
            master::RecalculatePrices(dm, host);
            Detach(dm);
            f.add("rev.literal", Ms(NowNs() - start));
            literal = Checksum(ws.sharedDatabase());
            WriteFile(literalFile, literal.toUtf8());
        }
        if (!literal.isEmpty())
            std::printf("checksum after the literal statements: %s\n", qPrintable(literal));
        for (int round = 0; round <= runs; ++round) {
            const bool counted = round > 0;
            auto f7 = [&] {
                Expect(CopyPristine(ws, ws.sharedDatabase()), "cannot copy the pristine database");
                const qint64 t = NowNs();
                master::RecalculatePrices(dm, host);
                if (counted)
                    f.add("rev.f7", Ms(NowNs() - t));
                Detach(dm);
            };
            auto revision = [&] {
                Expect(CopyPristine(ws, ws.sharedDatabase()), "cannot copy the pristine database");
                qint64 t = NowNs();
                master::LoadRevisionList(dm, "", "", 0);
                if (counted)
                    f.add("rev.load", Ms(NowNs() - t));
                members = dm.FDQ_0.recordCount();
                RaiseEveryPrice(dm.FDQ_0);
                t = NowNs();
                master::WriteRevisedPrices(dm, host);
                if (counted)
                    f.add("rev.write", Ms(NowNs() - t));
                Detach(dm);
                const QString ours = Checksum(ws.sharedDatabase());
                Expect(WrongSummaries(ws.sharedDatabase()) == 0,
                       "the revision left summaries unsummed");
                if (!literal.isEmpty())
                    Expect(ours == literal,
                           "stored values differ:\n  revision " + ours + "\n  literal  " + literal);
                if (round == 0 && !literal.isEmpty())
                    std::printf("checksum after the revision equals the literal one\n");
            };
            auto engine = [&] {
                if (isql.isEmpty())
                    return;
                Expect(CopyPristine(ws, ws.isqlDatabase()), "cannot copy the pristine database");
                const QStringList args = {"-q", "-user", "SYSDBA", ws.isqlDatabase(), "-i"};
                const IsqlResult attach = RunIsql(isql, args + QStringList{attachScript});
                const IsqlResult r = RunIsql(isql, args + QStringList{loadScript});
                const double inside = ScriptMs(r.out);
                Expect(r.finished && attach.finished && r.err.trimmed().isEmpty() && inside >= 0,
                       "isql-fb failed: " + QString::fromUtf8(r.err));
                if (counted) {
                    f.add("rev.isql.load", inside);
                    f.add("rev.isql.load.process", Ms(r.ns));
                }
            };
            if (round % 2 == 0) {
                f7();
                revision();
                engine();
            } else {
                engine();
                revision();
                f7();
            }
        }
        std::printf("\nunit-price revision of an unfiltered list of %d members, every price "
                    "changed\n",
                    members);
        Row(f, "program: load (master::LoadRevisionList)", "rev.load");
        Row(f, "isql-fb: the same grouped select (engine's clock)", "rev.isql.load");
        Row(f, "isql-fb: the same, whole process", "rev.isql.load.process");
        Row(f, "program: write with recalculation", "rev.write");
        Row(f, "program: F7 alone, same copy", "rev.f7");
        Row(f, "literal per-member updates and F7 (once)", "rev.literal");
    }

    std::printf("\n=== shared master: copies of %s, %d runs\n", qPrintable(ws.pristine()), runs);
    std::printf("ms, median (min)\n");
    if (parts.recalculation) {
        std::printf("\nF7, recalculation of every amount and price (%d summaries with details)\n",
                    groups);
        Row(f, "program: master::RecalculatePrices", "f7");
        Row(f, "isql-fb: two updates and commit (engine's clock)", "isql.f7");
        Row(f, "isql-fb: the same, whole process", "isql.f7.process");
        Row(f, "isql-fb: attach + select 1, whole process", "isql.attach");
        if (f.has("cpu.f7") && f.has("cpu.isql.f7"))
            std::printf("  cpu time (median): F7 %.0f ms, isql-fb process %.0f ms\n",
                        f.median("cpu.f7"), f.median("cpu.isql.f7"));
    }
    if (parts.registration) {
        std::printf("\nregistration of a list of %d detail rows\n", kListRows);
        Row(f, "program: master::RegisterDetails", "register");
        Row(f, "limit: prepared inserts, one transaction", "limit.inserts");
        Row(f, "limit: delete of the old rows and the inserts, one trans.", "limit.rewrite");
        if (f.has("register")) {
            std::printf(
                "  pages written (median): registration %.0f, prepared inserts %.0f, delete "
                "and inserts %.0f\n",
                f.median("pages.register"), f.median("pages.inserts"), f.median("pages.rewrite"));
            std::printf(
                "  cpu time (median): registration %.0f ms, prepared inserts %.0f ms, delete "
                "and inserts %.0f ms\n",
                f.median("cpu.register"), f.median("cpu.inserts"), f.median("cpu.rewrite"));
        }
    }
    if (parts.undo)
        BenchUndo(ws, runs, dm, host, summary, f);

    std::printf("\nratios of medians\n");
    RatioRow(f, "F7 / isql-fb statements (goal 1.5x)", "f7", "isql.f7", 1.5);
    RatioRow(f, "F7 / isql-fb whole process (goal 1.5x)", "f7", "isql.f7.process", 1.5);
    RatioRow(f, "registration / prepared inserts (goal 2x)", "register", "limit.inserts", 2.0);
    RatioRow(f, "registration / delete and inserts (goal 2x)", "register", "limit.rewrite", 2.0);
    RatioRow(f, "registration / prepared inserts, cpu time", "cpu.register", "cpu.inserts", 2.0);
    RatioRow(f, "revision write / F7 alone (goal 2x)", "rev.write", "rev.f7", 2.0);
    RatioRow(f, "revision load / isql-fb select (goal 1.5x)", "rev.load", "rev.isql.load", 1.5);
    RatioRow(f, "revision load / isql-fb whole process (goal 1.5x)", "rev.load",
             "rev.isql.load.process", 1.5);
    RatioRow(f, "registration kept for F11 / nothing kept (goal 1.2x)", "undo.reg.kept",
             "undo.reg.plain", 1.2);
    RatioRow(f, "revision kept for F11 / nothing kept (goal 1.2x)", "undo.rev.kept",
             "undo.rev.plain", 1.2);
    RatioRow(f, "F11 on the revision / its write (goal 2x)", "undo.rev.undo", "undo.rev.kept", 2.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Times F7 against set-based statements in isql-fb, the registration of a 1,000-row "
        "detail list against prepared inserts, and the unit-price revision against F7 alone, on "
        "copies of the large sample.");
    parser.addHelpOption();
    const QCommandLineOption dirOption("dir", "Folder of the workspaces (default /tmp/hrn-bench).",
                                       "path", "/tmp/hrn-bench");
    const QCommandLineOption runsOption("runs", "Counted runs (default 5).", "n", "5");
    const QCommandLineOption sampleOption(
        "sample", "The large sample, only ever copied (default /tmp/large.fdb).", "file",
        "/tmp/large.fdb");
    const QCommandLineOption partsOption(
        "parts",
        "What to measure: registration, f7, revision, literal (the revision's reference result), "
        "undo (F11) (default all).",
        "list", "registration,f7,revision,literal,undo");
    parser.addOptions({dirOption, runsOption, sampleOption, partsOption});
    parser.process(app);

    bool ok = false;
    const int runs = parser.value(runsOption).toInt(&ok);
    if (!ok || runs < 1) {
        std::fprintf(stderr, "--runs must be a positive number\n");
        return 1;
    }
    const QString sample = parser.value(sampleOption);
    if (!QFileInfo::exists(sample)) {
        std::fprintf(stderr, "%s not found: make it with make_sample_db\n", qPrintable(sample));
        return 1;
    }
    const QString isql = QStandardPaths::findExecutable("isql-fb");
    if (isql.isEmpty())
        std::printf("isql-fb not found: the engine's figures through it are left out\n");
    const QString gfix = QStandardPaths::findExecutable("gfix");
    Parts parts{false, false, false, false, false};
    for (const QString& part : parser.value(partsOption).split(',', Qt::SkipEmptyParts)) {
        if (part == "registration") {
            parts.registration = true;
        } else if (part == "f7") {
            parts.recalculation = true;
        } else if (part == "revision") {
            parts.revision = true;
        } else if (part == "literal") {
            parts.literal = true;
        } else if (part == "undo") {
            parts.undo = true;
        } else {
            std::fprintf(stderr, "unknown part '%s'\n", qPrintable(part));
            return 1;
        }
    }
    const Workspace ws{QDir(parser.value(dirOption)).absoluteFilePath("master")};
    try {
        return Bench(ws, runs, parts, sample, isql, gfix);
    } catch (const db::Error& e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.text()));
    } catch (const Failure& e) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(e.text()));
    }
    return 1;
}
