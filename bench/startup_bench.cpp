// startup_bench: how long a start of the program takes, from the process's spawn to the end of
// the first showing's start-up (work tables rebuilt, category list loaded), for a first start
// (the local database is created) and a later one, on a demo and a large sample suite
// database; and, for comparison, how long isql-fb takes for the same statements on the same
// files. Every measured start is a fresh process: this program run with --child.

#include "BenchSupport.h"
#include "app/Application.h"
#include "app/Entry.h"
#include "app/TForm1.h"
#include "data/TDM2.h"
#include "data/TableLayouts.h"
#include "db/Error.h"
#include "sampledb/SampleDb.h"
#include "ui/ErrorBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int kChildTimeoutMs = 120000;

using bench::Isql;
using bench::Ms;
using bench::NowNs;

// ---- child side: one start, reported on stdout as "T label ns", "S label ns" or "E text" ----

void Mark(const char* label) {
    std::printf("T %s %lld\n", label, static_cast<long long>(NowNs()));
    std::fflush(stdout);
}

void Span(const char* label, qint64 ns) {
    std::printf("S %s %lld\n", label, static_cast<long long>(ns));
    std::fflush(stdout);
}

void ReportError(const QString& text) {
    std::printf("E %s\n", qUtf8Printable(QString(text).replace('\n', ' ')));
    std::fflush(stdout);
}

// An error box would wait forever without a user: report the text and end the start.
void FailChild(const QString& text) {
    ReportError(text);
    QCoreApplication::exit(2);
}

TForm1* FindMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TForm1*>(widget))
            return form;
    return nullptr;
}

void AfterStartup(TForm1* form) {
    Mark("done");
    // Both steps once more in the warm process: what is left of them without the first
    // attachment and the engine's cold caches.
    QMetaObject::invokeMethod(
        form,
        [form] {
            qint64 t = NowNs();
            form->Button3->click();
            Span("rebuild_warm", NowNs() - t);
            t = NowNs();
            form->Button2->click();
            Span("load_warm", NowNs() - t);
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
}

void WatchForMainWindow() {
    TForm1* form = FindMainWindow();
    if (form == nullptr) {
        QTimer::singleShot(0, WatchForMainWindow);
        return;
    }
    if (form->StartupDone == 1) {
        FailChild(QStringLiteral("the start-up ran before it could be watched"));
        return;
    }
    Mark("loop");
    QObject::connect(form, &TForm1::startupCompleted, form, [form] { AfterStartup(form); });
}

// Runs as the entry routine constructs its application object: the queued call below comes
// before the first showing's start-up, which the window queues when it is shown.
void OnApplicationCreated() {
    ui::SetErrorBoxHandler(FailChild);
    QTimer::singleShot(0, WatchForMainWindow);
    QTimer::singleShot(kChildTimeoutMs, [] { FailChild(QStringLiteral("timed out")); });
}

// The program's own entry routine, watched from outside.
int ChildStart(int argc, char** argv) {
    Mark("main");
    qAddPreRoutine(OnApplicationCreated);
    return RunProgram(argc, argv);
}

// The same start-up taken apart: each step run and timed on its own.
int ChildSteps(int argc, char** argv) {
    Mark("main");
    Application app(argc, argv);
    Mark("app");
    ui::SetErrorBoxHandler(FailChild);
    try {
        TDM2 dm;
        TForm1 form(dm);
        Mark("window");
        dm.DataModuleCreate(form.WorkDir, form.ParentFolder);
        Mark("module");
        // The first showing's steps run below, one by one, instead of from the showing.
        form.StartupDone = 1;
        form.show();
        QCoreApplication::processEvents();
        Mark("shown");
        form.LoadsBlocked = 0;
        dm.OpenDatabases(form.ParentFolder);
        Mark("open");
        form.Button3->click();
        Mark("rebuild");
        form.Button2->click();
        Mark("load");
    } catch (const db::Error& e) {
        ReportError(e.text());
        return 2;
    }
    return 0;
}

// ---- parent side ----

struct ChildResult {
    std::map<QString, qint64> marks; // ns after the spawn
    std::map<QString, qint64> spans; // ns
    qint64 exited = 0;               // ns after the spawn
    QString error;
};

ChildResult RunChild(const QString& workDir, bool steps, const QString& tmpDir) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The single-instance lock lives in the temporary folder: keep it apart from other runs.
    env.insert("TMPDIR", tmpDir);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workDir);
    QStringList arguments{"--child", workDir};
    if (steps)
        arguments << "--steps";

    ChildResult result;
    const qint64 spawn = NowNs();
    process.start(QCoreApplication::applicationFilePath(), arguments);
    if (!process.waitForFinished(kChildTimeoutMs + 30000)) {
        process.kill();
        process.waitForFinished();
        result.error = QStringLiteral("child did not finish");
        return result;
    }
    result.exited = NowNs() - spawn;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
    for (const QString& line : lines) {
        if (line.startsWith("E "))
            result.error = line.mid(2);
        const QStringList parts = line.split(' ');
        if (parts.size() != 3)
            continue;
        if (parts[0] == "T")
            result.marks[parts[1]] = parts[2].toLongLong() - spawn;
        else if (parts[0] == "S")
            result.spans[parts[1]] = parts[2].toLongLong();
    }
    if (result.error.isEmpty() &&
        (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0))
        result.error = QStringLiteral("child ended with %1: %2")
                           .arg(process.exitCode())
                           .arg(QString::fromUtf8(process.readAllStandardError()).trimmed());
    return result;
}

