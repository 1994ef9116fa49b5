#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <functional>

namespace db {
class Dataset;
}

namespace ui {

// One column of a data grid: the field it shows, its title and width, and whether the user
// may edit it or see it.
struct GridColumn {
    QString field;
    QString title;
    int width = 80;
    bool readOnly = false;
    bool hidden = false;
};

// A table model over a dataset and a column list. Display text follows the dataset's
// display formats, edit text its edit formats; a typed value goes through the dataset's own
// checks, and a refused value is reported by editRejected instead of an exception.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    DatasetModel(db::Dataset& dataset, QList<GridColumn> columns, QObject* parent = nullptr);

    db::Dataset& dataset() const { return dataset_; }
    const QList<GridColumn>& columns() const { return columns_; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool isColumnReadOnly(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Further roles of a cell (a background or a font, say), asked for each role the model
    // does not answer itself, with the row and the column's field.
    using CellRoles = std::function<QVariant(int row, const QString& field, int role)>;
    void setCellRoles(CellRoles roles) { cellRoles_ = std::move(roles); }
    // Lets the views draw every cell again, after what CellRoles gives has changed.
    void refreshCells();

signals:
    void editRejected(const QString& message);

private:
    int fieldIndexOf(int column) const;

    db::Dataset& dataset_;
    QList<GridColumn> columns_;
    bool readOnly_ = false;
    CellRoles cellRoles_;
};

} // namespace ui
