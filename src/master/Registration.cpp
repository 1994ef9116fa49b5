#include "MasterCommands.h"
#include "SharedText.h"
#include "SharedWrite.h"
#include "Undo.h"
#include "data/TDM2.h"
#include "db/Error.h"
#include "util/Numbers.h"

#include <QSet>

namespace master {

namespace {

const QString kBreak = QStringLiteral("\n\r");

// The texts of a summary or detail row, as the grids title them.
const QList<TextColumn> kRowTexts = {{"NAME_01", QStringLiteral("名称")},
                                     {"NAME_02", QStringLiteral("摘要")},
                                     {"TAN", QStringLiteral("単位")}};

QString Question(const QString& name, const QString& text) {
    return name + kBreak + " " + kBreak + text;
}

int IntegerOf(const db::Dataset& dataset, const char* field) {
    return util::TextToInt(dataset.field(field).asString());
}

struct CategoryGone {};

} // namespace

void RegisterDetails(TDM2& dm, const MasterHost& host, bool categorySelected) {
    dm.FDConnection1.close();
    if (!categorySelected)
        return;
    db::Dataset& details = dm.FDQ_3;
    const int bui = IntegerOf(dm.FDQ_1, "BUI");
    const int bangou = IntegerOf(dm.FDQ_2, "BANGOU");
    if (!host.confirm(Question(dm.FDQ_2.field("NAME_01").asString(),
                               QStringLiteral("指定区分の歩掛マスターを登録しますか？"))))
        return;

    const QString where = "where BUI=" + util::IntToText(bui);
    const QString andBangou = "and BANGOU=" + util::IntToText(bangou);
    const QVariant buiValue = dm.FDQ_1.field("BUI").value();
    const QVariant bangouValue = dm.FDQ_2.field("BANGOU").value();
    KeptWrite kept(
        dm, QStringLiteral("歩掛明細の登録「%1」").arg(dm.FDQ_2.field("NAME_01").asString()));
    details.disableControls();
    try {
        InSharedTransaction(dm.FDConnection1, [&] {
            LockCategory(dm.FDQ_KORVANTE, bui);
            kept.scope("MAS_SIAGE02", bui, bangou);
            kept.scope("MAS_SIAGE01", bui, bangou);
            const SharedTexts texts(dm.FDQ_KORVANTE);
            Run(dm.FDQ_KORVANTE, {"Delete from MAS_siage02", where, andBangou});
            int n = 1;
            for (int row = 0; row < details.recordCount(); ++row) {
                auto text = [&](const char* field) {
                    return details.displayText(row, details.fieldIndex(field));
                };
                auto value = [&](const char* field) {
                    return details.value(row, details.fieldIndex(field));
                };
                if (text("NAME_01").isEmpty() && text("NAME_02").isEmpty())
                    continue;
                const QString quantityText = util::FloatToText(value("TAN_SUU").toDouble());
                const double quantity = util::RoundAmount(
                    value("TAN_SUU").isNull() ? 0.0 : util::ParseAmount(quantityText), 2, -10000);
                texts.write(dm.FDQ_KORVANTE,
                            {"Insert into MAS_siage02", "(CNT,", "BUI,BANGOU,KAMOKU,",
                             "NAME_01,NAME_02,KIN_01,KIN_02,KIN_03,KIN_04,TAN_SUU,TAN)", "Values",
                             "(:CNT,", ":BUI,:BANGOU,:KAMOKU,",
                             ":NAME_01,:NAME_02,:KIN_01,:KIN_02,:KIN_03,:KIN_04,:TAN_SUU,:TAN)"},
                            {{"CNT", n++},
                             {"BUI", buiValue},
                             {"BANGOU", bangouValue},
                             {"KAMOKU", value("KAMOKU")},
                             {"NAME_01", value("NAME_01")},
                             {"NAME_02", value("NAME_02")},
                             {"KIN_01", value("KIN_01")},
                             {"KIN_02", value("KIN_02")},
                             {"KIN_03", value("原価")},
                             {"KIN_04", value("単価")},
                             {"TAN_SUU", quantity},
                             {"TAN", value("TAN")}},
                            row + 1, kRowTexts);
            }
            db::Statement& sums = dm.FDQ_KORVANTE2;
            sums.close();
            sums.clear();
            sums.add("select sum(KIN_03) as KIN_03,sum(KIN_04) as KIN_04 from MAS_SIAGE02");
            sums.add(where);
            sums.add(andBangou);
            sums.open();
            const double cost = util::ParseAmount(sums.field("KIN_03").asString());
            const double sales = util::ParseAmount(sums.field("KIN_04").asString());
            sums.close();
            if (Run(dm.FDQ_KORVANTE, {"UPDATE MAS_siage01", "set KIN_01=" + AmountText(cost),
                                      ", KIN_02=" + AmountText(sales), where, andBangou}) == 0)
                // Details without their summary would be shown by no list.
                throw db::Error(QStringLiteral(
                    "この集計はまだ共有マスターに登録されていないため、明細を登録しませんでした。"
                    "先に「歩掛集計」のタブで集計を登録してください。"));
            kept.seal();
        });
        kept.commit();
    } catch (...) {
        dm.FDQ_KORVANTE2.close();
        details.enableControls();
        throw;
    }
    details.enableControls();
    details.first();
}

void RegisterSummaries(TDM2& dm, const MasterHost& host, bool categorySelected) {
    dm.FDConnection1.close();
    if (!categorySelected)
        return;
    db::Dataset& summaries = dm.FDQ_2;
    const int bui = IntegerOf(dm.FDQ_1, "BUI");
    if (!host.confirm(Question(dm.FDQ_1.field("NAME_01").asString(),
                               QStringLiteral("指定区分の集計マスターを登録しますか？"))))
        return;
    const QVariant buiValue = dm.FDQ_1.field("BUI").value();
    KeptWrite kept(
        dm, QStringLiteral("歩掛集計の登録「%1」").arg(dm.FDQ_1.field("NAME_01").asString()));
    summaries.disableControls();
    try {
        InSharedTransaction(dm.FDConnection1, [&] {
            // Summaries under a number MAS_BUI no longer holds would be shown by no list.
            if (!LockCategory(dm.FDQ_KORVANTE, bui))
                throw CategoryGone{};
            kept.scope("MAS_SIAGE01", bui);
            const SharedTexts texts(dm.FDQ_KORVANTE);
            const QString where = "where BUI=" + util::IntToText(bui);
            // A summary the list no longer holds leaves with its details, as a deleted one
            // does: no list would show them again.
            QSet<int> dropped;
            db::Statement& stored = dm.FDQ_KORVANTE2;
            stored.setLines({"select BANGOU from MAS_SIAGE01", where});
            stored.open();
            for (; !stored.eof(); stored.next())
                dropped.insert(stored.field(0).asInteger());
            stored.close();
            for (int row = 0; row < summaries.recordCount(); ++row)
                dropped.remove(util::TextToInt(
                    db::Field(summaries.value(row, summaries.fieldIndex("BANGOU"))).asString()));
            Run(dm.FDQ_KORVANTE, {"Delete from MAS_siage01", where});
            for (const int bangou : dropped) {
                kept.scope("MAS_SIAGE02", bui, bangou);
                Run(dm.FDQ_KORVANTE, {"Delete from MAS_siage02", where, "and BANGOU=:BANGOU"},
                    {{"BANGOU", bangou}});
            }
            for (int row = 0; row < summaries.recordCount(); ++row) {
                auto value = [&](const char* field) {
                    return summaries.value(row, summaries.fieldIndex(field));
                };
                texts.write(dm.FDQ_KORVANTE,
                            {"Insert into MAS_siage01", "(CNT,", "BUI,BANGOU,",
                             "NAME_01,NAME_02,KIN_01,KIN_02,TAN)", "Values", "(:CNT,",
                             ":BUI,:BANGOU,", ":NAME_01,:NAME_02,:KIN_01,:KIN_02,:TAN)"},
                            {{"CNT", row + 1},
                             {"BUI", buiValue},
                             {"BANGOU", value("BANGOU")},
                             {"NAME_01", value("NAME_01")},
                             {"NAME_02", value("NAME_02")},
                             {"KIN_01", value("KIN_01")},
                             {"KIN_02", value("KIN_02")},
                             {"TAN", value("TAN")}},
                            row + 1, kRowTexts);
            }
            kept.seal();
        });
        kept.commit();
    } catch (const CategoryGone&) {
        dm.FDQ_KORVANTE2.close();
        summaries.enableControls();
        // The summary list follows the category the list then stands on: these rows cannot be
        // stored, and a second F3 must not store them under another category.
        host.loadCategories();
        if (dm.FDQ_1.recordCount() > 0)
            host.loadSummaries();
        throw db::Error(
            QStringLiteral("この区分は他の端末で削除されていたため、集計を登録しませんでした。"
                           "区分の一覧を読み込み直しましたので、確かめてから操作してください。"));
    } catch (...) {
        dm.FDQ_KORVANTE2.close();
        summaries.enableControls();
        throw;
    }
    summaries.enableControls();
    summaries.first();
}

void RegisterCategory(TDM2& dm, const MasterHost& host, const QString& positionText,
                      const QString& name) {
    dm.FDConnection1.close();
    const int position = util::TextToInt(positionText);
    if (position < 1 || name.isEmpty())
        return;
    db::Statement& up = dm.FDQ_UP;
    KeptWrite kept(dm, QStringLiteral("区分の登録「%1」").arg(name));
    ChangeCategoryList(
        dm, host,
        [&] {
            const int bui = NextCategoryNumber(dm);
            Run(up, {"UPDATE MAS_01W set CNT=CNT+1 where CNT>=" + util::IntToText(position)});
            Run(up, {"Insert into MAS_01W (CNT,BUI,NAME_01) values (:CNT,:BUI,:NAME_01)"},
                {{"CNT", position}, {"BUI", bui}, {"NAME_01", name}});
        },
        [&] { kept.scope("MAS_BUI"); }, &kept);
}

} // namespace master
