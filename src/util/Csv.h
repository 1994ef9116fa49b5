#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace util {

// Text cells that a spreadsheet would run as a formula when it opens a CSV file (those that
// begin with "=", "+", "-", "@", a tab or a carriage return) are written with a leading
// apostrophe, which makes them open as text. So that every text reads back as it was, a text
// that already begins with apostrophes followed by such a character gets one more.
QString FormulaSafeText(const QString& text);
// The text FormulaSafeText was given.
QString FromFormulaSafeText(const QString& cell);

// One record of a CSV text: its cells and the line it starts on (1-based).
struct CsvRecord {
    int line = 0;
    QStringList cells;
};

struct CsvParse {
    QList<CsvRecord> records;
    // Empty when the text was read whole; otherwise why not, and the line where it went wrong.
    QString error;
    int errorLine = 0;
};

// Splits a CSV text into records: cells separated by commas, records ended by CR LF, LF or a
// lone CR. A cell in double quotes may hold commas, line breaks and doubled quotes; a quote
// inside an unquoted cell is taken as it is. A quoted cell that never closes is an error.
CsvParse ParseCsv(QStringView text);

} // namespace util
