#pragma once

#include "PickListDialog.h"

#include <QPoint>

// The cost-category pick-list ("科目") over LOOK_KAMOKU of the shared database, created once
// and reused. exec() gives 1 when a row was picked (Enter or double click; the choice is then
// in PickedKamokuCode and PickedKamokuName of SharedVariables.h) and 2 otherwise (Esc, the
// title bar). An empty LOOK_KAMOKU is filled with the five standard categories first.
// The list is open only while the dialog is shown.
// It opens where it was last placed: at its designed position until a caller moves it.
class TForm_kamoku : public PickListDialog {
    Q_OBJECT

public:
    explicit TForm_kamoku(TDM2& dm, QWidget* parent = nullptr);

    // Puts the window's outer top-left corner at `window`'s outer top-left corner + offset.
    void MoveToTopLeftOf(const QWidget* window, QPoint offset = {});

    // Every opening: reads the list, seeding an empty table, and focuses the grid.
    void FormShow() override;
    void BitBtn1Click() override;
    // Key preview: Esc closes with the result 2.
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    // Every closing, whatever the result: closes the list.
    void FormClose() override;
};
