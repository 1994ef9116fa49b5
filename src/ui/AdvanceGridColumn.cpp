#include "AdvanceGridColumn.h"

#include "DataGrid.h"
#include "db/Dataset.h"
#include "db/Error.h"

namespace ui {

void AdvanceGridColumn(DataGrid& grid, bool skipReadOnly) {
    db::Dataset* dataset = grid.dataset();
    if (!dataset)
        return;
    try {
        dataset->edit();
        dataset->post();
        dataset->edit();
    } catch (const db::Error&) {
        return;
    }
    const int count = grid.columnCountAll();
    int column = grid.selectedIndex();
    if (column < count - 1) {
        ++column;
        while (column < count && grid.isColumnHidden(column))
            ++column;
        if (skipReadOnly)
            while (column < count - 1 && grid.gridColumn(column).readOnly)
                ++column;
        if (column >= count)
            return;
    } else {
        column = 0;
    }
    grid.setSelectedIndex(column);
}

} // namespace ui
