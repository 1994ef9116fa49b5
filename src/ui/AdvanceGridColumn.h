#pragma once

namespace ui {

class DataGrid;

// After a value is confirmed: posts the current row (leaving it open for editing) and moves
// the selection one column right, over hidden columns and, with skipReadOnly, over columns
// declared read-only unless the last column is reached (a computed column that is not declared
// read-only is stepped onto, though it takes no typing); from the last column it wraps to the
// first. Any failure ends it where it stands, without a message.
void AdvanceGridColumn(DataGrid& grid, bool skipReadOnly);

} // namespace ui
