#include "Recalculation.h"

#include "MasterCommands.h"
#include "SharedWrite.h"
#include "data/TDM2.h"
#include "util/Numbers.h"

#include <vector>

namespace master {

Progress::~Progress() {
    if (shown_)
        host_.progressEnd();
}

void Progress::start(int maximum) {
    host_.progressStart(maximum);
    shown_ = true;
}

void Progress::step() {
    host_.progressStep();
}

QString RecomputedAmounts() {
    return QStringLiteral("KIN_03=FLOOR(TAN_SUU*KIN_01),KIN_04=FLOOR(TAN_SUU*KIN_02)");
}

QString StaleAmounts() {
    return QStringLiteral("(KIN_03 is distinct from FLOOR(TAN_SUU*KIN_01) or "
                          "KIN_04 is distinct from FLOOR(TAN_SUU*KIN_02))");
}

void Recalculate(TDM2& dm, Progress& progress, DetailAmounts which) {
    if (which == DetailAmounts::All)
        Run(dm.FDQ_KORVANTE, {"UPDATE MAS_siage02", "set " + RecomputedAmounts()});

    struct Group {
        int bui;
        int bangou;
        double cost;
        double sales;
    };
    db::Statement& sums = dm.FDQ_KORVANTE2;
    sums.close();
    sums.clear();
    sums.add("select BUI,BANGOU,sum(KIN_03) as KIN_03,sum(KIN_04) as KIN_04 from MAS_SIAGE02");
    sums.add("group by BUI,BANGOU");
    std::vector<Group> groups;
    try {
        sums.open();
        for (; !sums.eof(); sums.next())
            groups.push_back({util::TextToInt(sums.field("BUI").asString()),
                              util::TextToInt(sums.field("BANGOU").asString()),
                              util::ParseAmount(sums.field("KIN_03").asString()),
                              util::ParseAmount(sums.field("KIN_04").asString())});
    } catch (...) {
        sums.close();
        throw;
    }
    sums.close();

    progress.start(static_cast<int>(groups.size()));
    for (const Group& g : groups) {
        Run(dm.FDQ_KORVANTE,
            {"UPDATE MAS_siage01", "set KIN_01=" + AmountText(g.cost),
             ", KIN_02=" + AmountText(g.sales), "where BUI=" + util::IntToText(g.bui),
             "and BANGOU=" + util::IntToText(g.bangou)});
        progress.step();
    }
}

void RecalculatePrices(TDM2& dm, const MasterHost& host) {
    dm.FDConnection1.close();
    try {
        Progress progress(host);
        InSharedTransaction(dm.FDConnection1, [&] {
            LockAllCategories(dm.FDQ_KORVANTE);
            Recalculate(dm, progress, DetailAmounts::All);
        });
    } catch (...) {
        dm.FDConnection1.close();
        throw;
    }
    dm.FDConnection1.close();
}

} // namespace master
