#pragma once

#include "DatasetModel.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QTableView>
#include <functional>

namespace db {
class PagedQuery;
}

namespace ui {

// A read-only table model over a paged query and a column list. The view asks for further
// pages through canFetchMore/fetchMore as it is scrolled to the end of the rows it has; a
// column whose field the query does not give stays empty. Nothing here throws into the view:
// a failing fetch ends the fetching and is reported by fetchFailed.
class PagedQueryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    PagedQueryModel(db::PagedQuery& query, QList<GridColumn> columns, QObject* parent = nullptr);

    db::PagedQuery& query() const { return query_; }
    const QList<GridColumn>& columns() const { return columns_; }
    void setPageSize(int rows) { pageSize_ = rows > 0 ? rows : 1; }
    int pageSize() const { return pageSize_; }
    void setColumnBackground(int column, const QColor& color) { backgrounds_[column] = color; }
    // A display mask (util::FormatFloat) for a column whose field is a number.
    void setDisplayFormat(int column, const QString& mask) { displayFormats_[column] = mask; }

    // Runs the query again and shows its first page; throws db::Error when the select fails
    // (the model is empty then).
    void open();
    void close();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    void fetchFailed(const QString& message);

private:
    int fieldIndexOf(int column) const;

    db::PagedQuery& query_;
    QList<GridColumn> columns_;
    QList<int> fieldIndexes_;
    QHash<int, QColor> backgrounds_;
    QHash<int, QString> displayFormats_;
    int pageSize_ = 100;
    // The rows announced to the views; the query may hold more only inside fetchMore.
    int shown_ = 0;
};

// A read-only grid over a paged query model: whole rows, several selectable with Ctrl and
// Shift, further pages fetched as the list is scrolled. Hooks let the window add its keys;
// F1 to F12 are left to the window.
class PagedGrid : public QTableView {
    Q_OBJECT

public:
    explicit PagedGrid(QWidget* parent = nullptr);

    // The grid does not own the model.
    void setPagedModel(PagedQueryModel* model);
    PagedQueryModel* pagedModel() const { return model_; }

    // 0-based row of the cursor, -1 when there is none.
    int currentRow() const;
    // Puts the cursor on a row, which becomes the only one selected.
    void setCurrentRow(int row);
    // The selected rows, 0-based, in list order.
    QList<int> selectedRowNumbers() const;

    // Key down before the grid handles it: set consumed to stop the grid.
    std::function<void(PagedGrid&, QKeyEvent*, bool& consumed)> onKeyDown;
    // A typed character (Enter is '\r'): set it to 0 to consume it.
    std::function<void(PagedGrid&, QChar& key)> onKeyPress;
    std::function<void(PagedGrid&)> onDblClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    PagedQueryModel* model_ = nullptr;
};

} // namespace ui
