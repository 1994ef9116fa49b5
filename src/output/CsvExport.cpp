#include "CsvExport.h"

#include "db/Dataset.h"
#include "db/Error.h"
#include "platform/AnsiText.h"
#include "ui/DataGrid.h"
#include "util/Csv.h"

#include <QDir>
#include <QHeaderView>
#include <QSaveFile>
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
    explicit CsvFile(const QString& fileName, CsvEncoding encoding = CsvEncoding::Cp932)
        : file_(fileName), encoding_(encoding) {
        if (QFileInfo(fileName).isDir())
            fail(QStringLiteral("同じ名前のフォルダがあります"));
        if (!file_.open(QIODevice::WriteOnly))
            fail(file_.errorString());
        if (encoding_ == CsvEncoding::Utf8 && file_.write("\xEF\xBB\xBF") != 3)
            fail(file_.errorString());
    }

    // Adds one line. Lines are converted a block at a time, which keeps the conversion's set-up
    // out of the per-row cost; only a block that did not convert cleanly is looked at cell by
    // cell to count what was replaced.
    void writeLine(const QStringList& cells) {
        bool first = true;
        for (const QString& cell : cells) {
            if (!first)
                block_ += QLatin1Char(',');
            first = false;
            block_ += CsvCell(cell);
        }
        block_ += QStringLiteral("\r\n");
        blockCells_.push_back(cells);
        if (block_.size() >= kBlockChars)
            flush();
    }

    void commit() {
        flush();
        if (!file_.commit())
            fail(file_.errorString());
    }

    int replacedCells() const { return replacedCells_; }

private:
    static constexpr qsizetype kBlockChars = 32 * 1024;

    void flush() {
        bool clean = true;
        const QByteArray bytes =
            encoding_ == CsvEncoding::Utf8 ? block_.toUtf8() : platform::ToCp932(block_, &clean);
        if (!clean) {
            for (const QStringList& cells : blockCells_) {
                for (const QString& cell : cells) {
                    bool ok = true;
                    platform::ToCp932(cell, &ok);
                    replacedCells_ += ok ? 0 : 1;
                }
            }
        }
        block_.resize(0); // keeps its capacity for the next block
        blockCells_.clear();
        if (file_.write(bytes) != bytes.size())
            fail(file_.errorString());
    }

    [[noreturn]] void fail(const QString& reason) {
        file_.cancelWriting();
        throw db::Error(QStringLiteral("CSV ファイル %1 を書き込めませんでした（%2）。"
                                       "以前のファイルはそのまま残っています。")
                            .arg(QDir::toNativeSeparators(file_.fileName()), reason));
    }

    QSaveFile file_;
    CsvEncoding encoding_;
    QString block_;
    std::vector<QStringList> blockCells_;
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
    // Text columns are written so that no spreadsheet runs them; numbers stay numbers.
    std::vector<bool> textColumns;
    QStringList cells;
    for (int column : columns) {
        const int field = dataset->fieldIndex(grid.gridColumn(column).field);
        fields.push_back(field);
        textColumns.push_back(field >= 0 && dataset->fieldType(field) == QMetaType::QString);
        cells << grid.gridColumn(column).title;
    }

    CsvFile file(fileName);
    file.writeLine(cells);
    // Rows are read by index: the current row never moves, so the grid has nothing to redraw
    // and needs no suspending.
    const int rows = dataset->isActive() ? dataset->recordCount() : 0;
    for (int row = 0; row < rows; ++row) {
        cells.clear();
        for (size_t i = 0; i < fields.size(); ++i) {
            const QString text = fields[i] >= 0 ? dataset->displayText(row, fields[i]) : QString();
            cells << (textColumns[i] ? util::FormulaSafeText(text) : text);
        }
        file.writeLine(cells);
    }
    file.commit();
    return {rows, file.replacedCells()};
}

int WriteCsvFile(const QString& fileName, const QList<QStringList>& lines, CsvEncoding encoding) {
    CsvFile file(fileName, encoding);
    for (const QStringList& cells : lines)
        file.writeLine(cells);
    file.commit();
    return file.replacedCells();
}

} // namespace output
