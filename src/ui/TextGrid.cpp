#include "TextGrid.h"

#include <QAbstractTableModel>
#include <QHeaderView>

namespace ui {

class TextGridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    QList<TextGrid::Column> columns;
    QList<QStringList> rows;

    void replaceColumns(QList<TextGrid::Column> replacement) {
        beginResetModel();
        columns = std::move(replacement);
        rows.clear();
        endResetModel();
    }

    void replaceRows(QList<QStringList> replacement) {
        beginResetModel();
        rows = std::move(replacement);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rows.size() || index.column() >= columns.size())
            return {};
        if (role == Qt::DisplayRole) {
            const QStringList& row = rows[index.row()];
            return index.column() < row.size() ? row[index.column()] : QString();
        }
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(
                Qt::AlignVCenter |
                (columns[index.column()].number ? Qt::AlignRight : Qt::AlignLeft));
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columns.size())
            return columns[section].title;
        return QAbstractTableModel::headerData(section, orientation, role);
    }
};

TextGrid::TextGrid(QWidget* parent) : QTableView(parent), model_(new TextGridModel(this)) {
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::NoFocus);
    verticalHeader()->hide();
    // Rows all of one height, so that a long list is laid out without measuring each row.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

void TextGrid::setColumns(const QList<Column>& columns) {
    model_->replaceColumns(columns);
    for (int i = 0; i < columns.size(); ++i)
        setColumnWidth(i, columns[i].width);
}

void TextGrid::setRows(QList<QStringList> rows) {
    model_->replaceRows(std::move(rows));
}

int TextGrid::rowCountShown() const {
    return model_->rowCount();
}

QString TextGrid::text(int row, int column) const {
    return model_->data(model_->index(row, column), Qt::DisplayRole).toString();
}

} // namespace ui
