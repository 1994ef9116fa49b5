#include "BenchSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace bench {

namespace {

const char* const kLargeOption = "large";
const char* const kRunsOption = "runs";
const char* const kDirOption = "dir";
const char* const kPartsOption = "parts";

} // namespace

qint64 CpuNs(bool children) {
    rusage usage{};
    getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& t) {
        return static_cast<qint64>(t.tv_sec) * 1000000000 + static_cast<qint64>(t.tv_usec) * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Figures::median(const QString& key) const {
    return Median(values_.at(key));
}

double Figures::min(const QString& key) const {
    const auto& v = values_.at(key);
    return *std::min_element(v.begin(), v.end());
}

void Figures::row(const char* title, const QString& key) const {
    if (!has(key)) {
        std::printf("  %-60s %10s\n", title, "-");
        return;
    }
    std::printf("  %-60s %10.1f (%8.1f)\n", title, median(key), min(key));
}

void Figures::ratio(const char* title, const QString& top, const QString& bottom,
                    double goal) const {
    std::printf("  %-60s", title);
    if (has(top) && has(bottom) && median(bottom) > 0) {
        const double r = median(top) / median(bottom);
        std::printf(" %9.2fx  goal %.2fx %s\n", r, goal, r <= goal ? "met" : "missed");
    } else {
        std::printf(" %10s\n", "-");
    }
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

QString Quoted(const QString& text) {
    return "'" + QString(text).replace('\'', "''") + "'";
}

QString Literal(const QVariant& value) {
    if (value.isNull())
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong:
        return value.toString();
    default:
        return Quoted(value.toString());
    }
}

void Workspace::make() const {
    QDir().mkpath(workDir());
    QDir(localDir()).removeRecursively();
    QDir().mkpath(localDir());
}

QStringList Embedded(const QString& path) {
    return {"Database=" + path, "User_Name=SYSDBA", "Password=", "Protocol=Local"};
}

Isql::Isql() : program_(QStandardPaths::findExecutable("isql-fb")) {
    if (program_.isEmpty())
        std::printf("isql-fb not found: the engine's figures through it are left out\n");
}

Isql::Result Isql::run(const QString& database, const QByteArray& script, Errors errors) const {
    const QString folder =
        database.isEmpty() ? QDir::tempPath() : QFileInfo(database).absolutePath();
    const QString path = folder + "/bench-script.sql";
    Expect(WriteFile(path, script), "cannot write " + path);
    QStringList arguments{"-q", "-ch", "UTF8"};
    if (!database.isEmpty())
        arguments << "-user"
                  << "SYSDBA" << database;
    arguments << "-i" << path;
    QProcess process;
    Result result;
    const qint64 start = NowNs();
    process.start(program_, arguments);
    result.finished =
        process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit;
    result.processMs = Ms(NowNs() - start);
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    if (errors == Errors::Fail)
        Expect(result.finished && process.exitCode() == 0 && result.err.trimmed().isEmpty(),
               "isql-fb failed: " + QString::fromUtf8(result.err));
    for (const QByteArray& line : result.out.split('\n'))
        if (line.trimmed().startsWith("ms "))
            result.engineMs = line.trimmed().mid(3).toDouble();
    return result;
}

QByteArray Isql::Timed(const QByteArray& body) {
    return "set heading off;\n"
           "select rdb$set_context('USER_SESSION', 'T0', cast('now' as timestamp))\n"
           "from rdb$database;\n" +
           body +
           "select 'ms ' || datediff(millisecond from\n"
           "  cast(rdb$get_context('USER_SESSION', 'T0') as timestamp) to\n"
           "  cast('now' as timestamp))\n"
           "from rdb$database;\n";
}

Options ParseOptions(const QString& description, int defaultRuns, const QStringList& parts) {
    Options options;
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    const QCommandLineOption large(
        kLargeOption, "The large sample, only ever copied (default " + options.large + ").", "file",
        options.large);
    const QCommandLineOption runs(kRunsOption,
                                  QStringLiteral("Counted runs (default %1).").arg(defaultRuns),
                                  "n", QString::number(defaultRuns));
    const QCommandLineOption dir(
        kDirOption, "Folder of the workspaces (default " + options.dir + ").", "path", options.dir);
    const QCommandLineOption partsOption(
        kPartsOption, "What to measure (default all): " + parts.join(','), "list", parts.join(','));
    parser.addOptions({large, runs, dir});
    if (!parts.isEmpty())
        parser.addOption(partsOption);
    parser.process(*QCoreApplication::instance());

    bool ok = false;
    options.runs = parser.value(runs).toInt(&ok);
    if (!ok || options.runs < 1) {
        std::fprintf(stderr, "--runs must be a positive number\n");
        std::exit(1);
    }
    options.large = parser.value(large);
    options.dir = QDir(parser.value(dir)).absolutePath();
    if (!parts.isEmpty()) {
        options.parts = parser.value(partsOption).split(',', Qt::SkipEmptyParts);
        for (const QString& part : options.parts)
            if (!parts.contains(part)) {
                std::fprintf(stderr, "unknown part '%s'\n", qPrintable(part));
                std::exit(1);
            }
    }
    return options;
}

LargeSampleArgs ParseLargeSampleArgs() {
    LargeSampleArgs parsed{QStringLiteral("/tmp/large.fdb"), 3};
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--") + kLargeOption)
            parsed.largeSource = args[++i];
        else if (args[i] == QStringLiteral("--") + kRunsOption)
            parsed.rounds = std::max(1, args[++i].toInt());
    }
    return parsed;
}

const char* const kRevisionLoadSelect =
    "select max(KAMOKU) as KAMOKU, coalesce(NAME_01,'') as NAME_01,\n"
    "coalesce(NAME_02,'') as NAME_02, coalesce(TAN,'') as TAN,\n"
    "max(KIN_01) as KIN_01, max(KIN_02) as KIN_02\n"
    "from MAS_SIAGE02\n"
    "where BUI>0 and BANGOU>0\n"
    "and (NAME_01 is not null or NAME_02 is not null)\n"
    "group by 2,3,4\n"
    "order by 1,2,3;\n";

} // namespace bench
