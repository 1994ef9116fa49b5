#include "GridEditing.h"

#include "data/TDM2.h"
#include "data/WorkTables.h"
#include "db/Error.h"
#include "dialogs/SharedVariables.h"
#include "platform/InputMethod.h"
#include "ui/AdvanceGridColumn.h"
#include "ui/DataGrid.h"

namespace editing {

namespace {

void SetPicked(db::Dataset& dataset, const QString& field, const QVariant& value) {
    dataset.edit();
    dataset.setValue(field, value);
    dataset.post();
    dataset.edit();
}

void PickByColumn(const EditingHost& host, ui::DataGrid& grid) {
    db::Dataset& dataset = *grid.dataset();
    const QString field = grid.selectedField();
    if (field == "KAMOKU" && host.pickKamoku && host.pickKamoku())
        SetPicked(dataset, "KAMOKU", PickedKamokuCode);
    else if (field == "TAN" && host.pickUnit && host.pickUnit())
        SetPicked(dataset, "TAN", PickedUnitName);
}

bool IsNameColumn(const QString& field) {
    return field == "NAME_01" || field == "NAME_02";
}

// Column 1 of the next row, appending a row when the last one is passed.
void StepToNextRow(ui::DataGrid& grid) {
    db::Dataset& dataset = *grid.dataset();
    grid.setSelectedIndex(1);
    dataset.next();
    if (dataset.eof()) {
        dataset.edit();
        dataset.append();
    }
    grid.setSelectedIndex(0);
    grid.setSelectedIndex(1);
}

} // namespace

int SaveCachedChanges(TDM2& dm, db::Dataset& dataset) {
    db::Transaction transaction(dm.FDConnection_L);
    const int failed = dataset.applyUpdates(-1);
    if (failed != 0)
        return failed; // rolled back by the transaction's end; the edits stay in the cache
    transaction.commit();
    dataset.commitUpdates();
    return 0;
}

void DetailGridKeyPress(const EditingHost& host, TDM2& dm, ui::DataGrid& grid, QChar& key) {
    if (key != QChar('\r'))
        return;
    key = QChar();
    db::Dataset& dataset = *grid.dataset();
    if (!dataset.isActive())
        return;
    PickByColumn(host, grid);
    if (IsNameColumn(grid.selectedField()) && host.importMembers &&
        dataset.field("NAME_01").asString().isEmpty() &&
        dataset.field("NAME_02").asString().isEmpty()) {
        host.importMembers();
        if (!dataset.isActive())
            return;
    }
    dataset.edit();
    SaveCachedChanges(dm, dataset);
    if (grid.selectedIndex() < grid.columnCountAll() - 1) {
        ui::AdvanceGridColumn(grid, true);
        return;
    }
    StepToNextRow(grid);
}

void DetailGridDblClick(const EditingHost& host, ui::DataGrid& grid) {
    db::Dataset* dataset = grid.dataset();
    if (!dataset || !dataset->isActive())
        return;
    PickByColumn(host, grid);
    if (IsNameColumn(grid.selectedField()) && host.importMembers)
        host.importMembers();
}

void DetailGridColExit(TDM2& dm, ui::DataGrid& grid) {
    platform::OpenInputMethod(&grid);
    db::Dataset& dataset = *grid.dataset();
    if (!dataset.isActive())
        return;
    dataset.edit();
    SaveCachedChanges(dm, dataset);
}

void SummaryGridKeyPress(TDM2& dm, ui::DataGrid& grid, int currentNumber, QChar& key) {
    if (key != QChar('\r'))
        return;
    key = QChar();
    db::Dataset& dataset = *grid.dataset();
    if (!dataset.isActive())
        return;
    try {
        db::Statement& up = dm.FDQ_UP;
        up.close();
        up.clear();
        up.add("UPDATE MAS_02 set NAME_01=:NAME_01, NAME_02=:NAME_02, TAN=:TAN");
        up.add("where CNT=" + QString::number(currentNumber));
        // As held: a null stays null, an empty text stays empty.
        for (const char* field : {"NAME_01", "NAME_02", "TAN"})
            up.bind(field, dataset.field(field).value());
        up.execute();
    } catch (const db::Error&) {
        // The cache still holds the row; registration reads it from there.
    }
    if (grid.selectedIndex() < 3) {
        ui::AdvanceGridColumn(grid, true);
        return;
    }
    StepToNextRow(grid);
}

void SummaryGridDblClick(const EditingHost& host, ui::DataGrid& grid) {
    db::Dataset* dataset = grid.dataset();
    if (!dataset || !dataset->isActive() || grid.selectedField() != "TAN")
        return;
    if (host.pickUnit && host.pickUnit())
        SetPicked(*dataset, "TAN", PickedUnitName);
}

void InsertDetailRow(TDM2& dm, ui::DataGrid& grid) {
    db::Dataset& dataset = *grid.dataset();
    if (!dataset.isActive())
        return;
    // A value still being typed belongs to the row that moves down: it is posted and saved
    // before the list is rewritten from the work table. A row the table refuses stops the
    // insertion with its edits still in the grid.
    grid.commitEditor();
    dataset.post();
    if (dataset.hasPendingUpdates()) {
        dataset.edit();
        if (SaveCachedChanges(dm, dataset) != 0)
            throw db::Error(dataset.lastApplyError());
    }
    const int p = std::max(1, dataset.recNo());
    data::RewriteAndReopen(
        dm, dataset, data::kDetailList,
        [p](data::ListRewrite& rewrite) {
            rewrite.copyWorkTableToScratch();
            rewrite.insertBlankRow(p);
        },
        p);
}

void InsertSummaryRow(TDM2& dm, ui::DataGrid& grid) {
    db::Dataset& dataset = *grid.dataset();
    if (!dataset.isActive())
        return;
    grid.commitEditor();
    dataset.edit();
    dataset.post();
    dataset.edit();
    const int p = std::max(1, dataset.recNo());
    // The rows come from the dataset, cached edits included.
    const auto rows = data::DatasetRows(dataset, data::kSummaryList);
    data::RewriteAndReopen(
        dm, dataset, data::kSummaryList,
        [p, &rows](data::ListRewrite& rewrite) {
            rewrite.fillScratch(rows);
            const int highest = rewrite.highestSummaryNumber();
            rewrite.insertBlankRow(p, highest + 1);
        },
        p);
}

} // namespace editing
