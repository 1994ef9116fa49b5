#include "MasterCommands.h"
#include "SharedWrite.h"
#include "Undo.h"
#include "data/TDM2.h"
#include "util/Numbers.h"

namespace master {

namespace {

const QString kWarning = QStringLiteral("\n\r関連の歩掛マスターもすべて削除されます。");

QString Question(const QString& name, const QString& text) {
    return name + "\n\r \n\r" + text + kWarning;
}

} // namespace

void DeleteCategory(TDM2& dm, const MasterHost& host) {
    const int bui = util::TextToInt(dm.FDQ_1.field("BUI").asString());
    if (!host.confirm(Question(dm.FDQ_1.field("NAME_01").asString(),
                               QStringLiteral("指定の区分マスターを削除しますか？"))))
        return;
    const QVariantMap category{{"BUI", bui}};
    KeptWrite kept(dm,
                   QStringLiteral("区分の削除「%1」").arg(dm.FDQ_1.field("NAME_01").asString()));
    ChangeCategoryList(
        dm, host, [&] { Run(dm.FDQ_UP, {"Delete from MAS_01W where BUI=:BUI"}, category); },
        [&] {
            kept.scope("MAS_BUI");
            kept.scope("MAS_SIAGE01", bui);
            kept.scope("MAS_SIAGE02", bui);
            Run(dm.FDQ_KORVANTE, {"Delete from MAS_SIAGE01 where BUI=:BUI"}, category);
            Run(dm.FDQ_KORVANTE, {"Delete from MAS_SIAGE02 where BUI=:BUI"}, category);
        },
        &kept);
}

void DeleteSummary(TDM2& dm, const MasterHost& host) {
    const int bui = util::TextToInt(dm.FDQ_1.field("BUI").asString());
    const int bangou = util::TextToInt(dm.FDQ_2.field("BANGOU").asString());
    const int categoryRecNo = dm.FDQ_1.recNo();
    const int summaryRecNo = dm.FDQ_2.recNo();
    if (!host.confirm(Question(dm.FDQ_2.field("NAME_01").asString(),
                               QStringLiteral("指定の集計マスターを削除しますか？"))))
        return;
    KeptWrite kept(
        dm, QStringLiteral("歩掛集計の削除「%1」").arg(dm.FDQ_2.field("NAME_01").asString()));
    dm.FDQ_2.close();
    const QVariantMap summary{{"BUI", bui}, {"BANGOU", bangou}};
    try {
        InSharedTransaction(dm.FDConnection1, [&] {
            LockCategory(dm.FDQ_KORVANTE, bui);
            kept.scope("MAS_SIAGE01", bui, bangou);
            kept.scope("MAS_SIAGE02", bui, bangou);
            Run(dm.FDQ_KORVANTE, {"Delete from MAS_SIAGE01 where BUI=:BUI and BANGOU=:BANGOU"},
                summary);
            Run(dm.FDQ_KORVANTE, {"Delete from MAS_SIAGE02 where BUI=:BUI and BANGOU=:BANGOU"},
                summary);
            kept.seal();
        });
        kept.commit();
    } catch (...) {
        dm.FDQ_2.open();
        dm.FDQ_2.moveTo(summaryRecNo);
        throw;
    }
    dm.FDQ_1.close();
    dm.FDQ_1.open();
    dm.FDQ_1.moveTo(categoryRecNo);
    host.loadSummaries();
    dm.FDQ_2.open();
    dm.FDQ_2.moveTo(summaryRecNo);
}

} // namespace master
