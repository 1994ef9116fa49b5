#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Text to and from code page 932, the ANSI code page of the Japanese systems the program
// serves (Shift-JIS with the vendor extensions such as ①, ㈱, 髙). The JIS forms 〜 − ‖ ¬
// map to the bytes of their code page 932 look-alikes ～ － ∥ ￢, as the system's own
// conversion does.
//
// ok becomes false when a character has no code page 932 form (it is written as "?") or
// the bytes are not valid code page 932 (read as a replacement character); the rest of the
// text is converted all the same. On Windows the system's best-fit mapping applies as well,
// so some accented Latin letters come out as their plain letter there.
QByteArray ToCp932(const QString& text, bool* ok = nullptr);
QString FromCp932(const QByteArray& bytes, bool* ok = nullptr);

} // namespace platform