struct Workspace : bench::Workspace {
    QString name;
    sampledb::SampleSize size;
};

// Statements of the start-up as the engine's own client would send them. The category copy
// cannot read across two databases, so its rows come from the shared database beforehand.
struct Scripts {
    QByteArray first;  // creates the local database, then the statements of a first start
    QByteArray later;  // the statements of a later start on the existing local database
    QByteArray attach; // attaches and reads one row
    int categories = 0;
};

QByteArray Statement(const QStringList& lines) {
    return lines.join('\n').toUtf8() + ";\n";
}

std::optional<Scripts> MakeScripts(const Isql& isql, const Workspace& ws) {
    // The numbered inserts of the category load, one per row of MAS_BUI in CNT order.
    const QByteArray reader =
        "set heading off;\n"
        "select cast('insert into MAS_01W (CNT,BUI,NAME_01) values (' ||\n"
        "  row_number() over (order by CNT) || ',' ||\n"
        "  coalesce(cast(BUI as varchar(11)), 'null') || ',' ||\n"
        "  coalesce('''' || replace(NAME_01, '''', '''''') || '''', 'null') || ');'\n"
        "  as varchar(400))\n"
        "from MAS_BUI order by CNT;\n";
    const Isql::Result read = isql.run(ws.sharedDatabase(), reader, Isql::Errors::Keep);
    if (!read.finished || !read.err.trimmed().isEmpty()) {
        std::fprintf(stderr, "reading MAS_BUI failed: %s\n", read.err.constData());
        return std::nullopt;
    }
    QByteArray inserts;
    Scripts scripts;
    for (const QByteArray& line : read.out.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("insert into")) {
            inserts += trimmed + '\n';
            ++scripts.categories;
        }
    }

    QByteArray rebuild;
    for (const data::TableLayout& layout : data::WorkTableLayouts()) {
        rebuild += Statement({"Drop TABLE " + layout.name});
        rebuild += Statement(data::CreateTableLines(layout));
    }
    rebuild += Statement(data::CreateTableLines(data::BusaiSelLayout()));
    const QByteArray copy = "Delete from MAS_01W;\n" + inserts + "commit;\n";

    scripts.first = "create database '" + ws.localDatabase().toUtf8() +
                    "' user 'SYSDBA' page_size 16384 default character set UTF8;\n" + rebuild +
                    copy;
    // On a later start BUSAI_SEL exists: its create fails and the delete runs.
    scripts.later = rebuild + "Delete from BUSAI_SEL;\n" + copy;
    scripts.attach = "select 1 from rdb$database;\n";
    return scripts;
}

// What a start left in the local database: rows of MAS_01W and the number of user tables.
QString LocalState(const Isql& isql, const QString& database) {
    const Isql::Result r =
        isql.run(database,
                 "set heading off;\n"
                 "select (select count(*) from MAS_01W) || ' ' ||\n"
                 "  (select count(*) from rdb$relations where rdb$system_flag = 0)\n"
                 "from rdb$database;\n",
                 Isql::Errors::Keep);
    return QString::fromUtf8(r.out).simplified() + QString::fromUtf8(r.err).simplified();
}

