#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace ui {
class DataGrid;
}

// Saving a grid's list as a CSV file that a Japanese spreadsheet opens directly: code page 932,
// CR LF after every line, every cell in double quotes.
namespace output {

struct CsvExportResult {
    int rows = 0;
    // Cells holding a character code page 932 has no form for; each such character was
    // written as the platform's replacement character.
    int replacedCells = 0;
};

// Writes the header of the grid's visible columns in their grid order, then one line per row
// of its list with the texts the grid shows. The file is replaced only once it was written
// whole; on any failure the old file stays as it was and db::Error names the file and the
// reason.
CsvExportResult ExportGridToCsv(const QString& fileName, const ui::DataGrid& grid);

// One CSV cell: the text in double quotes, a double quote inside doubled.
QString CsvCell(const QString& text);

enum class CsvEncoding {
    Cp932,
    // With a byte-order mark, by which spreadsheets know it.
    Utf8,
};

// Writes lines of cells, each cell in double quotes, CR LF after every line. As with the
// export, the file is replaced only once written whole, and a failure throws db::Error.
// Returns the number of cells with characters code page 932 has no form for.
int WriteCsvFile(const QString& fileName, const QList<QStringList>& lines, CsvEncoding encoding);

} // namespace output
