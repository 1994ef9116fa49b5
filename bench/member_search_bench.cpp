// member_search_bench: how long the member picker takes from a keystroke in a search box to the
// first rows painted in its list, and until its search has gone through every member, on the
// demo (5,000 members) and the large (200,000) sample suite database, beside the engine's own
// time for the same select (first 100 rows) in isql-fb; the opening beside the engine's select
// that the picker ran before it searched in memory; and the process memory with every member
// read, beside isql-fb's; and the opening: first rows from the members of the last opening
// against the engine's select of the first page, the fresh read in against its full read. Each
// measured run is a fresh process (this program with --child), so the embedded engine never meets
// isql-fb on the same file and every memory figure is its own.
//
//   member_search_bench [--large FILE] [--runs N]
// FILE defaults to /tmp/large.fdb (build/tools/sampledb/make_sample_db --size large); it is
// copied into a temporary folder first. Without it the large sample is made there.

#include "BenchSupport.h"
#include "data/TDM2.h"
#include "db/ConnectionParams.h"
#include "db/Dataset.h"
#include "db/Error.h"
#include "import/TForm_buzai_K.h"
#include "sampledb/SampleDb.h"
#include "ui/PagedQueryModel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

using namespace bench;

constexpr int kFirstRows = 100; // the picker's first page
constexpr int kChildTimeoutMs = 600000;

// One search as the user types it: each prefix of `first` into Edit8, then each prefix of
// `second` into Edit1.
struct Typing {
    const char* label;
    QString first;
    QString second;
};

const std::vector<Typing>& Typings() {
    static const std::vector<Typing> typings = {
        {"養生シート", QStringLiteral("養生シート"), {}},
        {"コンクリート", QStringLiteral("コンクリート"), {}},
        {"合板 & 24mm", QStringLiteral("合板"), QStringLiteral("24mm")},
        {"ｼﾘﾝﾀﾞｰ", QStringLiteral("ｼﾘﾝﾀﾞｰ"), {}},
    };
    return typings;
}

// A step of the benchmark: the texts in both boxes after one keystroke.
struct Step {
    QString typing; // label of its typing, or "opening" for the search on showing
    QString edit8;
    QString edit1;
    QString typed() const { return edit1.isEmpty() ? edit8 : edit8 + " & " + edit1; }
};

std::vector<Step> Steps() {
    std::vector<Step> steps{{QStringLiteral("opening"), {}, {}}};
    for (const Typing& t : Typings()) {
        for (int i = 1; i <= t.first.size(); ++i)
            steps.push_back({t.label, t.first.left(i), {}});
        for (int i = 1; i <= t.second.size(); ++i)
            steps.push_back({t.label, t.first, t.second.left(i)});
    }
    return steps;
}

// Pads to a width in terminal columns: CJK characters take two, half-width kana one.
QString Pad(const QString& text, int columns) {
    int width = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        width += u >= 0x1100 && !(u >= 0xFF61 && u <= 0xFF9F) ? 2 : 1;
    }
    return text + QString(std::max(0, columns - width), QChar(' '));
}

struct Memory {
    long rssKb = 0;
    long hwmKb = 0;
};

Memory ParseMemory(const QString& status) {
    Memory m;
    static const QRegularExpression line(QStringLiteral("^(VmRSS|VmHWM):\\s+(\\d+) kB"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(status); it.hasNext();) {
        const auto match = it.next();
        (match.captured(1) == "VmRSS" ? m.rssKb : m.hwmKb) = match.captured(2).toLong();
    }
    return m;
}

Memory OwnMemory() {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseMemory(QString::fromLatin1(file.readAll()));
}

QStringList EmbeddedParams(const QString& path) {
    return {"Database=" + path, "User_Name=SYSDBA", "Password=",
            "Protocol=Local",   "Port=0",           "DriverID=FB"};
}

// ---- child side: prints "S index ms rows", "M label rss hwm" or "E text" ----------------------

void PrintMemory(const char* label) {
    const Memory m = OwnMemory();
    std::printf("M %s %ld %ld\n", label, m.rssKb, m.hwmKb);
}

void TypeInto(QLineEdit* edit, QChar ch) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(edit, &release);
}

// The list shows the rows of the texts now in the boxes.
bool ListsTypedTexts(const TForm_buzai_K& picker) {
    const members::Criteria& listed = picker.FDQuery1.listedCriteria();
    return picker.FDQuery1.isOpen() && listed.first == picker.Edit8->text() &&
           listed.second == picker.Edit1->text();
}