bool PrepareWorkspace(Workspace& ws) {
    QDir().mkpath(ws.workDir());
    if (QFileInfo::exists(ws.sharedDatabase())) {
        std::printf("%s: reusing %s\n", qPrintable(ws.name), qPrintable(ws.sharedDatabase()));
        return true;
    }
    std::printf("%s: making %s ...\n", qPrintable(ws.name), qPrintable(ws.sharedDatabase()));
    std::fflush(stdout);
    const qint64 start = NowNs();
    try {
        sampledb::CreateSampleDatabase(db::ConnectionParams(bench::Embedded(ws.sharedDatabase())),
                                       ws.size);
    } catch (const db::Error& e) {
        std::fprintf(stderr, "making the sample failed: %s\n", qPrintable(e.text()));
        QFile::remove(ws.sharedDatabase());
        return false;
    }
    std::printf("%s: made in %.1f s\n", qPrintable(ws.name), Ms(NowNs() - start) / 1000.0);
    return true;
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
    QString cell(const QString& key) const {
        if (!has(key))
            return QStringLiteral("%1").arg("-", 20);
        return QStringLiteral("%1 (%2)")
            .arg(median(key), 10, 'f', 1)
            .arg(min(key), 7, 'f', 1)
            .leftJustified(20);
    }

private:
    std::map<QString, std::vector<double>> values_;
};

void Row(const Figures& f, const char* title, const QString& key) {
    std::printf("  %-44s %s %s\n", title, qPrintable(f.cell("first." + key)),
                qPrintable(f.cell("later." + key)));
}

void RatioRow(const Figures& f, const char* title, const QString& top, const QString& bottom) {
    std::printf("  %-44s", title);
    for (const char* start : {"first.", "later."}) {
        const QString a = start + top;
        const QString b = start + bottom;
        if (f.has(a) && f.has(b) && f.median(b) > 0)
            std::printf(" %10.1fx%9s", f.median(a) / f.median(b), "");
        else
            std::printf(" %10s %9s", "-", "");
    }
    std::printf("\n");
}

void Heading(const char* title) {
    std::printf("\n%-46s %-20s %-20s\n", title, "  first start", "  later start");
}

void RecordChild(Figures& f, const QString& start, const ChildResult& r, bool steps) {
    if (!steps) {
        for (const char* label : {"main", "loop", "done"})
            f.add(start + ".start." + label, Ms(r.marks.at(label)));
        f.add(start + ".start.exit", Ms(r.exited));
        for (const auto& [label, ns] : r.spans)
            f.add(start + ".start." + label, Ms(ns));
        return;
    }
    const char* order[] = {"main", "app", "window", "module", "shown", "open", "rebuild", "load"};
    for (size_t i = 1; i < std::size(order); ++i)
        f.add(start + ".steps." + order[i], Ms(r.marks.at(order[i]) - r.marks.at(order[i - 1])));
    f.add(start + ".steps.db", Ms(r.marks.at("load") - r.marks.at("shown")));
}

bool Complete(const ChildResult& r, bool steps) {
    const std::vector<const char*> needed =
        steps ? std::vector<const char*>{"main",  "app",  "window",  "module",
                                         "shown", "open", "rebuild", "load"}
              : std::vector<const char*>{"main", "loop", "done"};
    return std::all_of(needed.begin(), needed.end(),
                       [&r](const char* label) { return r.marks.count(label) != 0; });
}

