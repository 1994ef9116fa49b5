#include "CsvExport.h"

#include "db/Dataset.h"
#include "db/Error.h"
#include "platform/AnsiText.h"
#include "ui/DataGrid.h"

#include <QDir>
#include <QHeaderView>
#include <QSaveFile>
#include <QScopeGuard>
#include <vector>

namespace output {

namespace {

// The grid's visible columns in the order the user sees them.
std::vector<int> VisibleColumns(const ui::DataGrid& grid) {
    std::vector<int> columns;
    const QHeaderView* header = grid.horizontalHeader();
    for (int visual = 0; visual < grid.columnCountAll(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && !grid.gridColumn(logical).hidden && !grid.isColumnHidden(logical))
            columns.push_back(logical);
    }
    return columns;
}

class CsvFile {
public:
    explicit CsvFile(const QString& fileName) : file_(fileName) {
        if (QFileInfo(fileName).isDir())
            fail(QStringLiteral("同じ名前のフォルダがあります"));
        if (!file_.open(QIODevice::WriteOnly))
            fail(file_.errorString());
    }

    // Writes one line; the cells are converted together, and only a line that did not
    // convert cleanly is looked at cell by cell to count what was replaced.
    void writeLine(const QStringList& cells) {
        QString line;
        for (const QString& cell : cells) {
            if (!line.isEmpty())
                line += QLatin1Char(',');
            line += CsvCell(cell);
        }
        line += QStringLiteral("\r\n");
        bool clean = true;
        const QByteArray bytes = platform::ToCp932(line, &clean);
        if (!clean) {
            for (const QString& cell : cells) {
                bool ok = true;
                platform::ToCp932(cell, &ok);
                replacedCells_ += ok ? 0 : 1;
            }
        }
        if (file_.write(bytes) != bytes.size())
            fail(file_.errorString());
    }

    void commit() {
        if (!file_.commit())
            fail(file_.errorString());
    }

    int replacedCells() const { return replacedCells_; }

private:
    [[noreturn]] void fail(const QString& reason) {
        file_.cancelWriting();
        throw db::Error(QStringLiteral("CSV ファイル %1 を書き込めませんでした（%2）。"
                                       "以前のファイルはそのまま残っています。")
                            .arg(QDir::toNativeSeparators(file_.fileName()), reason));
    }

    QSaveFile file_;
    int replacedCells_ = 0;
};

} // namespace

QString CsvCell(const QString& text) {
    QString cell = text;
    cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

CsvExportResult ExportGridToCsv(const QString& fileName, const ui::DataGrid& grid) {
    db::Dataset* dataset = grid.dataset();
    if (!dataset)
        throw db::Error(QStringLiteral("%1: 一覧がありません。").arg(grid.objectName()));
    const std::vector<int> columns = VisibleColumns(grid);
    std::vector<int> fields;
    QStringList cells;
    for (int column : columns) {
        fields.push_back(dataset->fieldIndex(grid.gridColumn(column).field));
        cells << grid.gridColumn(column).title;
    }

    CsvFile file(fileName);
    file.writeLine(cells);
    dataset->disableControls();
    const auto resume = qScopeGuard([dataset] { dataset->enableControls(); });
    const int rows = dataset->isActive() ? dataset->recordCount() : 0;
    for (int row = 0; row < rows; ++row) {
        cells.clear();
        for (int field : fields)
            cells << (field >= 0 ? dataset->displayText(row, field) : QString());
        file.writeLine(cells);
    }
    file.commit();
    return {rows, file.replacedCells()};
}

} // namespace output
