#pragma once

#include <QString>
#include <QStringList>

namespace data {

// Reads a small settings file as lines: UTF-8 (a byte-order mark is skipped), otherwise code
// page 932. Lines end at CR, LF or CR LF and are kept as they are, blanks included.
// Throws db::Error with a clear message when the file cannot be read or is neither encoding.
QStringList ReadSettingsLines(const QString& path);

// Splits a line into items the way a comma-separated list with quoting is read: commas and
// blanks (any character up to the blank) separate items, a double-quoted item may hold both.
QStringList SplitCommaText(const QString& text);

// Folds the drive folders \C\ to \G\ of a suite folder path into a single backslash.
QString RewriteSuiteFolder(const QString& line);

} // namespace data
