#pragma once
// What every benchmark needs: a clock, the median of its runs, and a way to stop when a
// figure would measure something other than the path it names.
#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace bench {

inline double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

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

// A value written into a statement's text, for the engine's own tools to run.
inline QString Quoted(const QString& text) {
    return "'" + QString(text).replace('\'', "''") + "'";
}

inline QString Literal(const QVariant& value) {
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

// The large sample to copy from and the number of counted rounds: --large FILE, --rounds N.
struct LargeSampleArgs {
    QString largeSource = QStringLiteral("/tmp/large.fdb");
    int rounds = 3;
};

inline LargeSampleArgs ParseLargeSampleArgs() {
    LargeSampleArgs parsed;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--large")
            parsed.largeSource = args[++i];
        else if (args[i] == "--rounds")
            parsed.rounds = std::max(1, args[++i].toInt());
    }
    return parsed;
}

} // namespace bench
