#include "Loads.h"

#include "TDM2.h"

namespace data {

void CopyCategories(TDM2& dm) {
    db::Statement& source = dm.FDQ_KORVANTE2;
    source.close();
    source.clear();
    source.add("Select * from MAS_BUI ");
    source.add("order by CNT");
    source.open();

    db::Statement& up = dm.FDQ_UP;
    up.close();
    up.clear();
    up.add("Delete from MAS_01W");
    up.execute();

    int n = 1;
    for (; !source.eof(); source.next()) {
        up.close();
        up.clear();
        for (const char* line : {"Insert into MAS_01W", "(CNT,", "BUI,", "NAME_01)", "Values",
                                 "(:CNT,", ":BUI,", ":NAME_01)"})
            up.add(line);
        up.bind("CNT", n);
        up.bind("BUI", source.field("BUI").value());
        up.bind("NAME_01", source.field("NAME_01").value());
        up.execute();
        ++n;
    }
}

} // namespace data