// Runs the event loop until the list shows the rows of the typed texts, then paints it; the
// search may still be finding rows further down. Returns the time of the paint.
double ShowRows(TForm_buzai_K& picker) {
    while (!ListsTypedTexts(picker))
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::processEvents();
    picker.DBGrid1->viewport()->repaint();
    return NowMs();
}

// Until the search has gone through every member (and the opening has read them all).
double Settle(TForm_buzai_K& picker) {
    while (!picker.FDQuery1.isLoaded() || picker.FDQuery1.searching())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return NowMs();
}

int ChildPaged(const QString& database, int rounds) {
    TDM2 dm;
    dm.FDConnection1.setParams(EmbeddedParams(database));
    TForm_buzai_K picker(dm);
    // The first attachment and the window's creation are not part of a search.
    dm.FDConnection1.open();
    PrintMemory("start");
    // The first opening has read nothing before: it waits for the read's first members.
    const double firstOpening = NowMs();
    picker.show();
    const double firstShown = ShowRows(picker);
    std::printf("O %.3f %.3f\n", firstShown - firstOpening, Settle(picker) - firstOpening);
    picker.done(2);

    const std::vector<Step> steps = Steps();
    for (int round = 0; round < rounds; ++round) {
        picker.Edit8->clear();
        picker.Edit1->clear();
        double t = NowMs();
        picker.show();
        double shown = ShowRows(picker);
        double settled = Settle(picker);
        std::printf("S 0 %.3f %d %.3f\n", shown - t, picker.DBGrid1->model()->rowCount(),
                    settled - t);
        for (size_t i = 1; i < steps.size(); ++i) {
            const Step& step = steps[i];
            // Each typing starts from empty boxes; clearing them is not measured.
            if (steps[i - 1].typing != step.typing) {
                picker.Edit8->clear();
                picker.Edit1->clear();
                Settle(picker);
            }
            const bool second = !step.edit1.isEmpty();
            QLineEdit* edit = second ? picker.Edit1 : picker.Edit8;
            const QString& text = second ? step.edit1 : step.edit8;
            t = NowMs();
            TypeInto(edit, text.back());
            shown = ShowRows(picker);
            settled = Settle(picker);
            if (picker.Edit8->text() != step.edit8 || picker.Edit1->text() != step.edit1) {
                std::printf("E typed text went astray at %s\n", qUtf8Printable(step.typed()));
                return 1;
            }
            std::printf("S %zu %.3f %d %.3f\n", i, shown - t, picker.DBGrid1->model()->rowCount(),
                        settled - t);
        }
        // With every member read: the list's own memory counts here.
        if (round == rounds - 1)
            PrintMemory("searched");
        picker.done(2);
    }
    return 0;
}

QStringList SearchSelect(const QString& edit8, const QString& edit1, bool firstRows, bool literal) {
    QStringList lines{firstRows ? QStringLiteral("select first %1 * from MAS_BUZAI").arg(kFirstRows)
                                : QStringLiteral("select * from MAS_BUZAI"),
                      "where E_DATE04 is null", "and (NAME01 is not null or NAME02 is not null)"};
    for (const QString& text : {edit8, edit1}) {
        if (text.isEmpty())
            continue;
        const QString pattern = literal ? "'%" + QString(text).replace("'", "''") + "%'" : text;
        lines << QStringLiteral("and (NAME01 like %1 or NAME02 like %1)").arg(pattern);
    }
    lines << "order by KU_KAMOKU,BL_KUBUN,BM_KUBUN,BS_KUBUN";
    return lines;
}

// For contrast: the opening search read whole into an in-memory dataset.
int ChildWholeDataset(const QString& database) {
    db::Connection connection(QStringLiteral("whole"));
    connection.setParams(EmbeddedParams(database));
    connection.open();
    PrintMemory("start");
    db::Dataset dataset(connection, QStringLiteral("whole"));
    dataset.setSql(SearchSelect({}, {}, false, true));
    const double t = NowMs();
    dataset.open();
    std::printf("S 0 %.3f %d\n", NowMs() - t, dataset.recordCount());
    PrintMemory("searched");
    return 0;
}

int Child(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    try {
        if (args.value(2) == "paged")
            return ChildPaged(args.value(3), args.value(4).toInt());
        return ChildWholeDataset(args.value(3));
    } catch (const db::Error& e) {
        std::printf("E %s\n", qUtf8Printable(QString(e.text()).replace('\n', ' ')));
        return 1;
    }
}

// ---- parent side ------------------------------------------------------------------------------

