#pragma once

#include <QChar>
#include <functional>

class TDM2;
class QKeyEvent;

namespace db {
class Dataset;
}
namespace ui {
class DataGrid;
}

namespace editing {

// What the grid keys need from the window: the pickers (true on OK, the choice then in
// PickedKamokuCode / PickedUnitName) and the member import.
struct EditingHost {
    std::function<bool()> pickKamoku;
    std::function<bool()> pickUnit;
    std::function<void()> importMembers;
};

// Applies a dataset's cached edits to its local table in one transaction; a failing row rolls
// all of them back and leaves them in the cache. Returns the number of rows that failed.
int SaveCachedChanges(TDM2& dm, db::Dataset& dataset);

// The detail and revision grids (the revision grid passes no member import).
void DetailGridKeyPress(const EditingHost& host, TDM2& dm, ui::DataGrid& grid, QChar& key);
void DetailGridDblClick(const EditingHost& host, ui::DataGrid& grid);
void DetailGridColExit(TDM2& dm, ui::DataGrid& grid);

// The summary grid.
void SummaryGridKeyPress(TDM2& dm, ui::DataGrid& grid, int currentNumber, QChar& key);
void SummaryGridDblClick(const EditingHost& host, ui::DataGrid& grid);

// Insert opens a blank row at the cursor, pushing the current row and those after it down.
void InsertDetailRow(TDM2& dm, ui::DataGrid& grid);
void InsertSummaryRow(TDM2& dm, ui::DataGrid& grid);

} // namespace editing
