// master_bench: the writers of the shared master on copies of the large sample, each beside
// the engine's own statements for the same result. F7, and F7 again right after, on the sample
// as made and on the sample with the prices of one detail row in ten changed since the last
// recalculation, against the two set-based statements in isql-fb (update every detail, update
// the summaries from their details), with the stored values of both compared; the unit-price
// revision of an unfiltered list with every member's prices raised against the same two statements,
// with its result compared to the literal per-member updates followed by the recalculation, and its
// load against the same grouped select in isql-fb; the registration of a 1,000-row detail list
// against prepared inserts of the same rows in one transaction; both writes with and without
// keeping their undo for F11, and F11 taking each back.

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

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace bench;

constexpr int kListRows = 1000;
// One detail row in this many has its prices changed since the last recalculation: its
// amounts and the prices of its summary are stale.
constexpr int kStaleEvery = 10;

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

void Sweep(const QString& path) {
    const QString gfix = QStandardPaths::findExecutable("gfix");
    if (gfix.isEmpty())
        return;
    QProcess sweep;
    sweep.start(gfix, {"-sweep", "-user", "SYSDBA", path});
    Expect(sweep.waitForFinished(600000) && sweep.exitCode() == 0,
           "gfix -sweep failed: " + QString::fromUtf8(sweep.readAllStandardError()));
}

// The copies runs start from, each made once and kept: the sample as made (never touched
// itself) with a summary of kListRows details, and that copy with the prices of one detail
// row in kStaleEvery changed since the last recalculation (spread over every data page), swept
// so that no run pays for the change's old record versions.
struct Pristine {
    QString asMade;
    QString stale;
};

