// The toolbar commands that produce output outside the databases: the CSV export of the list
// on the active tab (F10) and the help document (F1).
#include "output/OutputCommands.h"

#include "TForm1.h"
#include "data/TDM2.h"
#include "ui/DataGrid.h"

#include <QCoreApplication>
#include <QTabWidget>

void TForm1::SB10Click() {
    ui::DataGrid* grids[] = {DBGrid1, DBGrid8, DBGrid9, DBGrid17};
    const int page = PageControl1->currentIndex();
    if (page < 0 || page >= 4)
        return;
    if (!SaveDialog1)
        SaveDialog1 = output::MakeSaveDialog(this);
    // Each list is proposed under its tab's caption.
    output::ExportList(*SaveDialog1, *grids[page], PageControl1->tabText(page), WorkDir);
}

void TForm1::SB01Click() {
    output::OpenHelp(QCoreApplication::applicationFilePath(), dm_.SuiteFolder, WorkDir);
}
