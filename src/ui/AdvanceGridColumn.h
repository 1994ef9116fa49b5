#pragma once

namespace ui {

class DataGrid;

// After a value is confirmed: posts the current row (leaving it open for editing) and moves
// the selection one column right, over hidden columns and, with skipReadOnly, over read-only
// ones unless the last column is reached; from the last column it wraps to the first. Any
// failure ends it where it stands, without a message.
void AdvanceGridColumn(DataGrid& grid, bool skipReadOnly);

} // namespace ui