int Bench(Workspace& ws, int runs, const Isql& isql) {
    if (!PrepareWorkspace(ws))
        return 1;
    const QString tmpDir = ws.root + "/tmp";
    QDir().mkpath(tmpDir);
    std::optional<Scripts> scripts;
    if (isql.available()) {
        scripts = MakeScripts(isql, ws);
        if (!scripts)
            return 1;
    }

    Figures f;
    int failures = 0;
    // Round 0 warms the page cache and is not counted. The kinds of run alternate within a
    // round so that a slow spell of the shared machine spreads over all of them.
    for (int round = 0; round <= runs; ++round) {
        const bool counted = round > 0;
        for (bool steps : {false, true}) {
            QDir(ws.localDir()).removeRecursively();
            for (const char* start : {"first", "later"}) {
                const ChildResult r = RunChild(ws.workDir(), steps, tmpDir);
                if (!r.error.isEmpty() || !Complete(r, steps)) {
                    std::fprintf(stderr, "%s, %s start%s failed: %s\n", qPrintable(ws.name), start,
                                 steps ? " (steps)" : "", qPrintable(r.error));
                    return 1;
                }
                if (counted)
                    RecordChild(f, start, r, steps);
            }
        }
        if (!scripts)
            continue;
        const QString expected = QStringLiteral("%1 7").arg(scripts->categories);
        if (round == 0 && LocalState(isql, ws.localDatabase()) != expected) {
            std::fprintf(stderr, "after the program's start: '%s', expected '%s'\n",
                         qPrintable(LocalState(isql, ws.localDatabase())), qPrintable(expected));
            ++failures;
        }

        // The engine on the same file, never while a child holds it.
        QFile::remove(ws.localDatabase());
        const Isql::Result first = isql.run({}, scripts->first, Isql::Errors::Keep);
        const Isql::Result later = isql.run(ws.localDatabase(), scripts->later, Isql::Errors::Keep);
        // The drops of a first start fail, as in the program; on a later start only the create
        // of BUSAI_SEL does.
        const auto failed = [](const Isql::Result& r) { return r.err.count("Statement failed"); };
        if (round == 0 &&
            (!first.finished || !later.finished || failed(first) != 6 || failed(later) != 1 ||
             LocalState(isql, ws.localDatabase()) != expected)) {
            std::fprintf(stderr, "isql-fb did not do what the program does:\n%s\n%s\n",
                         first.err.constData(), later.err.constData());
            ++failures;
        }
        for (const auto& [key, database] : {std::pair{"attach.local", ws.localDatabase()},
                                            std::pair{"attach.shared", ws.sharedDatabase()}}) {
            const Isql::Result attach = isql.run(database, scripts->attach, Isql::Errors::Keep);
            if (counted)
                f.add(key, attach.processMs);
        }
        if (counted) {
            f.add("first.isql.script", first.processMs);
            f.add("later.isql.script", later.processMs);
        }
    }

    std::printf("\n=== %s: %s (%.1f MB", qPrintable(ws.name), qPrintable(ws.sharedDatabase()),
                static_cast<double>(QFileInfo(ws.sharedDatabase()).size()) / 1e6);
    if (scripts)
        std::printf(", %d categories", scripts->categories);
    std::printf("), %d runs\n", runs);
    std::printf("ms, median (min); a first start has no LOCAL folder, a later one finds it\n");

    Heading("program, from spawn (one process per start)");
    Row(f, "to main()", "start.main");
    Row(f, "to event loop (window created and shown)", "start.loop");
    Row(f, "to start-up completed", "start.done");
    Row(f, "to process end (after the two warm steps)", "start.exit");
    Row(f, "Button3 (rebuild) again, warm process", "start.rebuild_warm");
    Row(f, "Button2 (category load) again, warm process", "start.load_warm");

    Heading("program, steps timed one by one");
    Row(f, "QApplication", "steps.app");
    Row(f, "TDM2 + TForm1 (FormCreate)", "steps.window");
    Row(f, "DataModuleCreate", "steps.module");
    Row(f, "show + processEvents", "steps.shown");
    Row(f, "OpenDatabases", "steps.open");
    Row(f, "Button3 (rebuild)", "steps.rebuild");
    Row(f, "Button2 (category load)", "steps.load");
    Row(f, "database steps together", "steps.db");

    if (scripts) {
        Heading("isql-fb, same statements (process included)");
        Row(f, "script (first: with create database)", "isql.script");
        std::printf("  %-44s %s\n", "attach + select 1, local database",
                    qPrintable(f.cell("attach.local")));
        std::printf("  %-44s %s\n", "attach + select 1, shared database",
                    qPrintable(f.cell("attach.shared")));

        Heading("ratios of medians");
        RatioRow(f, "program start-up / isql-fb script", "start.done", "isql.script");
        RatioRow(f, "program database steps / isql-fb script", "steps.db", "isql.script");
    }
    return failures == 0 ? 0 : 1;
}

int Parent(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The parts are the sample sizes.
    const bench::Options options = bench::ParseOptions(
        "Times program starts (first and later) against isql-fb running the same statements.", 5,
        {"demo", "large"});
    const Isql isql;
    int result = 0;
    for (const QString& name : options.parts) {
        Workspace ws{{options.dir + '/' + name},
                     name,
                     name == "large" ? sampledb::SampleSize::Large : sampledb::SampleSize::Demo};
        result |= Bench(ws, options.runs, isql);
    }
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && QLatin1String(argv[1]) == QLatin1String("--child")) {
        const bool steps = argc >= 4 && QLatin1String(argv[3]) == QLatin1String("--steps");
        return steps ? ChildSteps(argc, argv) : ChildStart(argc, argv);
    }
    return Parent(argc, argv);
}
