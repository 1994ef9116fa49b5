#include "MasterCommands.h"
#include "SharedWrite.h"
#include "data/TDM2.h"
#include "util/Numbers.h"

#include <vector>

namespace master {

void RecalculatePrices(TDM2& dm, const MasterHost& host) {
    dm.FDConnection1.close();
    struct Group {
        int bui;
        int bangou;
        double cost;
        double sales;
    };
    bool progressShown = false;
    try {
        InSharedTransaction(dm.FDConnection1, [&] {
            Run(dm.FDQ_KORVANTE, {"UPDATE MAS_siage02", "set KIN_03=FLOOR(TAN_SUU*KIN_01)",
                                  ",KIN_04=FLOOR(TAN_SUU*KIN_02)"});
            db::Statement& sums = dm.FDQ_KORVANTE2;
            sums.close();
            sums.clear();
            sums.add("select BUI,BANGOU,sum(KIN_03) as KIN_03,sum(KIN_04) as KIN_04 from "
                     "MAS_SIAGE02");
            sums.add("group by BUI,BANGOU");
            sums.open();
            std::vector<Group> groups;
            for (; !sums.eof(); sums.next())
                groups.push_back({util::TextToInt(sums.field("BUI").asString()),
                                  util::TextToInt(sums.field("BANGOU").asString()),
                                  util::ParseAmount(sums.field("KIN_03").asString()),
                                  util::ParseAmount(sums.field("KIN_04").asString())});
            sums.close();

            host.progressStart(static_cast<int>(groups.size()));
            progressShown = true;
            for (const Group& g : groups) {
                Run(dm.FDQ_KORVANTE,
                    {"UPDATE MAS_siage01", "set KIN_01=" + AmountText(g.cost),
                     ", KIN_02=" + AmountText(g.sales), "where BUI=" + util::IntToText(g.bui),
                     "and BANGOU=" + util::IntToText(g.bangou)});
                host.progressStep();
            }
        });
    } catch (...) {
        dm.FDQ_KORVANTE2.close();
        if (progressShown)
            host.progressEnd();
        dm.FDConnection1.close();
        throw;
    }
    host.progressEnd();
    dm.FDConnection1.close();
}

} // namespace master
