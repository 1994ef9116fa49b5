#pragma once

#include <QString>

class QFileDialog;
class QWidget;
namespace ui {
class DataGrid;
}

namespace output {

// The export's save dialog ("SaveDialog1"): CSV files, ".CSV" added to a name typed without
// an extension.
QFileDialog* MakeSaveDialog(QWidget* parent);

// F10: proposes a file name, saves the grid's list there when the user chose a file and the
// list has rows, and leaves the list on its first row. The working directory is workDir again
// afterwards, wherever the dialog browsed. A failed write throws db::Error.
void ExportList(QFileDialog& dialog, ui::DataGrid& grid, const QString& proposedName,
                const QString& workDir);

// The help document's file name: the program file's name without folder and extension,
// followed by ".PDF".
QString HelpDocumentName(const QString& programPath);

// F1: refreshes the local copy of the help document in workDir from the suite folder (when one
// is set; a failed copy keeps the older local copy) and opens it with the program registered
// for PDF files. Throws db::Error naming the file when there is none or it cannot be opened.
void OpenHelp(const QString& programPath, const QString& suiteFolder, const QString& workDir);

} // namespace output
