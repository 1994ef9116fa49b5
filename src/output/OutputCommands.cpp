#include "OutputCommands.h"

#include "CsvExport.h"
#include "db/Dataset.h"
#include "db/Error.h"
#include "platform/Files.h"
#include "ui/DataGrid.h"
#include "ui/ErrorBox.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>

namespace output {

QFileDialog* MakeSaveDialog(QWidget* parent) {
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName("SaveDialog1");
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Files saved on Windows often carry the upper-case extension; a case-sensitive file
    // system lists them only when both spellings are asked for.
    dialog->setNameFilter(QStringLiteral("Text File (*.csv *.CSV)"));
    dialog->setDefaultSuffix(QStringLiteral("CSV"));
    // An existing file is replaced without a question, as the suite's exports always did.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    return dialog;
}

void ExportList(QFileDialog& dialog, ui::DataGrid& grid, const QString& proposedName,
                const QString& workDir) {
    // The dialog may leave the process in the folder it browsed to; every relative name of the
    // program (settings files, LOCAL, the help document) is meant relative to workDir.
    const auto backToWorkDir = qScopeGuard([&workDir] { QDir::setCurrent(workDir); });
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QDir::setCurrent(workDir);
    const QString fileName = dialog.selectedFiles().constFirst();

    db::Dataset* dataset = grid.dataset();
    // Shown again before the list moves: moving posts a pending edit, which may be refused.
    const auto showFirstRow = [&grid, dataset] {
        grid.show();
        if (dataset && dataset->isActive())
            dataset->first();
    };
    grid.hide();
    CsvExportResult result;
    try {
        if (dataset && dataset->isActive() && !dataset->isEmpty())
            result = ExportGridToCsv(fileName, grid);
    } catch (...) {
        showFirstRow();
        throw;
    }
    showFirstRow();
    if (result.replacedCells > 0)
        ui::ShowWarningBox(QStringLiteral("%1 を保存しました。ただし %2 個のセルに Shift-JIS "
                                          "で表せない文字があり、「?」に置き換えています。")
                               .arg(QDir::toNativeSeparators(fileName))
                               .arg(result.replacedCells));
}

QString HelpDocumentName(const QString& programPath) {
    return QFileInfo(programPath).completeBaseName() + QStringLiteral(".PDF");
}

void OpenHelp(const QString& programPath, const QString& suiteFolder, const QString& workDir) {
    const QString name = HelpDocumentName(programPath);
    const QString local = QDir(workDir).filePath(name);
    if (!suiteFolder.isEmpty())
        platform::CopyFile(QDir(suiteFolder).filePath(name), local, false);
    if (!QFileInfo(local).isFile())
        throw db::Error(QStringLiteral("ヘルプ文書 %1 が見つかりません。")
                            .arg(QDir::toNativeSeparators(local)));
    if (!platform::OpenDocument(local))
        throw db::Error(
            QStringLiteral("ヘルプ文書 %1 を開けませんでした。PDF を表示するプログラムが"
                           "登録されているか確かめてください。")
                .arg(QDir::toNativeSeparators(local)));
}

} // namespace output