struct ChildResult {
    bool ok = false;
    std::map<int, std::vector<double>> ms;
    // Until the search had gone through every member.
    std::map<int, std::vector<double>> completeMs;
    std::map<int, int> rows;
    std::map<QString, Memory> memory;
    // The first opening of the process, with nothing read before.
    double firstOpeningMs = 0;
    double firstOpeningAllMs = 0;
};

ChildResult RunChild(const QStringList& arguments) {
    ChildResult result;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), QStringList{"--child"} + arguments);
    if (!process.waitForFinished(kChildTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        std::fprintf(stderr, "child %s did not finish\n", qPrintable(arguments.join(' ')));
        return result;
    }
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        const QStringList f = line.split(' ');
        if (f.value(0) == "S" && f.size() >= 4) {
            result.ms[f[1].toInt()].push_back(f[2].toDouble());
            result.rows[f[1].toInt()] = f[3].toInt();
            if (f.size() >= 5)
                result.completeMs[f[1].toInt()].push_back(f[4].toDouble());
        } else if (f.value(0) == "O" && f.size() >= 3) {
            result.firstOpeningMs = f[1].toDouble();
            result.firstOpeningAllMs = f[2].toDouble();
        } else if (f.value(0) == "M" && f.size() >= 4) {
            result.memory[f[1]] = {f[2].toLong(), f[3].toLong()};
        } else if (f.value(0) == "E") {
            std::fprintf(stderr, "child: %s\n", qPrintable(line.mid(2)));
        }
    }
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return result;
}

struct IsqlResult {
    bool ok = false;
    std::map<int, std::vector<double>> ms;
    Memory memory;
    // The opening's select read whole, rows fetched and written to /dev/null.
    std::vector<double> fullReadMs;
};

