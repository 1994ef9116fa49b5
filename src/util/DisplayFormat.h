#pragma once

#include <QString>

namespace util {

// Formats a number by a display mask of up to three sections, positive;negative;zero.
// "0" forces a digit, "#" prints a digit only when it is significant (so 0 with "#,###" is
// the empty text), "." places the decimal point, a "," in the integer part groups thousands.
// Other characters are copied. Rounding is half away from zero. With a negative section the
// value is printed without its sign (the section writes its own); without one a "-" leads.
QString FormatFloat(const QString& mask, double value);

} // namespace util
