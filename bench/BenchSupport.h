#pragma once
// What every benchmark needs: a clock, figures with their medians and ratios, the isql-fb
// runner for the engine's own figures, a workspace laid out as an installation, the common
// options, and a way to stop when a figure would measure something other than the path it
// names.
#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <utility>
#include <vector>

namespace bench {

// The clock: steady_clock is CLOCK_MONOTONIC on Linux, one time line shared by a parent and its
// children, so a child's marks can be set against the moment the parent spawned it.
inline qint64 NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline double Ms(qint64 ns) {
    return static_cast<double>(ns) / 1e6;
}

inline double NowMs() {
    return Ms(NowNs());
}

// CPU time of this process, the embedded engine's threads included, or (children) of the
// processes it has waited for: against the wall time it shows the waiting.
qint64 CpuNs(bool children = false);

double Median(std::vector<double> values);

// Figures of several runs by name; rows print the median and the minimum in ms.
class Figures {
public:
    void add(const QString& key, double value) { values_[key].push_back(value); }
    bool has(const QString& key) const { return values_.count(key) != 0; }
    double median(const QString& key) const;
    double min(const QString& key) const;

    void row(const char* title, const QString& key) const;
    // The ratio of two medians against its goal, "met" or "missed".
    void ratio(const char* title, const QString& top, const QString& bottom, double goal) const;

private:
    std::map<QString, std::vector<double>> values_;
};

// A figure that does not hold means the path did something else than what is measured.
class Failure {
public:
    explicit Failure(QString text) : text_(std::move(text)) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

inline void Expect(bool condition, const QString& what) {
    if (!condition)
        throw Failure(what);
}

// Runs a benchmark; when a figure would not hold or the engine failed, says why and gives 1.
template <typename Run> int Reported(Run run) {
    try {
        return run();
    } catch (const Failure& e) {
        std::printf("FAILED: %s\n", qUtf8Printable(e.text()));
    } catch (const std::exception& e) {
        std::printf("FAILED: %s\n", e.what());
    }
    return 1;
}

bool WriteFile(const QString& path, const QByteArray& bytes);

// A value written into a statement's text, for the engine's own tools to run.
QString Quoted(const QString& text);
QString Literal(const QVariant& value);

// A folder laid out as an installation: <root>/work is the working directory, LOCAL/ and the
// shared KORVANTE.FDB sit beside it.
struct Workspace {
    QString root;
    QString workDir() const { return root + "/work"; }
    QString localDir() const { return root + "/LOCAL"; }
    QString localDatabase() const { return localDir() + "/MAS_MNT2.FDB"; }
    QString sharedDatabase() const { return root + "/KORVANTE.FDB"; }
    QString file(const QString& name) const { return root + '/' + name; }
    // Makes the folders; LOCAL/ starts empty.
    void make() const;
};

// The parameter list of an embedded connection to a database file.
QStringList Embedded(const QString& path);

// isql-fb, the engine's own tool: a script run in a process of its own.
class Isql {
public:
    // Not available when isql-fb is not installed; the benchmark then says so and leaves the
    // engine's figures out.
    Isql();
    bool available() const { return !program_.isEmpty(); }

    struct Result {
        bool finished = false;
        double processMs = 0;
        // What the script's own clock measured (see Timed), or -1.
        double engineMs = -1;
        QByteArray out;
        QByteArray err;
    };
    // Whether errors the engine reports end the benchmark, or are the caller's to read.
    enum class Errors { Fail, Keep };
    // Runs a script on a database, or with none named, a script that attaches or creates its
    // own. With Errors::Fail a process that fails or writes to stderr is a Failure.
    Result run(const QString& database, const QByteArray& script,
               Errors errors = Errors::Fail) const;

    // The body between two readings of the engine's clock, inside the same attachment: the
    // attach and the process are left out of engineMs.
    static QByteArray Timed(const QByteArray& body);

private:
    QString program_;
};

// The options every benchmark takes: --large FILE (the large sample, only ever copied),
// --runs N (counted runs), --dir PATH (the workspaces' folder), and --parts LIST where a
// benchmark measures several parts.
struct Options {
    QString large = QStringLiteral("/tmp/large.fdb");
    int runs = 3;
    QString dir = QStringLiteral("/tmp/hrn-bench");
    QStringList parts;
    bool has(const QString& part) const { return parts.contains(part); }
};

// Parses the program's arguments; prints the usage and ends the program on a wrong one.
// `parts` lists the parts a benchmark knows (all are measured by default).
Options ParseOptions(const QString& description, int defaultRuns, const QStringList& parts = {});

// The revision list's grouped select, unfiltered, as master::LoadRevisionList sends it.
extern const char* const kRevisionLoadSelect;

// The large sample and the number of counted rounds, for the benchmarks that need no more.
struct LargeSampleArgs {
    QString largeSource;
    int rounds;
};

LargeSampleArgs ParseLargeSampleArgs();

} // namespace bench