// What isql-fb writes running a script on a database (its errors passed on); nothing when it
// did not finish.
std::optional<QString> RunIsqlScript(const QString& isql, const QString& database,
                                     const QByteArray& script) {
    QProcess process;
    process.start(isql, {"-q", "-ch", "UTF8", "-user", "SYSDBA", database});
    process.write(script);
    process.closeWriteChannel();
    if (!process.waitForFinished(kChildTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    const QByteArray err = process.readAllStandardError().trimmed();
    if (!err.isEmpty())
        std::fprintf(stderr, "isql-fb: %s\n", err.constData());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The engine's full read of the opening's select: every row fetched by isql-fb and written to
// /dev/null, timed by the engine's own clock in the same attachment, each round in a session of
// its own.
std::vector<double> IsqlFullReads(const QString& isql, const QString& database, int rounds) {
    const QByteArray clock =
        "select 'CLOCK', datediff(millisecond from timestamp '2000-01-01' to cast('now' as "
        "timestamp)) from rdb$database;\n";
    const QByteArray script = "set heading off;\n" + clock + "output /dev/null;\n" +
                              SearchSelect({}, {}, false, true).join('\n').toUtf8() +
                              ";\noutput;\n" + clock;
    std::vector<double> ms;
    static const QRegularExpression mark(QStringLiteral("CLOCK\\s+(\\d+)"));
    for (int round = 0; round < rounds; ++round) {
        const std::optional<QString> out = RunIsqlScript(isql, database, script);
        if (!out)
            break;
        std::vector<double> marks;
        for (auto it = mark.globalMatch(*out); it.hasNext();)
            marks.push_back(it.next().captured(1).toDouble());
        if (marks.size() == 2)
            ms.push_back(marks[1] - marks[0]);
    }
    return ms;
}

// The steps' selects with literal patterns, each round in one isql-fb session; SET STATS gives
// the engine's elapsed time per statement (to the millisecond).
IsqlResult RunIsql(const QString& isql, const QString& database, int rounds) {
    IsqlResult result;
    const std::vector<Step> steps = Steps();
    QByteArray script = "set stats on;\nset heading off;\n";
    for (int round = 0; round < rounds; ++round)
        for (const Step& step : steps)
            script += SearchSelect(step.edit8, step.edit1, true, true).join('\n').toUtf8() + ";\n";
    // Run by a shell whose parent is isql-fb itself.
    script += "shell grep -E '^Vm(RSS|HWM)' /proc/$PPID/status;\n";
    const std::optional<QString> run = RunIsqlScript(isql, database, script);
    if (!run)
        return result;
    const QString& out = *run;
    static const QRegularExpression elapsed(QStringLiteral("Elapsed time\\s*=\\s*([0-9.]+) sec"));
    int n = 0;
    for (auto it = elapsed.globalMatch(out); it.hasNext(); ++n)
        result.ms[n % static_cast<int>(steps.size())].push_back(it.next().captured(1).toDouble() *
                                                                1000.0);
    result.memory = ParseMemory(out);
    result.ok = n == rounds * static_cast<int>(steps.size());
    result.fullReadMs = IsqlFullReads(isql, database, rounds);
    result.ok = result.ok && static_cast<int>(result.fullReadMs.size()) == rounds;
    return result;
}

struct Size {
    QString name;
    QString database;
    ChildResult paged;
    ChildResult whole;
    IsqlResult isql;
};

bool MakeSample(const QString& path, sampledb::SampleSize size) {
    std::printf("making %s ...\n", qPrintable(path));
    std::fflush(stdout);
    try {
        const auto counts =
            sampledb::CreateSampleDatabase(db::ConnectionParams(EmbeddedParams(path)), size);
        std::printf("  %d members\n", counts.members);
        return true;
    } catch (const db::Error& e) {
        std::fprintf(stderr, "making the sample failed: %s\n", qPrintable(e.text()));
        return false;
    }
}

void PrintMemoryRow(const char* what, const Memory& d, const Memory& l) {
    std::printf("  %-50s %9ld %9ld   %9ld %9ld   %+8ld\n", what, d.rssKb, d.hwmKb, l.rssKb, l.hwmKb,
                l.hwmKb - d.hwmKb);
}

QString Ratio(double top, double bottom) {
    return bottom > 0 ? QString::number(top / bottom, 'f', 2) : QStringLiteral("-");
}

// The opening: first rows from the members of the last opening against the engine's select of
// the first page, and the fresh read in against the engine's full read.
void PrintOpeningGoal(const Size& demo, const Size& large) {
    std::printf(
        "\nOpening the picker (ms, median): first rows painted from the members of the last "
        "opening, against\nthe engine's select of the first page (goal <= 0.10); the "
        "fresh read in and searched, against\nthe engine's full read of the same select "
        "in isql-fb, rows written to /dev/null (goal <= 1.00)\n");
    std::printf("  %-8s %12s %12s %7s   %12s %12s %7s   %14s\n", "sample", "first rows",
                "first page", "ratio", "fresh read", "full read", "ratio", "first opening");
    for (const Size* size : {&demo, &large}) {
        const double shown = Median(size->paged.ms.at(0));
        const double fresh = Median(size->paged.completeMs.at(0));
        const auto page = size->isql.ms.find(0);
        const double pageMs = page == size->isql.ms.end() ? 0 : Median(page->second);
        const double fullMs = Median(size->isql.fullReadMs);
        std::printf("  %-8s %12.1f %12.1f %7s   %12.1f %12.1f %7s   %14.1f\n",
                    qPrintable(size->name), shown, pageMs, qPrintable(Ratio(shown, pageMs)), fresh,
                    fullMs, qPrintable(Ratio(fresh, fullMs)), size->paged.firstOpeningMs);
    }
    std::printf("  first opening = the first of the process, nothing read before: it waits for "
                "the read's first members\n");
}

int Parent(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto [largeSource, rounds] = ParseLargeSampleArgs();
    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    Size demo{"demo", tmp.filePath("demo.fdb"), {}, {}, {}};
    Size large{"large", tmp.filePath("large.fdb"), {}, {}, {}};
    if (!MakeSample(demo.database, sampledb::SampleSize::Demo))
        return 1;
    if (QFileInfo::exists(largeSource)) {
        std::printf("copying %s\n", qPrintable(largeSource));
        if (!QFile::copy(largeSource, large.database)) {
            std::fprintf(stderr, "copying %s failed\n", qPrintable(largeSource));
            return 1;
        }
        QFile::setPermissions(large.database, QFile::ReadOwner | QFile::WriteOwner);
    } else if (!MakeSample(large.database, sampledb::SampleSize::Large)) {
        return 1;
    }

    const QString isql = QStandardPaths::findExecutable("isql-fb");
    if (isql.isEmpty())
        std::printf("isql-fb not found: the engine's figures are left out\n");
    for (Size* size : {&demo, &large}) {
        std::printf("running %s ...\n", qPrintable(size->name));
        std::fflush(stdout);
        if (!isql.isEmpty()) {
            size->isql = RunIsql(isql, size->database, rounds);
            if (!size->isql.ok)
                std::fprintf(stderr, "isql-fb on %s gave no usable figures\n",
                             qPrintable(size->name));
        }
        size->paged = RunChild({"paged", size->database, QString::number(rounds)});
        size->whole = RunChild({"whole", size->database});
        if (!size->paged.ok || !size->whole.ok)
            return 1;
    }

    const std::vector<Step> steps = Steps();
    std::printf("\nMember search: keystroke to first rows painted in the picker (program), against "
                "the engine\nrunning the same select for its first %d rows in isql-fb (SET STATS "
                "elapsed time).\nms, median of %d rounds; rows = rows the list holds after the "
                "keystroke (one page at most);\nall = until the search has gone through every "
                "member (at the opening: every member read)\n",
                kFirstRows, rounds);
    for (const Size* size : {&demo, &large}) {
        std::printf("\n%s sample (%s)\n", qPrintable(size->name),
                    qPrintable(QFileInfo(size->database).fileName()));
        std::printf("  %-16s %-22s %6s %10s %10s %10s %8s\n", "search", "typed", "rows", "program",
                    "all", "isql-fb", "ratio");
        std::map<QString, std::vector<double>> perTyping, perTypingIsql;
        std::vector<double> keystrokes, keystrokesIsql;
        for (size_t i = 0; i < steps.size(); ++i) {
            const double program = Median(size->paged.ms.at(static_cast<int>(i)));
            const auto engine = size->isql.ms.find(static_cast<int>(i));
            const double isqlMs = engine == size->isql.ms.end() ? 0 : Median(engine->second);
            const auto all = size->paged.completeMs.find(static_cast<int>(i));
            const double allMs = all == size->paged.completeMs.end() ? 0 : Median(all->second);
            perTyping[steps[i].typing].push_back(program);
            perTypingIsql[steps[i].typing].push_back(isqlMs);
            if (i > 0) {
                keystrokes.push_back(program);
                keystrokesIsql.push_back(isqlMs);
            }
            const QString typed = steps[i].typed().isEmpty() ? "(none)" : steps[i].typed();
            std::printf("  %s %s %6d %10.1f %10.1f %10.1f %8s\n",
                        qUtf8Printable(Pad(steps[i].typing, 16)), qUtf8Printable(Pad(typed, 22)),
                        size->paged.rows.at(static_cast<int>(i)), program, allMs, isqlMs,
                        isqlMs > 0 ? qPrintable(QString::number(program / isqlMs, 'f', 2)) : "-");
        }
        std::printf("  per search, mean per keystroke:\n");
        for (const auto& [typing, values] : perTyping) {
            double sum = 0, sumIsql = 0;
            for (double v : values)
                sum += v;
            for (double v : perTypingIsql[typing])
                sumIsql += v;
            const double n = static_cast<double>(values.size());
            std::printf("    %s %10.1f %10.1f %8s\n", qUtf8Printable(Pad(typing, 16)), sum / n,
                        sumIsql / n,
                        sumIsql > 0 ? qPrintable(QString::number(sum / sumIsql, 'f', 2)) : "-");
        }
        const double keyMedian = Median(keystrokes), keyMedianIsql = Median(keystrokesIsql);
        std::printf("  every keystroke, median: program %.1f ms, isql-fb %.1f ms, ratio %s\n",
                    keyMedian, keyMedianIsql,
                    keyMedianIsql > 0
                        ? qPrintable(QString::number(keyMedian / keyMedianIsql, 'f', 2))
                        : "-");
        const double whole = Median(size->whole.ms.at(0));
        std::printf("  for contrast, the opening search read whole into a db::Dataset: %.1f ms, "
                    "%d rows\n",
                    whole, size->whole.rows.at(0));
    }

    PrintOpeningGoal(demo, large);

    std::printf("\n%-52s %9s %9s   %9s %9s   %8s\n", "Process memory, kB", "demo RSS", "HWM",
                "large RSS", "HWM", "HWM diff");
    PrintMemoryRow("picker process, attached, before searching", demo.paged.memory["start"],
                   large.paged.memory["start"]);
    PrintMemoryRow("picker process, after all searches", demo.paged.memory["searched"],
                   large.paged.memory["searched"]);
    if (!isql.isEmpty())
        PrintMemoryRow("isql-fb, same selects (engine's own working set)", demo.isql.memory,
                       large.isql.memory);
    if (!isql.isEmpty()) {
        auto minus = [](const Memory& a, const Memory& b) {
            return Memory{a.rssKb - b.rssKb, a.hwmKb - b.hwmKb};
        };
        PrintMemoryRow("picker after searches minus isql-fb",
                       minus(demo.paged.memory["searched"], demo.isql.memory),
                       minus(large.paged.memory["searched"], large.isql.memory));
    }
    PrintMemoryRow("contrast: opening search whole in a db::Dataset", demo.whole.memory["searched"],
                   large.whole.memory["searched"]);
    std::printf("Both processes embed the engine: its page cache and sort space count in their "
                "figures.\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--child")
        return Child(argc, argv);
    return Parent(argc, argv);
}
