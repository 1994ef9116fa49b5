#include "DisplayFormat.h"

#include <QStringList>
#include <cmath>

namespace util {

namespace {

struct Section {
    QString prefix;
    QString suffix;
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool grouping = false;
    bool hasDigits = false;
};

Section ParseSection(const QString& text) {
    Section s;
    int firstPlaceholder = -1;
    int lastPlaceholder = -1;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '0' || c == '#' || c == '.' || c == ',') {
            if (firstPlaceholder < 0)
                firstPlaceholder = i;
            lastPlaceholder = i;
        }
    }
    if (firstPlaceholder < 0) {
        s.prefix = text;
        return s;
    }
    s.hasDigits = true;
    s.prefix = text.left(firstPlaceholder);
    s.suffix = text.mid(lastPlaceholder + 1);
    bool inDecimals = false;
    for (int i = firstPlaceholder; i <= lastPlaceholder; ++i) {
        const QChar c = text[i];
        if (c == '.') {
            inDecimals = true;
        } else if (c == ',') {
            if (!inDecimals)
                s.grouping = true;
        } else if (c == '0') {
            if (inDecimals) {
                ++s.maxDecimals;
                s.minDecimals = s.maxDecimals;
            } else {
                ++s.minIntegerDigits;
            }
        } else if (c == '#') {
            if (inDecimals)
                ++s.maxDecimals;
        }
    }
    return s;
}

QString Group(const QString& digits) {
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

QString FormatAbs(const Section& s, double value) {
    if (!s.hasDigits)
        return s.prefix;
    // Half away from zero at the last decimal the mask allows; the text form of the scaled
    // value avoids binary noise such as 1.005 printing as 1.00.
    const double scale = std::pow(10.0, s.maxDecimals);
    const double rounded = std::floor(value * scale + 0.5 + 1e-9) / scale;
    QString text = QString::number(rounded, 'f', s.maxDecimals);
    QString integer = text;
    QString decimals;
    const int dot = text.indexOf('.');
    if (dot >= 0) {
        integer = text.left(dot);
        decimals = text.mid(dot + 1);
    }
    while (decimals.size() > s.minDecimals && decimals.endsWith('0'))
        decimals.chop(1);
    // A loop, not a regular expression: this runs for every amount a grid or an export shows.
    qsizetype zeros = 0;
    while (zeros < integer.size() && integer[zeros] == QLatin1Char('0'))
        ++zeros;
    integer.remove(0, zeros);
    while (integer.size() < s.minIntegerDigits)
        integer.prepend('0');
    if (s.grouping)
        integer = Group(integer);
    QString out = s.prefix + integer;
    if (!decimals.isEmpty())
        out += '.' + decimals;
    return out + s.suffix;
}

bool RoundsToZero(const Section& s, double value) {
    const double scale = std::pow(10.0, s.maxDecimals);
    return std::floor(std::fabs(value) * scale + 0.5 + 1e-9) == 0.0;
}

} // namespace

QString FormatFloat(const QString& mask, double value) {
    const QStringList sections = mask.split(';');
    const Section positive = ParseSection(sections.value(0));
    if (value == 0.0 || (RoundsToZero(positive, value) && sections.size() < 2)) {
        if (sections.size() >= 3 && !sections[2].isEmpty())
            return FormatAbs(ParseSection(sections[2]), 0.0);
        return FormatAbs(positive, 0.0);
    }
    if (value < 0) {
        if (sections.size() >= 2 && !sections[1].isEmpty())
            return FormatAbs(ParseSection(sections[1]), -value);
        const QString text = FormatAbs(positive, -value);
        return RoundsToZero(positive, value) ? text : '-' + text;
    }
    return FormatAbs(positive, value);
}

} // namespace util
