#include "DatasetModel.h"

#include "db/Dataset.h"
#include "db/Error.h"

namespace ui {

DatasetModel::DatasetModel(db::Dataset& dataset, QList<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset), columns_(std::move(columns)) {
    connect(&dataset_, &db::Dataset::reset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(&dataset_, &db::Dataset::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

int DatasetModel::fieldIndexOf(int column) const {
    if (column < 0 || column >= columns_.size())
        return -1;
    return dataset_.fieldIndex(columns_[column].field);
}

bool DatasetModel::isColumnReadOnly(int column) const {
    const int field = fieldIndexOf(column);
    return readOnly_ || field < 0 || dataset_.isCalcField(field) || columns_[column].readOnly;
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !dataset_.isActive() ? 0 : dataset_.recordCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    const int field = fieldIndexOf(index.column());
    if (!index.isValid() || field < 0 || index.row() >= rowCount())
        return {};
    try {
        switch (role) {
        case Qt::DisplayRole:
            return dataset_.displayText(index.row(), field);
        case Qt::EditRole:
            return dataset_.editText(index.row(), field);
        case Qt::TextAlignmentRole: {
            const QMetaType::Type type = dataset_.fieldType(field);
            const bool number = type == QMetaType::Double || type == QMetaType::Int ||
                                type == QMetaType::Short || type == QMetaType::LongLong;
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (number ? Qt::AlignRight : Qt::AlignLeft));
        }
        default:
            return cellRoles_ ? cellRoles_(index.row(), columns_[index.column()].field, role)
                              : QVariant();
        }
    } catch (const db::Error&) {
        return {};
    }
}

void DatasetModel::refreshCells() {
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columns_.size())
        return columns_[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && !isColumnReadOnly(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int field = fieldIndexOf(index.column());
    if (role != Qt::EditRole || field < 0 || isColumnReadOnly(index.column()))
        return false;
    const QString text = value.toString();
    try {
        // An unchanged text is not an edit: no row is marked as changed by merely passing.
        if (text == dataset_.editText(index.row(), field))
            return true;
        if (dataset_.currentIndex() != index.row())
            dataset_.moveTo(index.row() + 1);
        dataset_.edit();
        dataset_.setText(dataset_.fieldName(field), text);
        return true;
    } catch (const db::Error& e) {
        // The column as the user knows it, then the reason.
        emit editRejected(
            QStringLiteral("「%1」: %2").arg(columns_[index.column()].title, e.text()));
        return false;
    }
}

} // namespace ui
