// The revision tab's price tools: F9 reads a price list into the loaded list and marks what it
// changed; under the list, where the highlighted member is used.
#include "TForm1.h"
#include "WhereUsedPanel.h"
#include "data/TDM2.h"
#include "dialogs/TMASSAGE_FORM.h"
#include "master/WhereUsed.h"
#include "output/CsvExport.h"
#include "ui/DataGrid.h"
#include "ui/ErrorBox.h"

#include <QBrush>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QScopeGuard>
#include <QSplitter>
#include <QTabWidget>

namespace {

const QColor kMarkedRow(255, 250, 205);
const QColor kMarkedCell(255, 215, 120);

QString ImportSummary(const QString& fileName, const master::PriceImportResult& result) {
    return QStringLiteral("単価表 %1 を読み込みました。\n\n"
                          "読み込んだ行: %2\n"
                          "値が変わった一覧の行: %3\n"
                          "一覧に合う部材がなかった行: %4\n"
                          "エラーの行: %5\n\n"
                          "歩掛マスターにはまだ書き込んでいません。一覧を確かめてから F3（登録）で"
                          "書き込んでください。")
        .arg(QDir::toNativeSeparators(fileName))
        .arg(result.rowsRead)
        .arg(result.listRowsChanged)
        .arg(result.unmatched)
        .arg(result.errors);
}

} // namespace

QWidget* TForm1::buildRevisionLists(QWidget* tab) {
    auto* splitter = new QSplitter(Qt::Vertical, tab);
    splitter->addWidget(DBGrid17);
    WhereUsed = new master::WhereUsed(this);
    WhereUsedPanel1 = new app::WhereUsedPanel(dm_.FDQ_0, *WhereUsed, splitter);
    WhereUsedPanel1->setObjectName("WhereUsedPanel1");
    splitter->addWidget(WhereUsedPanel1);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    // Rows whose values the price import changed stand out; the changed cells more so.
    DBGrid17->datasetModel()->setCellRoles([this](int row, const QString& field,
                                                  int role) -> QVariant {
        if (PriceMarks.isEmpty() || (role != Qt::BackgroundRole && role != Qt::FontRole))
            return {};
        const db::Dataset& list = dm_.FDQ_0;
        const int marked = PriceMarks.columnsOf(master::ListMemberKey(
            list.value(row, list.fieldIndex("NAME_01")),
            list.value(row, list.fieldIndex("NAME_02")), list.value(row, list.fieldIndex("TAN"))));
        if (marked == 0)
            return {};
        const bool cell = (field == "KAMOKU" && (marked & master::PriceMarks::Kamoku)) ||
                          (field == "KIN_01" && (marked & master::PriceMarks::Cost)) ||
                          (field == "KIN_02" && (marked & master::PriceMarks::Price));
        if (role == Qt::BackgroundRole)
            return QBrush(cell ? kMarkedCell : kMarkedRow);
        if (!cell)
            return {};
        QFont font = DBGrid17->font();
        font.setBold(true);
        return font;
    });
    return splitter;
}

void TForm1::revisionListRenewed() {
    PriceMarks.clear();
    DBGrid17->datasetModel()->refreshCells();
    if (dm_.FDQ_0.isActive())
        WhereUsed->refresh(dm_.FDConnection1.params().lines());
}

void TForm1::SB09Click() {
    if (PageControl1->currentWidget() != TabSheets[3])
        return;
    if (!dm_.FDQ_0.isActive()) {
        ui::ShowWarningBox(QStringLiteral("単価を取り込む一覧がありません。先に「読込」で一覧を"
                                          "読み込んでください。"));
        return;
    }
    if (!OpenDialog1) {
        OpenDialog1 = new QFileDialog(this, QStringLiteral("単価取込"));
        OpenDialog1->setObjectName("OpenDialog1");
        OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
        OpenDialog1->setFileMode(QFileDialog::ExistingFile);
        OpenDialog1->setNameFilters(
            {QStringLiteral("CSV ファイル (*.csv *.CSV)"), QStringLiteral("すべてのファイル (*)")});
    }
    // The dialog may leave the process in the folder it browsed to.
    const auto backToWorkDir = qScopeGuard([this] { QDir::setCurrent(WorkDir); });
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return;
    QDir::setCurrent(WorkDir);
    const QString fileName = OpenDialog1->selectedFiles().constFirst();
    const master::PriceImportResult result = master::ImportPriceList(dm_, fileName, PriceMarks);
    DBGrid17->datasetModel()->refreshCells();

    const QString summary = ImportSummary(fileName, result);
    if (result.problems.isEmpty()) {
        ui::ShowInformationBox(summary);
        return;
    }
    const QString problems = master::ProblemFileName(fileName);
    QString question = summary;
    question.replace(QLatin1Char('\n'), QStringLiteral("\n\r"));
    question +=
        QStringLiteral("\n\r\n\r使えなかった行（理由つき）を次のファイルに保存しますか？\n\r%1")
            .arg(QDir::toNativeSeparators(problems));
    if (MASSAGE_FORM->Ask(question, this) != 1)
        return;
    output::WriteCsvFile(problems, master::ProblemLines(result),
                         result.utf8 ? output::CsvEncoding::Utf8 : output::CsvEncoding::Cp932);
}