Pristine PreparePristine(const Workspace& ws, const QString& sample) {
    const Pristine pristine{ws.file("pristine.fdb"),
                            ws.file(QStringLiteral("pristine-stale%1.fdb").arg(kStaleEvery))};
    const auto make = [](const QString& path, const QString& from,
                         const std::function<void(db::Connection&)>& change) {
        if (QFileInfo::exists(path))
            return;
        std::printf("making %s ...\n", qPrintable(path));
        std::fflush(stdout);
        const QString tmp = path + ".tmp";
        QFile::remove(tmp);
        Expect(QFile::copy(from, tmp), "cannot copy " + from);
        {
            db::Connection connection("pristine");
            connection.setParams(Embedded(tmp));
            change(connection);
        }
        Sweep(tmp);
        Expect(QFile::rename(tmp, path), "cannot rename " + tmp);
    };
    Expect(QFileInfo::exists(sample),
           sample + " not found: make it with make_sample_db --size large");
    make(pristine.asMade, sample,
         [](db::Connection& connection) { AddLongSummary(connection, kListRows); });
    make(pristine.stale, pristine.asMade, [](db::Connection& connection) {
        Run(connection, {QStringLiteral("update MAS_SIAGE02 set KIN_01 = KIN_01 * 1.03 + 1, "
                                        "KIN_02 = KIN_02 * 1.03 + 1 where mod(CNT, %1) = 0")
                             .arg(kStaleEvery)});
    });
    return pristine;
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

// The engine's own recalculation, timed by its clock in isql-fb. coalesce: F7 stores 0 for a
// summary whose details all have null amounts.
QByteArray RecalculationScript() {
    const char* sameSummary = "from MAS_SIAGE02 d where d.BUI=s.BUI and d.BANGOU=s.BANGOU";
    return Isql::Timed(QStringLiteral("update MAS_SIAGE02 set KIN_03=FLOOR(TAN_SUU*KIN_01), "
                                      "KIN_04=FLOOR(TAN_SUU*KIN_02);\n"
                                      "update MAS_SIAGE01 s set\n"
                                      "  KIN_01=(select coalesce(sum(KIN_03), 0) %1),\n"
                                      "  KIN_02=(select coalesce(sum(KIN_04), 0) %1)\n"
                                      "where exists (select 1 %1);\n"
                                      "commit;\n")
                           .arg(sameSummary)
                           .toUtf8());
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

// One run of the benchmark: the workspace, the data module as the program has it, the figures.
class Bench {
public:
    explicit Bench(const Options& options)
        : options_(options), ws_{options.dir + "/master"},
          pristine_(Prepare(ws_, options.large)), asMade_{"", pristine_.asMade,
                                                          Checksum(pristine_.asMade)},
          stale_{"stale.", pristine_.stale, Checksum(pristine_.stale)} {
        {
            db::Connection connection("pristine");
            connection.setParams(Embedded(pristine_.asMade));
            summary_ = LongSummary(connection);
        }
        ws_.make();
        QDir::setCurrent(ws_.workDir());
        copy(pristine_.asMade, ws_.sharedDatabase());
        dm_.DataModuleCreate(ws_.workDir(), ws_.root);
        dm_.OpenDatabases(ws_.root);
        data::RebuildWorkTables(dm_.FDQ_UP);
        Detach(dm_);
        host_.confirm = [](const QString&) { return true; };
        host_.loadCategories = [this] { data::LoadCategories(dm_); };
        host_.loadSummaries = [this] { data::LoadSummaries(dm_); };
        host_.progressStart = [](int) {};
        host_.progressStep = [] {};
        host_.progressEnd = [] {};
    }

    // Round 0 warms the caches and is not counted. Every measured write starts from a fresh
    // copy; which of the program and the engine goes first alternates, so that a slow spell of
    // the machine falls on both.
    void run() {
        const QString literal = options_.has("revision") ? literalChecksum() : QString();
        for (int round = 0; round <= options_.runs; ++round) {
            if (options_.has("registration"))
                registration(round);
            if (round % 2 == 0)
                program(round, literal);
            if (options_.has("f7") || options_.has("revision"))
                engine(round, asMade_);
            if (options_.has("f7-stale"))
                engine(round, stale_);
            if (round % 2 == 1)
                program(round, literal);
            if (options_.has("undo"))
                undo(round);
        }
        report();
    }

private:
    // A starting copy, the prefix of its figures' names, and the checksums of the stored
    // values: as it starts, after the engine's statements and after the program's F7.
    struct Start {
        QString key;
        QString path;
        QString checksum;
        QString engine = {};
        QString program = {};
    };

    static Pristine Prepare(const Workspace& ws, const QString& sample) {
        QDir().mkpath(ws.root);
        return PreparePristine(ws, sample);
    }

    static void copy(const QString& from, const QString& to) {
        QFile::remove(to);
        Expect(QFile::copy(from, to), "cannot copy " + from);
    }

    void add(int round, const QString& key, double ms) {
        if (round > 0)
            f_.add(key, ms);
    }

    void program(int round, const QString& literal) {
        if (options_.has("f7"))
            recalculation(round, asMade_);
        if (options_.has("f7-stale"))
            recalculation(round, stale_);
        if (options_.has("revision"))
            revision(round, literal);
    }

    // F7, then F7 again with nothing left to change.
    void recalculation(int round, Start& start) {
        copy(start.path, ws_.sharedDatabase());
        qint64 t = NowNs();
        const qint64 cpu = CpuNs();
        master::RecalculatePrices(dm_, host_);
        add(round, start.key + "f7", Ms(NowNs() - t));
        add(round, start.key + "cpu.f7", Ms(CpuNs() - cpu));
        Detach(dm_);
        t = NowNs();
        master::RecalculatePrices(dm_, host_);
        add(round, start.key + "f7.again", Ms(NowNs() - t));
        Detach(dm_);
        checkRecalculated(start, start.program, ws_.sharedDatabase());
    }

    // The engine's two statements on a copy of their own; the revision's grouped select after.
    void engine(int round, Start& start) {
        if (!isql_.available())
            return;
        const QString database = ws_.file("isql.fdb");
        copy(start.path, database);
        const Isql::Result attach = isql_.run(database, "select 1 from rdb$database;\n");
        const qint64 cpu = CpuNs(true);
        const Isql::Result r = isql_.run(database, RecalculationScript());
        Expect(r.engineMs >= 0, "isql-fb gave no time: " + QString::fromUtf8(r.out));
        add(round, start.key + "isql.f7", r.engineMs);
        add(round, start.key + "isql.f7.process", r.processMs);
        add(round, start.key + "cpu.isql.f7", Ms(CpuNs(true) - cpu));
        add(round, "isql.attach", attach.processMs);
        checkRecalculated(start, start.engine, database);
        // The engine's own second run, which cleans up after its first as F7's does.
        add(round, start.key + "isql.f7.again",
            isql_.run(database, RecalculationScript()).engineMs);
        if (round == 0)
            std::printf("checksum after the engine's two statements on %s: %s\n",
                        qPrintable(start.path), qPrintable(start.engine));
        if (&start != &asMade_)
            return;
        const Isql::Result load = isql_.run(database, Isql::Timed(kRevisionLoadSelect));
        add(round, "rev.isql.load", load.engineMs);
        add(round, "rev.isql.load.process", load.processMs);
    }

    // Summaries summed, and a checksum of every stored amount and price: the program's and
    // the engine's must be equal, and differ from the copy they started from.
    void checkRecalculated(const Start& start, QString& result, const QString& path) {
        Expect(WrongSummaries(path) == 0, path + ": summaries left unsummed");
        result = Checksum(path);
        Expect(result != start.checksum, path + ": nothing changed");
        if (!start.engine.isEmpty() && !start.program.isEmpty())
            Expect(start.engine == start.program, "stored values differ:\n  F7      " +
                                                      start.program + "\n  isql-fb " +
                                                      start.engine);
    }

    // The literal per-member updates and F7, once per pristine copy (they take minutes): the
    // result the revision's write must reach.
    QString literalChecksum() {
        const QString file = pristine_.asMade + ".revision-literal.checksum";
        if (QFile in(file); in.open(QIODevice::ReadOnly))
            return QString::fromUtf8(in.readAll()).trimmed();
        if (!options_.has("literal"))
            return {};
        copy(pristine_.asMade, ws_.sharedDatabase());
        master::LoadRevisionList(dm_, "", "", 0);
        RaiseEveryPrice(dm_.FDQ_0);
        Detach(dm_);
        const qint64 start = NowNs();
        {
            db::Connection shared("literal");
            shared.setParams(Embedded(ws_.sharedDatabase()));
            LiteralRevision(shared, dm_.FDQ_0);
        }
        master::RecalculatePrices(dm_, host_);
        Detach(dm_);
        f_.add("rev.literal", Ms(NowNs() - start));
        const QString literal = Checksum(ws_.sharedDatabase());
        WriteFile(file, literal.toUtf8());
        return literal;
    }

    void revision(int round, const QString& literal) {
        copy(pristine_.asMade, ws_.sharedDatabase());
        qint64 t = NowNs();
        master::LoadRevisionList(dm_, "", "", 0);
        add(round, "rev.load", Ms(NowNs() - t));
        members_ = dm_.FDQ_0.recordCount();
        RaiseEveryPrice(dm_.FDQ_0);
        t = NowNs();
        master::WriteRevisedPrices(dm_, host_);
        add(round, "rev.write", Ms(NowNs() - t));
        Detach(dm_);
        Expect(WrongSummaries(ws_.sharedDatabase()) == 0, "the revision left summaries unsummed");
        const QString ours = Checksum(ws_.sharedDatabase());
        if (!literal.isEmpty())
            Expect(ours == literal,
                   "stored values differ:\n  revision " + ours + "\n  literal  " + literal);
        if (round == 0)
            std::printf("checksum after the revision%s\n",
                        literal.isEmpty() ? " (no literal result to compare with)"
                                          : " equals the literal one");
    }

    void registration(int round);
    void undo(int round);
    void undoWrite(int round, const char* key, bool keeping, const std::function<void()>& prepare,
                   const std::function<void()>& command);
    void recalculationReport(const char* title, const Start& start) const;
    void report() const;

    Options options_;
    Workspace ws_;
    Pristine pristine_;
    Start asMade_;
    Start stale_;
    QString fullChecksum_;
    Isql isql_;
    Summary summary_;
    TDM2 dm_;
    master::MasterHost host_;
    Figures f_;
    Rows stored_;
    int members_ = 0;
};

// Registration of the long list, then the engine's limit on the same file: prepared inserts of
// the same rows in one transaction, alone and after the delete of the old rows.
void Bench::registration(int round) {
    copy(pristine_.asMade, ws_.sharedDatabase());
    LoadLongList(dm_, summary_);
    qint64 start = NowNs();
    qint64 cpu = CpuNs();
    master::RegisterDetails(dm_, host_, true);
    add(round, "register", Ms(NowNs() - start));
    add(round, "cpu.register", Ms(CpuNs() - cpu));
    add(round, "pages.register", PageWrites(dm_.FDQ_KORVANTE2));
    Detach(dm_);
    db::Connection shared("limit");
    shared.setParams(Embedded(ws_.sharedDatabase()));
    if (stored_.empty())
        stored_ = StoredList(shared, summary_);
    Expect(static_cast<int>(stored_.size()) == kListRows,
           QStringLiteral("the registration stored %1 rows").arg(stored_.size()));
    Run(shared, {"Delete from MAS_siage02 " + Where(summary_)});
    db::Statement monitor(shared);
    const auto timed = [&](const char* key, bool deleteFirst) {
        const double pagesBefore = PageWrites(monitor);
        const qint64 t = NowNs();
        const qint64 c = CpuNs();
        db::Transaction transaction(shared);
        if (deleteFirst)
            Run(shared, {"Delete from MAS_siage02 " + Where(summary_)});
        InsertRows(shared, stored_);
        transaction.commit();
        add(round, QString("limit.") + key, Ms(NowNs() - t));
        add(round, QString("cpu.") + key, Ms(CpuNs() - c));
        add(round, QString("pages.") + key, PageWrites(monitor) - pagesBefore);
    };
    timed("inserts", false);
    timed("rewrite", true);
    Expect(StoredList(shared, summary_) == stored_, "the limit stored other rows");
}

// The registration of the long list and the revision, each written once without keeping its
// undo and once keeping it, on fresh copies, then taken back by F11; the order alternates by
// round. The master after the undo must be the copy's, value for value.
void Bench::undo(int round) {
    const auto revisionList = [this] {
        master::LoadRevisionList(dm_, "", "", 0);
        members_ = dm_.FDQ_0.recordCount();
        RaiseEveryPrice(dm_.FDQ_0);
        Detach(dm_);
    };
    const auto longList = [this] { LoadLongList(dm_, summary_); };
    const auto registration = [this] { master::RegisterDetails(dm_, host_, true); };
    const auto revision = [this] { master::WriteRevisedPrices(dm_, host_); };
    for (const bool keeping : {round % 2 == 0, round % 2 != 0}) {
        undoWrite(round, "undo.reg", keeping, longList, registration);
        undoWrite(round, "undo.rev", keeping, revisionList, revision);
    }
}

void Bench::undoWrite(int round, const char* key, bool keeping,
                      const std::function<void()>& prepare, const std::function<void()>& command) {
    if (fullChecksum_.isEmpty())
        fullChecksum_ = FullChecksum(pristine_.asMade);
    copy(pristine_.asMade, ws_.sharedDatabase());
    prepare();
    master::KeptWrite::setKeeping(keeping);
    const qint64 t = NowNs();
    command();
    const qint64 written = NowNs() - t;
    master::KeptWrite::setKeeping(true);
    add(round, QString(key) + (keeping ? ".kept" : ".plain"), Ms(written));
    Detach(dm_);
    if (!keeping)
        return;
    Expect(FullChecksum(ws_.sharedDatabase()) != fullChecksum_, "the write changed nothing");
    const qint64 u = NowNs();
    Expect(master::UndoLastWrite(dm_, host_) == master::UndoOutcome::Undone,
           "F11 took nothing back");
    add(round, QString(key) + ".undo", Ms(NowNs() - u));
    Detach(dm_);
    const QString after = FullChecksum(ws_.sharedDatabase());
    Expect(after == fullChecksum_,
           "the undo left other values:\n  undone   " + after + "\n  pristine " + fullChecksum_);
}

void Bench::recalculationReport(const char* title, const Start& start) const {
    std::printf("\n%s: F7 against the engine's two set-based statements on the same copy\n", title);
    const QString k = start.key;
    f_.row("isql-fb: two updates and commit (engine's clock)", k + "isql.f7");
    f_.row("isql-fb: the same, whole process", k + "isql.f7.process");
    f_.row("program: F7 (master::RecalculatePrices)", k + "f7");
    f_.row("program: F7 again right after (nothing to change)", k + "f7.again");
    f_.row("isql-fb: its two statements again right after", k + "isql.f7.again");
    if (f_.has(k + "cpu.f7") && f_.has(k + "cpu.isql.f7"))
        std::printf("  cpu time (median): F7 %.0f ms, isql-fb process %.0f ms\n",
                    f_.median(k + "cpu.f7"), f_.median(k + "cpu.isql.f7"));
    f_.ratio("F7 / the engine's two statements", k + "f7", k + "isql.f7", 1.0);
    f_.ratio("F7 again / the engine's two statements", k + "f7.again", k + "isql.f7", 0.5);
    f_.ratio("F7 again / the engine's statements again", k + "f7.again", k + "isql.f7.again", 0.5);
}

void Bench::report() const {
    std::printf("\n=== shared master: copies of %s, %d runs; ms, median (min)\n",
                qPrintable(pristine_.asMade), options_.runs);
    f_.row("isql-fb: attach + select 1, whole process", "isql.attach");
    if (options_.has("f7"))
        recalculationReport("the sample as made", asMade_);
    if (options_.has("f7-stale"))
        recalculationReport(
            qPrintable(QStringLiteral("prices of one detail row in %1 changed").arg(kStaleEvery)),
            stale_);
    if (options_.has("revision")) {
        std::printf("\nunit-price revision of an unfiltered list of %d members, every price "
                    "changed\n",
                    members_);
        f_.row("program: load (master::LoadRevisionList)", "rev.load");
        f_.row("isql-fb: the same grouped select (engine's clock)", "rev.isql.load");
        f_.row("program: write with recalculation", "rev.write");
        f_.row("isql-fb: F7's two statements (engine's clock)", "isql.f7");
        f_.row("literal per-member updates and F7 (once)", "rev.literal");
        f_.ratio("revision write / the engine's two statements", "rev.write", "isql.f7", 1.5);
        f_.ratio("revision load / the engine's grouped select", "rev.load", "rev.isql.load", 1.5);
    }
    if (options_.has("registration")) {
        std::printf("\nregistration of a list of %d detail rows\n", kListRows);
        f_.row("program: master::RegisterDetails", "register");
        f_.row("limit: prepared inserts, one transaction", "limit.inserts");
        f_.row("limit: delete of the old rows and the inserts, one trans.", "limit.rewrite");
        if (f_.has("register"))
            std::printf("  pages written (median): registration %.0f, prepared inserts %.0f, "
                        "delete and inserts %.0f\n",
                        f_.median("pages.register"), f_.median("pages.inserts"),
                        f_.median("pages.rewrite"));
        f_.ratio("registration / prepared inserts", "register", "limit.inserts", 2.0);
        f_.ratio("registration / delete and inserts", "register", "limit.rewrite", 2.0);
    }
    if (options_.has("undo")) {
        std::printf(
            "\nF11: the write kept for undo, and its undo (every value as before checked)\n");
        f_.row("registration of the long list, nothing kept", "undo.reg.plain");
        f_.row("registration of the long list, kept for F11", "undo.reg.kept");
        f_.row("F11 on it", "undo.reg.undo");
        f_.row("revision of every price, nothing kept", "undo.rev.plain");
        f_.row("revision of every price, kept for F11", "undo.rev.kept");
        f_.row("F11 on it", "undo.rev.undo");
        f_.ratio("registration kept for F11 / nothing kept", "undo.reg.kept", "undo.reg.plain",
                 1.2);
        f_.ratio("revision kept for F11 / nothing kept", "undo.rev.kept", "undo.rev.plain", 1.2);
        f_.ratio("F11 on the revision / its write", "undo.rev.undo", "undo.rev.kept", 2.0);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Options options = ParseOptions(
        "Times F7 and the unit-price revision against the engine's set-based statements in "
        "isql-fb, and the registration of a 1,000-row detail list against prepared inserts, on "
        "copies of the large sample. The part 'literal' makes the revision's reference result "
        "once (minutes).",
        5, {"registration", "f7", "f7-stale", "revision", "literal", "undo"});
    try {
        Bench(options).run();
        return 0;
    } catch (const db::Error& e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.text()));
    } catch (const Failure& e) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(e.text()));
    }
    return 1;
}
