// F8 on the detail tab: a registered composite's detail rows appended to the list being edited.
#include "TForm1.h"
#include "data/TDM2.h"
#include "db/Error.h"
#include "editing/GridEditing.h"
#include "import/CompositeCopy.h"
#include "ui/DataGrid.h"

#include <QTabWidget>

namespace {

// What was typed into the detail grid goes into the table before the list is closed for the
// copy. A row the table refuses stops the command with its edits still in the grid.
void SaveDetailEdits(TForm1& form) {
    form.DBGrid9->commitEditor();
    db::Dataset& details = form.dm().FDQ_3;
    if (!details.isActive())
        return;
    details.post();
    if (details.hasPendingUpdates() && editing::SaveCachedChanges(form.dm(), details) != 0)
        throw db::Error(details.lastApplyError());
}

} // namespace

void TForm1::SB08Click() {
    if (PageControl1->currentWidget() != TabSheets[2])
        return;
    SaveDetailEdits(*this);
    CopyComposite(dm_, *Form_set_buzai);
}
