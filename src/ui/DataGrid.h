#pragma once

#include "DatasetModel.h"

#include <QTableView>
#include <functional>

namespace db {
class Dataset;
}

namespace ui {

// A grid over a dataset: its rows follow the dataset's current row and the other way round,
// typing edits the current cell, the down arrow on the last row appends, Ctrl+Delete deletes
// after a question, Escape cancels the row's edit. Hooks let the window add its own keys.
class DataGrid : public QTableView {
    Q_OBJECT

public:
    explicit DataGrid(QWidget* parent = nullptr);

    void setDataset(db::Dataset& dataset, QList<GridColumn> columns);
    db::Dataset* dataset() const { return model_ ? &model_->dataset() : nullptr; }
    DatasetModel* datasetModel() const { return model_; }

    void setReadOnlyGrid(bool readOnly);
    void setWholeRowSelection(bool wholeRow, bool multiRow);

    int columnCountAll() const { return model_ ? static_cast<int>(model_->columns().size()) : 0; }
    const GridColumn& gridColumn(int index) const { return model_->columns()[index]; }
    bool isColumnReadOnly(int index) const { return model_->isColumnReadOnly(index); }
    QString selectedField() const;
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);

    // Hands a value still being typed to the row now.
    void commitEditor();
    // The same for the grid that holds the focus, if any: before a window's key acts on rows.
    static void commitFocusedEditor();
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

    // Key down (before the grid): set consumed to stop the grid from handling it.
    std::function<void(DataGrid&, QKeyEvent*, bool& consumed)> onKeyDown;
    // A typed character (Enter is '\r'): set it to 0 to consume it.
    std::function<void(DataGrid&, QChar& key)> onKeyPress;
    std::function<void(DataGrid&)> onColExit;
    std::function<void(DataGrid&)> onEnter;
    std::function<void(DataGrid&)> onDblClick;

    // Runs the grid's reaction to Enter as if typed (also called from an open editor).
    void pressEnter();
    // Ctrl+Delete, with a cell editor open or not: asks, and on yes deletes the current row
    // together with any value still being typed into it.
    void deleteCurrentRowAsked();

signals:
    void editRejected(const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void followDataset();
    bool isEditable() const;

    DatasetModel* model_ = nullptr;
    int selectedIndex_ = 0;
    bool following_ = false;
    bool readOnly_ = false;
};

} // namespace ui
