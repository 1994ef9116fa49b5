#pragma once
// What every benchmark needs: a clock, the median of its runs, and a way to stop when a
// figure would measure something other than the path it names.
#include <QString>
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

} // namespace bench
