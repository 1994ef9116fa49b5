#pragma once

#include "PickListDialog.h"

#include <QPointer>

// The unit pick-list ("単位選択") over LOOK_TANI of the shared database, created once and
// reused. exec() gives 1 when a unit was picked (Enter or double click; its name is then in
// PickedUnitName of SharedVariables.h) and 2 otherwise (Esc, the title bar). The list stays
// open between uses and the picker reopens on the unit at which it was last closed, also when
// the list had to be read again because the shared connection was closed in between.
class TForm_tani_sel : public PickListDialog {
    Q_OBJECT

public:
    // `parent` is the main window the placement rules refer to (see SetMainWindow).
    explicit TForm_tani_sel(TDM2& dm, QWidget* parent = nullptr);

    // Covered by the grid, as BitBtn1 is.
    QPushButton* BitBtn2 = nullptr;

    // Code of the row at which the picker was last closed or chosen; 0 at start.
    int LastUnitCode = 0;

    // The window whose outer top and height the placement at every opening keeps the picker
    // within; the parent unless set.
    void SetMainWindow(QWidget* window) { mainWindow_ = window; }

    // Every opening: opens the list if needed and walks to LastUnitCode; placeWindow then
    // moves the window by the placement rules.
    void FormShow() override;
    void BitBtn1Click() override;
    // The grid receives the focus: opens the list if it is not open.
    void DBGrid1Enter(ui::DataGrid& grid);
    // Every closing, whatever the result: remembers the current row's code.
    void FormClose() override;

private:
    bool listIsOpen() const;
    void openList();
    void placeWindow() override;

    QPointer<QWidget> mainWindow_;
    // The connection's generation when the list was read (see listIsOpen).
    quint64 listGeneration_ = 0;
};
