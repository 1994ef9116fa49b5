#include "LikePattern.h"

#include <QStringList>

namespace db {

namespace {

// Code units of the code point that starts at `at`.
qsizetype CodePointUnits(QStringView text, qsizetype at) {
    return at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate() ? 2
                                                                                               : 1;
}

} // namespace

LikePattern::LikePattern(const QString& pattern) {
    const QStringList parts = pattern.split(QChar('%'));
    anchoredStart_ = !pattern.startsWith('%');
    anchoredEnd_ = !pattern.endsWith('%');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Empty runs between percent signs say nothing, but the first and last anchor the ends.
        if (parts[i].isEmpty() && i != 0 && i != parts.size() - 1)
            continue;
        runs_.push_back({parts[i], parts[i].contains('_')});
    }
}

qsizetype LikePattern::matchAt(const Run& run, QStringView text, qsizetype at) {
    if (!run.hasAny)
        return QStringView(text).mid(at).startsWith(run.text) ? at + run.text.size() : -1;
    qsizetype t = at;
    for (qsizetype p = 0; p < run.text.size(); ++p) {
        if (t >= text.size())
            return -1;
        if (run.text[p] == '_') {
            t += CodePointUnits(text, t);
            continue;
        }
        if (text[t] != run.text[p])
            return -1;
        ++t;
    }
    return t;
}

std::pair<qsizetype, qsizetype> LikePattern::find(const Run& run, QStringView text,
                                                  qsizetype from) {
    if (!run.hasAny) {
        const qsizetype at = text.indexOf(run.text, from);
        return {at, at < 0 ? -1 : at + run.text.size()};
    }
    for (qsizetype at = from; at < text.size(); at += CodePointUnits(text, at)) {
        const qsizetype end = matchAt(run, text, at);
        if (end >= 0)
            return {at, end};
    }
    return {-1, -1};
}

bool LikePattern::matches(QStringView text) const {
    // Only one run: no percent sign, the whole text must match it.
    if (runs_.size() == 1)
        return matchAt(runs_.front(), text, 0) == text.size();
    qsizetype pos = 0;
    size_t first = 0;
    size_t last = runs_.size();
    if (anchoredStart_) {
        pos = matchAt(runs_.front(), text, 0);
        if (pos < 0)
            return false;
        first = 1;
    }
    if (anchoredEnd_)
        --last;
    // Between percent signs the leftmost match of each run leaves the most room for the rest.
    for (size_t i = first; i < last; ++i) {
        if (runs_[i].text.isEmpty())
            continue;
        const auto [at, end] = find(runs_[i], text, pos);
        if (at < 0)
            return false;
        pos = end;
    }
    if (!anchoredEnd_)
        return true;
    // The last run must end the text: try it at every code point from where the rest left off.
    const Run& tail = runs_.back();
    for (qsizetype at = pos; at <= text.size();
         at += at < text.size() ? CodePointUnits(text, at) : 1)
        if (matchAt(tail, text, at) == text.size())
            return true;
    return false;
}

} // namespace db
