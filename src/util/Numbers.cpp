#include "Numbers.h"

#include <cmath>

namespace util {

namespace {

bool ReadAmount(const QString& text, double& value) {
    QString cleaned = text;
    cleaned.remove(QChar(','));
    cleaned.replace(QStringLiteral("▲"), QStringLiteral("-"));
    cleaned.remove(QChar('"'));
    cleaned.remove(QChar(' '));
    // QString::toDouble skips any white space around the number, the ideographic blank and
    // tabs included; only the ASCII blank may be ignored, and that is gone already.
    if (!cleaned.isEmpty() && (cleaned.front().isSpace() || cleaned.back().isSpace()))
        return false;
    bool ok = false;
    // The C locale: the period is the decimal separator, no group separators.
    value = cleaned.toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

double ParseAmount(const QString& text) {
    double value = 0.0;
    if (text.isEmpty() || !ReadAmount(text, value))
        return 0.0;
    return value;
}

bool IsAmountText(const QString& text) {
    double value = 0.0;
    return !text.isEmpty() && ReadAmount(text, value);
}

double RoundAmount(double value, int mode, int step) {
    const double q = step < 0 ? -static_cast<double>(step) : 1.0;
    switch (mode) {
    case 2:
        return value >= 0 ? std::floor(value * q + 0.5 + 0.00001) / q
                          : std::ceil(value * q - 0.5 - 0.00001) / q;
    case -1:
        return value >= 0 ? std::floor(value * q + 0.0001) / q : std::ceil(value * q - 0.0001) / q;
    default:
        return value;
    }
}

int TextToInt(const QString& text) {
    // Leading blanks are allowed, as the platform's integer conversion allows them.
    QStringView view(text);
    while (!view.isEmpty() && view.front() == QChar(' '))
        view = view.mid(1);
    if (view.isEmpty())
        return 0;
    qsizetype i = 0;
    if (view[0] == QChar('-') || view[0] == QChar('+'))
        ++i;
    if (i == view.size())
        return 0;
    for (qsizetype j = i; j < view.size(); ++j)
        if (view[j] < QChar('0') || view[j] > QChar('9'))
            return 0;
    bool ok = false;
    const int value = view.toInt(&ok);
    return ok ? value : 0;
}

QString FloatToText(double value) {
    return QString::number(value, 'g', 15);
}

} // namespace util
