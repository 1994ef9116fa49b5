#pragma once

#include "DatasetModel.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QTableView>
#include <functional>
#include <memory>

namespace db {
class PagedQuery;
}

namespace ui {

// Rows handed to a paged model a page at a time: a select read forward (db::PagedQuery), or a
// list the program holds. rowCount is what was handed over so far.
class RowSource {
public:
    virtual ~RowSource() = default;
    // Starts afresh and hands over up to firstPage rows.
    virtual void open(int firstPage) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool atEnd() const = 0;
    // True while no fetch can run now: its connection waits for another call.
    virtual bool busy() const { return false; }
    // Hands over up to count further rows; returns how many came. May throw db::Error.
    virtual int fetch(int count) = 0;
    virtual int rowCount() const = 0;
    // -1 when the source has no such field.
    virtual int fieldIndex(const QString& name) const = 0;
    virtual QMetaType::Type fieldType(int index) const = 0;
    virtual QVariant value(int row, int fieldIndex) const = 0;
};

// A read-only table model over a row source and a column list. The view asks for further
// pages through canFetchMore/fetchMore as it is scrolled to the end of the rows it has; a
// column whose field the source does not give stays empty. Nothing here throws into the view:
// a failing fetch ends the fetching and is reported by fetchFailed.
class PagedQueryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    PagedQueryModel(db::PagedQuery& query, QList<GridColumn> columns, QObject* parent = nullptr);
    // The model does not own the source.
    PagedQueryModel(RowSource& source, QList<GridColumn> columns, QObject* parent = nullptr);
    ~PagedQueryModel() override;

    const QList<GridColumn>& columns() const { return columns_; }
    void setPageSize(int rows) { pageSize_ = rows > 0 ? rows : 1; }
    int pageSize() const { return pageSize_; }
    void setColumnBackground(int column, const QColor& color) { backgrounds_[column] = color; }
    // A display mask (util::FormatFloat) for a column whose field is a number.
    void setDisplayFormat(int column, const QString& mask) { displayFormats_[column] = mask; }

    // Opens the source afresh and shows its first page; throws db::Error when that fails (the
    // model is empty then).
    void open();
    void close();
    // The source has more rows than it handed over, unasked: shows them while fewer than a page
    // are shown.
    void sourceGrew();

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

    std::unique_ptr<RowSource> ownSource_;
    RowSource& query_;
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
    // Puts the cursor on a row and selects nothing, so that Ctrl+clicks pick only the rows
    // clicked.
    void placeCursor(int row);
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
