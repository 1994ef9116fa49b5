#include "PagedQueryModel.h"

#include "ErrorBox.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/PagedQuery.h"
#include "util/DisplayFormat.h"
#include "util/Numbers.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

namespace ui {

namespace {

bool IsNumberType(QMetaType::Type type) {
    return type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int ||
           type == QMetaType::Short || type == QMetaType::LongLong;
}

QString DisplayText(const QVariant& value, QMetaType::Type type, const QString& mask) {
    if (value.isNull() || !value.isValid())
        return {};
    if (!mask.isEmpty() && IsNumberType(type))
        return util::FormatFloat(mask, value.toDouble());
    if (type == QMetaType::Double || type == QMetaType::Float)
        return util::FloatToText(value.toDouble());
    return value.toString();
}

class PagedQuerySource : public RowSource {
public:
    explicit PagedQuerySource(db::PagedQuery& query) : query_(query) {}
    void open(int firstPage) override { query_.open(firstPage); }
    void close() override { query_.close(); }
    bool isOpen() const override { return query_.isOpen(); }
    bool atEnd() const override { return query_.atEnd(); }
    bool busy() const override { return query_.connection().callRunning(); }
    int fetch(int count) override { return query_.fetch(count); }
    int rowCount() const override { return query_.rowCount(); }
    int fieldIndex(const QString& name) const override { return query_.fieldIndex(name); }
    QMetaType::Type fieldType(int index) const override { return query_.fieldType(index); }
    QVariant value(int row, int index) const override { return query_.value(row, index); }

private:
    db::PagedQuery& query_;
};

} // namespace

PagedQueryModel::PagedQueryModel(db::PagedQuery& query, QList<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), ownSource_(std::make_unique<PagedQuerySource>(query)),
      query_(*ownSource_), columns_(std::move(columns)) {}

PagedQueryModel::PagedQueryModel(RowSource& source, QList<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), query_(source), columns_(std::move(columns)) {}

PagedQueryModel::~PagedQueryModel() = default;

void PagedQueryModel::open() {
    beginResetModel();
    shown_ = 0;
    fieldIndexes_.clear();
    try {
        query_.open(pageSize_);
    } catch (...) {
        endResetModel();
        throw;
    }
    for (const GridColumn& column : columns_)
        fieldIndexes_ << query_.fieldIndex(column.field);
    shown_ = query_.rowCount();
    endResetModel();
}

void PagedQueryModel::close() {
    beginResetModel();
    query_.close();
    shown_ = 0;
    fieldIndexes_.clear();
    endResetModel();
}

void PagedQueryModel::sourceGrew() {
    if (shown_ < pageSize_ && canFetchMore({}))
        fetchMore({});
}

int PagedQueryModel::fieldIndexOf(int column) const {
    return column >= 0 && column < fieldIndexes_.size() ? fieldIndexes_[column] : -1;
}

int PagedQueryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shown_;
}

int PagedQueryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant PagedQueryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shown_ || index.column() >= columns_.size())
        return {};
    if (role == Qt::BackgroundRole) {
        const auto it = backgrounds_.constFind(index.column());
        return it == backgrounds_.cend() ? QVariant() : QVariant(*it);
    }
    const int field = fieldIndexOf(index.column());
    if (field < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(query_.value(index.row(), field), query_.fieldType(field),
                           displayFormats_.value(index.column()));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::AlignVCenter |
            (IsNumberType(query_.fieldType(field)) ? Qt::AlignRight : Qt::AlignLeft));
    default:
        return {};
    }
}

QVariant PagedQueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < columns_.size())
        return columns_[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool PagedQueryModel::canFetchMore(const QModelIndex& parent) const {
    // A view asks while it paints, which it also does while the connection waits for a call.
    return !parent.isValid() && query_.isOpen() && !query_.atEnd() && !query_.busy();
}

void PagedQueryModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    QString failure;
    try {
        query_.fetch(pageSize_);
    } catch (const db::Error& e) {
        failure = e.text();
    }
    const int rows = query_.rowCount();
    if (rows > shown_) {
        beginInsertRows({}, shown_, rows - 1);
        shown_ = rows;
        endInsertRows();
    }
    if (!failure.isEmpty())
        emit fetchFailed(failure);
}

PagedGrid::PagedGrid(QWidget* parent) : QTableView(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    verticalHeader()->setDefaultSectionSize(22);
    verticalHeader()->setVisible(false);
    // Every row the same height: the view never measures rows it has not fetched.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setWordWrap(false);
}

void PagedGrid::setPagedModel(PagedQueryModel* model) {
    model_ = model;
    setModel(model);
    if (!model)
        return;
    for (int i = 0; i < model->columns().size(); ++i) {
        setColumnWidth(i, model->columns()[i].width);
        setColumnHidden(i, model->columns()[i].hidden);
    }
    // The view calls fetchMore while it paints: the error box waits for the event loop.
    connect(
        model, &PagedQueryModel::fetchFailed, this,
        [](const QString& message) { ShowErrorBox(message); }, Qt::QueuedConnection);
}

int PagedGrid::currentRow() const {
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() : -1;
}

void PagedGrid::setCurrentRow(int row) {
    if (!model_ || row < 0 || row >= model_->rowCount())
        return;
    const QModelIndex target = model_->index(row, std::max(0, currentIndex().column()));
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
    scrollTo(target);
}

void PagedGrid::placeCursor(int row) {
    if (!model_ || row < 0 || row >= model_->rowCount())
        return;
    const QModelIndex target = model_->index(row, std::max(0, currentIndex().column()));
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    scrollTo(target);
}

QList<int> PagedGrid::selectedRowNumbers() const {
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void PagedGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F12) {
        event->ignore();
        return;
    }
    bool consumed = false;
    if (onKeyDown)
        onKeyDown(*this, event, consumed);
    if (consumed)
        return;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onKeyPress) {
        QChar key('\r');
        onKeyPress(*this, key);
        if (key.isNull())
            return;
    }
    QTableView::keyPressEvent(event);
}

void PagedGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!onDblClick) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.row() != currentRow())
        setCurrentRow(index.row());
    onDblClick(*this);
}

} // namespace ui
