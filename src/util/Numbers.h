#pragma once

#include <QString>

namespace util {

// Reads an amount as a grid shows it or a user types it: "," and blanks and double quotes
// are dropped, "▲" is the minus sign. Anything that is then not a number gives 0.
double ParseAmount(const QString& text);

// True when ParseAmount reads the text as a number (not through its fallback of 0).
bool IsAmountText(const QString& text);

// Rounds by a mode (2: half away from zero, -1: toward zero, 0: unchanged) to multiples of
// 1/N for a step of -N (0 counts as -1). The small nudges keep values such as 2.99995 from
// falling below the step through binary representation.
double RoundAmount(double value, int mode, int step);

// Text to integer with 0 for anything that is not an integer, the empty text included.
int TextToInt(const QString& text);
// Integer to plain decimal digits.
inline QString IntToText(int value) {
    return QString::number(value);
}
// A floating-point value as text with up to 15 significant digits and no separators.
QString FloatToText(double value);

} // namespace util
