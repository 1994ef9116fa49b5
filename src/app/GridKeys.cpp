// The grids' own keys and clicks: Enter walks the row, pickers open on their columns, Insert
// opens a blank row at the cursor, and detail edits are saved as the user leaves a column.
#include "TForm1.h"
#include "data/TDM2.h"
#include "dialogs/TForm_kamoku.h"
#include "dialogs/TForm_tani_sel.h"
#include "editing/GridEditing.h"
#include "platform/InputMethod.h"
#include "ui/DataControls.h"
#include "ui/DataGrid.h"
#include "util/Numbers.h"

#include <QKeyEvent>
#include <QPushButton>

void TForm1::connectGridHandlers() {
    editing::EditingHost detailHost;
    detailHost.pickKamoku = [this] { return Form_kamoku->exec() == 1; };
    detailHost.pickUnit = [this] { return Form_tani_sel->exec() == 1; };
    detailHost.importMembers = [this] { Button1->click(); };
    // The revision list holds prices of stored members; importing into it would write the
    // detail list instead, so it offers only the pickers.
    editing::EditingHost revisionHost = detailHost;
    revisionHost.importMembers = nullptr;

    DBGrid9->onKeyPress = [this, detailHost](ui::DataGrid& grid, QChar& key) {
        editing::DetailGridKeyPress(detailHost, dm_, grid, key);
    };
    DBGrid9->onDblClick = [detailHost](ui::DataGrid& grid) {
        editing::DetailGridDblClick(detailHost, grid);
    };
    DBGrid9->onColExit = [this](ui::DataGrid& grid) { editing::DetailGridColExit(dm_, grid); };
    DBGrid9->onEnter = [this](ui::DataGrid&) { Form_kamoku->MoveToTopLeftOf(this); };
    DBGrid9->onKeyDown = [this](ui::DataGrid& grid, QKeyEvent* event, bool& consumed) {
        if (event->key() != Qt::Key_Insert)
            return;
        consumed = true;
        editing::InsertDetailRow(dm_, grid);
    };

    DBGrid17->onKeyPress = [this, revisionHost](ui::DataGrid& grid, QChar& key) {
        editing::DetailGridKeyPress(revisionHost, dm_, grid, key);
    };
    DBGrid17->onDblClick = [revisionHost](ui::DataGrid& grid) {
        editing::DetailGridDblClick(revisionHost, grid);
    };
    DBGrid17->onColExit = [this](ui::DataGrid& grid) { editing::DetailGridColExit(dm_, grid); };
    DBGrid17->onKeyDown = [](ui::DataGrid&, QKeyEvent* event, bool& consumed) {
        // No row is opened in the revision list.
        consumed = event->key() == Qt::Key_Insert;
    };

    DBGrid8->onKeyPress = [this](ui::DataGrid& grid, QChar& key) {
        editing::SummaryGridKeyPress(dm_, grid, util::TextToInt(DBEdit5->text()), key);
    };
    DBGrid8->onDblClick = [detailHost](ui::DataGrid& grid) {
        editing::SummaryGridDblClick(detailHost, grid);
    };
    DBGrid8->onKeyDown = [this](ui::DataGrid& grid, QKeyEvent* event, bool& consumed) {
        if (event->key() != Qt::Key_Insert)
            return;
        consumed = true;
        editing::InsertSummaryRow(dm_, grid);
    };

    for (ui::DataGrid* grid : {DBGrid1, DBGrid8, DBGrid17})
        grid->onEnter = [](ui::DataGrid& g) { platform::OpenInputMethod(&g); };
}
