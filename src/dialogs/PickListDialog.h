#pragma once

#include "db/Dataset.h"
#include "ui/CentringRequest.h"
#include "ui/DatasetModel.h"

#include <QDialog>

class QPushButton;
class TDM2;
namespace ui {
class DataGrid;
}

// What the pick-lists over a table of the shared database have in common: a read-only grid
// filling the window, with an OK button under it that Enter and the double click reach.
// exec() gives 1 when a row was picked (BitBtn1Click takes it) and 2 otherwise (Esc, the
// title bar). FormShow runs at every opening, FormClose at every closing.
class PickListDialog : public QDialog {
    Q_OBJECT

public:
    // The list, on the shared connection.
    db::Dataset FDQ_1;
    ui::DataGrid* DBGrid1 = nullptr;
    // Covered by the grid: reached through Enter and the double click.
    QPushButton* BitBtn1 = nullptr;

    // Centres the next opening on `window` (null: on the screen), after what FormShow
    // placed; the request lapses with that opening.
    void PlaceCenteredOn(QWidget* window);

    virtual void FormShow() = 0;
    // Takes the current row as the choice.
    virtual void BitBtn1Click() = 0;
    virtual void FormClose() = 0;
    void DBGrid1KeyPress(ui::DataGrid& grid, QChar& key);
    void DBGrid1DblClick(ui::DataGrid& grid);
    // Ctrl+wheel makes the grid font one point larger or smaller (14 to 25 points).
    void DBGrid1MouseWheel(Qt::KeyboardModifiers shift, int delta, bool& handled);

    // Esc and the title bar's close button give 2.
    void reject() override;

protected:
    PickListDialog(TDM2& dm, QWidget* parent, QList<ui::GridColumn> columns);

    // A list takes no input method: the conversion is closed while the grid has the focus.
    void closeGridInputMethod();
    // Runs at every opening after FormShow, where the window was put before its list was read.
    virtual void placeWindow() {}

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    TDM2& dm_;

private:
    ui::CentringRequest centring_;
};

// The grid font rule of the pick-lists: with Ctrl held, a wheel turn up makes `grid`'s font
// one point larger while it is at most 24 points, a turn down one point smaller while it is
// above 14. Returns whether the turn was taken (Ctrl held).
bool StepPickerGridFont(QWidget* grid, Qt::KeyboardModifiers shift, int delta);
