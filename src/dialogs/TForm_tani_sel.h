#pragma once

#include "db/Dataset.h"

#include <QDialog>
#include <QPointer>

class QPushButton;
class TDM2;
namespace ui {
class DataGrid;
}

// The unit pick-list ("単位選択") over LOOK_TANI of the shared database, created once and
// reused. exec() gives 1 when a unit was picked (Enter or double click; its name is then in
// PickedUnitName of SharedVariables.h) and 2 otherwise (Esc, the title bar). The list stays
// open between uses and the picker reopens on the unit at which it was last closed, also when
// the list had to be read again because the shared connection was closed in between.
class TForm_tani_sel : public QDialog {
    Q_OBJECT

public:
    // `parent` is the main window the placement rules refer to (see SetMainWindow).
    explicit TForm_tani_sel(TDM2& dm, QWidget* parent = nullptr);

    // The list, on the shared connection; the picker never closes it.
    db::Dataset FDQ_1;
    ui::DataGrid* DBGrid1 = nullptr;
    // Covered by the grid: reached through Enter, the double click and Esc.
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

    // Code of the row at which the picker was last closed or chosen; 0 at start.
    int LastUnitCode = 0;

    // The window whose outer top and height the placement at every opening keeps the picker
    // within; the parent unless set.
    void SetMainWindow(QWidget* window) { mainWindow_ = window; }
    // Centres the next opening on `window` (null: on the screen), after the placement rules;
    // the request lapses with that opening.
    void PlaceCenteredOn(QWidget* window);

    // Every opening: opens the list if needed, places the window, walks to LastUnitCode.
    void FormShow();
    // Takes the current row as the choice.
    void BitBtn1Click();
    void DBGrid1KeyPress(ui::DataGrid& grid, QChar& key);
    void DBGrid1DblClick(ui::DataGrid& grid);
    // The grid receives the focus: opens the list if it is not open.
    void DBGrid1Enter(ui::DataGrid& grid);
    // Every closing, whatever the result: remembers the current row's code.
    void FormClose();
    // Ctrl+wheel makes the grid font one point larger or smaller (14 to 25 points).
    void DBGrid1MouseWheel(Qt::KeyboardModifiers shift, int delta, bool& handled);

    // Esc and the title bar's close button give 2.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool listIsOpen() const;
    void openList();
    void applyPlacementRules();
    void applyPlacement();

    TDM2& dm_;
    QPointer<QWidget> mainWindow_;
    // The connection's generation when the list was read (see listIsOpen).
    quint64 listGeneration_ = 0;
    bool placementPending_ = false;
    QPointer<QWidget> placeOn_;
};
