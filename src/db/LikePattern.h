#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace db {

// A LIKE pattern compared the way the engine compares it under a binary collation (the default
// collations of UTF8 and SJIS_0208): "%" stands for any run of characters, "_" for exactly one
// character, everything else for itself, case and width as they are. Without an ESCAPE clause
// nothing escapes the two wildcards. Characters are code points: "_" takes a surrogate pair
// whole. A null text matches no pattern; callers leave nulls out.
class LikePattern {
public:
    explicit LikePattern(const QString& pattern);

    bool matches(QStringView text) const;

private:
    // The pattern's runs between percent signs; a run may hold underscores.
    struct Run {
        QString text;
        bool hasAny = false;
    };

    // Where a run matches at `at`, the end of what it covers; -1 when it does not match there.
    static qsizetype matchAt(const Run& run, QStringView text, qsizetype at);
    // The first place at or after `from` where a run matches: its start and end, or -1.
    static std::pair<qsizetype, qsizetype> find(const Run& run, QStringView text, qsizetype from);

    std::vector<Run> runs_;
    bool anchoredStart_ = true;
    bool anchoredEnd_ = true;
};

} // namespace db
