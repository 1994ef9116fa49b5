#include "DataGrid.h"

#include "ErrorBox.h"
#include "Question.h"
#include "db/Dataset.h"
#include "db/Error.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>

namespace ui {

namespace {

bool IsFunctionKey(int key) {
    return key >= Qt::Key_F1 && key <= Qt::Key_F12;
}

// Enter in an open cell editor hands the value to the row, closes the editor and then runs
// the grid's own Enter, so the window's Enter handling sees the value typed.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DataGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            auto* editor = qobject_cast<QWidget*>(object);
            if (editor && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                grid_->pressEnter();
                return true;
            }
            // The row-delete key means the same inside the editor as outside it, not "delete
            // the next word".
            if (editor && key->key() == Qt::Key_Delete &&
                (key->modifiers() & Qt::ControlModifier)) {
                grid_->deleteCurrentRowAsked();
                return true;
            }
            // Function keys belong to the window, whatever has the focus.
            if (IsFunctionKey(key->key())) {
                return false;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    DataGrid* grid_;
};

} // namespace

DataGrid::DataGrid(QWidget* parent) : QTableView(parent) {
    setItemDelegate(new GridDelegate(this));
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    verticalHeader()->setDefaultSectionSize(22);
    verticalHeader()->setVisible(false);
    setTabKeyNavigation(true);
}

void DataGrid::setDataset(db::Dataset& dataset, QList<GridColumn> columns) {
    delete model_;
    model_ = new DatasetModel(dataset, std::move(columns), this);
    model_->setReadOnly(readOnly_);
    setModel(model_);
    for (int i = 0; i < columnCountAll(); ++i) {
        setColumnWidth(i, gridColumn(i).width);
        setColumnHidden(i, gridColumn(i).hidden);
    }
    connect(model_, &DatasetModel::editRejected, this, [this](const QString& message) {
        emit editRejected(message);
        ShowErrorBox(message);
    });
    connect(model_, &QAbstractItemModel::modelReset, this, &DataGrid::followDataset);
    connect(&dataset, &db::Dataset::currentChanged, this, &DataGrid::followDataset);
    followDataset();
}

void DataGrid::setReadOnlyGrid(bool readOnly) {
    readOnly_ = readOnly;
    if (model_)
        model_->setReadOnly(readOnly);
    if (readOnly)
        setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void DataGrid::setWholeRowSelection(bool wholeRow, bool multiRow) {
    setSelectionBehavior(wholeRow ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setSelectionMode(multiRow ? QAbstractItemView::ExtendedSelection
                              : QAbstractItemView::SingleSelection);
}

bool DataGrid::isEditable() const {
    return model_ && !readOnly_;
}

QString DataGrid::selectedField() const {
    if (!model_ || selectedIndex_ < 0 || selectedIndex_ >= columnCountAll())
        return {};
    return gridColumn(selectedIndex_).field;
}

void DataGrid::setSelectedIndex(int index) {
    if (!model_ || index < 0 || index >= columnCountAll())
        return;
    const int row = dataset()->currentIndex();
    if (row >= 0)
        setCurrentIndex(model_->index(row, index));
    selectedIndex_ = index;
}

void DataGrid::followDataset() {
    if (!model_ || following_)
        return;
    following_ = true;
    const int row = dataset()->currentIndex();
    if (row >= 0 && row < model_->rowCount()) {
        const QModelIndex target = model_->index(row, selectedIndex_);
        if (currentIndex() != target)
            setCurrentIndex(target);
        scrollTo(target);
    }
    following_ = false;
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (!current.isValid())
        return;
    if (previous.isValid() && previous.column() != current.column() && onColExit && !following_)
        onColExit(*this);
    selectedIndex_ = current.column();
    db::Dataset* ds = dataset();
    if (!following_ && ds && ds->isActive() && ds->currentIndex() != current.row()) {
        following_ = true;
        try {
            ds->moveTo(current.row() + 1);
        } catch (const db::Error& e) {
            following_ = false;
            ShowErrorBox(e.text());
            return;
        }
        following_ = false;
    }
}

void DataGrid::commitEditor() {
    if (state() != QAbstractItemView::EditingState)
        return;
    QWidget* editor = QApplication::focusWidget();
    if (!editor || !viewport()->isAncestorOf(editor))
        return;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DataGrid::commitFocusedEditor() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* grid = qobject_cast<DataGrid*>(w)) {
            grid->commitEditor();
            return;
        }
    }
}

void DataGrid::pressEnter() {
    QChar key('\r');
    if (onKeyPress)
        onKeyPress(*this, key);
}

void DataGrid::deleteCurrentRowAsked() {
    db::Dataset* ds = dataset();
    if (!ds || !ds->isActive() || !isEditable() || ds->isEmpty())
        return;
    if (!AskYesNo(this, QStringLiteral("レコードを削除しますか?")))
        return;
    if (isEditing()) {
        QWidget* editor = QApplication::focusWidget();
        if (editor && viewport()->isAncestorOf(editor))
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
    ds->remove();
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
    if (IsFunctionKey(event->key())) {
        event->ignore();
        return;
    }
    bool consumed = false;
    if (onKeyDown)
        onKeyDown(*this, event, consumed);
    if (consumed)
        return;

    db::Dataset* ds = dataset();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QChar key('\r');
        if (onKeyPress)
            onKeyPress(*this, key);
        if (key.isNull())
            return;
    }
    if (ds && ds->isActive() && isEditable()) {
        if (event->key() == Qt::Key_Escape) {
            ds->cancel();
            return;
        }
        if (event->key() == Qt::Key_Down && !ctrl && ds->currentIndex() + 1 >= ds->recordCount()) {
            ds->append();
            return;
        }
        if (event->key() == Qt::Key_Delete && ctrl) {
            deleteCurrentRowAsked();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    if (onEnter)
        onEnter(*this);
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (onDblClick) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            setCurrentIndex(index);
        onDblClick(*this);
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

} // namespace ui
