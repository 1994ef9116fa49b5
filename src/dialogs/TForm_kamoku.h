#pragma once

#include "db/Dataset.h"

#include <QDialog>
#include <QPoint>
#include <QPointer>

class QKeyEvent;
class QPushButton;
class TDM2;
namespace ui {
class DataGrid;
}

// The cost-category pick-list ("科目") over LOOK_KAMOKU of the shared database, created once
// and reused. exec() gives 1 when a row was picked (Enter or double click; the choice is then
// in PickedKamokuCode and PickedKamokuName of SharedVariables.h) and 2 otherwise (Esc, the
// title bar). An empty LOOK_KAMOKU is filled with the five standard categories first.
// It opens where it was last placed: at its designed position until a caller moves it.
class TForm_kamoku : public QDialog {
    Q_OBJECT

public:
    explicit TForm_kamoku(TDM2& dm, QWidget* parent = nullptr);

    // The list, on the shared connection; open only while the dialog is shown.
    db::Dataset FDQ_1;
    ui::DataGrid* DBGrid1 = nullptr;
    // Covered by the grid: reached through Enter and the double click.
    QPushButton* BitBtn1 = nullptr;

    // Puts the window's outer top-left corner at `window`'s outer top-left corner + offset.
    void MoveToTopLeftOf(const QWidget* window, QPoint offset = {});
    // Centres the next opening on `window` (null: on the screen), whatever the window was
    // moved to before; the request lapses with that opening.
    void PlaceCenteredOn(QWidget* window);

    // Every opening: reads the list, seeding an empty table, and focuses the grid.
    void FormShow();
    // Takes the current row as the choice.
    void BitBtn1Click();
    void DBGrid1KeyPress(ui::DataGrid& grid, QChar& key);
    void DBGrid1DblClick(ui::DataGrid& grid);
    // Key preview: Esc closes with the result 2.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    // Every closing, whatever the result.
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
    void applyPlacement();

    TDM2& dm_;
    bool placementPending_ = false;
    QPointer<QWidget> placeOn_;
};

// The grid font rule both pick-lists share: with Ctrl held, a wheel turn up makes `grid`'s font
// one point larger while it is at most 24 points, a turn down one point smaller while it is
// above 14. Returns whether the turn was taken (Ctrl held).
bool StepPickerGridFont(QWidget* grid, Qt::KeyboardModifiers shift, int delta);
