// The work datasets of the data module: their statements, formats, computed fields and the
// handlers that keep the summary and detail lists numbered 1..n.
#include "TDM2.h"
#include "TableLayouts.h"
#include "WorkTables.h"
#include "util/Numbers.h"

namespace {

constexpr const char* kMoneyMask = "#,###";

void SetRowNumber(db::Dataset& dataset) {
    const int r = dataset.recNo();
    dataset.setCalcValue(QStringLiteral("№"), r > 0 ? r : 1);
}

} // namespace

void TDM2::setUpWorkDatasets() {
    FDQ_1.setSql({"select * from MAS_01W order by CNT"});
    FDQ_1.addCalcField(QStringLiteral("№"), QMetaType::Int);
    FDQ_1.onCalcFields = &TDM2::FDQ_1CalcFields;

    // Ordered by CNT: the engine does not promise to return rows in the order they went in.
    FDQ_2.setSql({"select * from MAS_02 order by CNT"});
    FDQ_2.addCalcField(QStringLiteral("№"), QMetaType::Int);
    FDQ_2.setDisplayFormat("KIN_01", kMoneyMask);
    FDQ_2.setDisplayFormat("KIN_02", kMoneyMask);
    FDQ_2.onCalcFields = &TDM2::FDQ_2CalcFields;
    FDQ_2.onNewRecord = [this](db::Dataset& d) { FDQ_2NewRecord(d); };
    FDQ_2.beforeDelete = [this](db::Dataset& d) { FDQ_2BeforeDelete(d); };
    FDQ_2.afterDelete = [this](db::Dataset& d) { FDQ_2AfterDelete(d); };

    FDQ_3.setSql({"select * from MAS_03 order by CNT"});
    FDQ_0.setSql({"select * from MAS_03W order by CNT"});
    for (db::Dataset* details : {&FDQ_3, &FDQ_0}) {
        details->addCalcField(QStringLiteral("№"), QMetaType::Int);
        details->addCalcField(QStringLiteral("原価"), QMetaType::Double);
        details->addCalcField(QStringLiteral("単価"), QMetaType::Double);
        details->setDisplayFormat("KAMOKU", "#");
        for (const char* money : {"KIN_01", "KIN_02", "KIN_03", "KIN_04"})
            details->setDisplayFormat(money, kMoneyMask);
        details->setDisplayFormat(QStringLiteral("原価"), kMoneyMask);
        details->setDisplayFormat(QStringLiteral("単価"), kMoneyMask);
    }
    FDQ_3.setDisplayFormat("TAN_SUU", "#,##0.0000;-#,##0.000;#");
    for (const char* money : {"KIN_01", "KIN_02", "KIN_03", "KIN_04"})
        FDQ_3.setEditFormat(money, "#");
    FDQ_0.setDisplayFormat("TAN_SUU", "#,##0.000;#");
    for (db::Dataset* edited : {&FDQ_2, &FDQ_3, &FDQ_0})
        for (const QString& column : data::SharedSmallIntColumns())
            edited->setIntegerRange(column, data::kSmallIntMin, data::kSmallIntMax);
    FDQ_3.onCalcFields = &TDM2::FDQ_3CalcFields;
    FDQ_0.onCalcFields = &TDM2::FDQ_0CalcFields;
    FDQ_3.onNewRecord = [this](db::Dataset& d) { FDQ_3NewRecord(d); };
    FDQ_3.beforeDelete = [this](db::Dataset& d) { FDQ_3BeforeDelete(d); };
    FDQ_3.afterDelete = [this](db::Dataset& d) { FDQ_3AfterDelete(d); };
}

// --- computed fields
// ------------------------------------------------------------------------------

void TDM2::FDQ_1CalcFields(db::Dataset& dataset) {
    SetRowNumber(dataset);
}

void TDM2::FDQ_2CalcFields(db::Dataset& dataset) {
    SetRowNumber(dataset);
}

void TDM2::FDQ_3CalcFields(db::Dataset& dataset) {
    SetRowNumber(dataset);
    const double quantity =
        util::RoundAmount(util::ParseAmount(dataset.field("TAN_SUU").asString()), 2, -10000);
    const double cost = util::ParseAmount(dataset.field("KIN_01").asString());
    const double price = util::ParseAmount(dataset.field("KIN_02").asString());
    dataset.setCalcValue(QStringLiteral("原価"), util::RoundAmount(cost * quantity, -1, -1));
    dataset.setCalcValue(QStringLiteral("単価"), util::RoundAmount(price * quantity, -1, -1));
}

void TDM2::FDQ_0CalcFields(db::Dataset& dataset) {
    FDQ_3CalcFields(dataset);
}

// --- row order
// ------------------------------------------------------------------------------------

void TDM2::FDQ_3NewRecord(db::Dataset& dataset) {
    data::RewriteAndReopen(
        *this, dataset, data::kDetailList,
        [](data::ListRewrite& rewrite) {
            rewrite.copyWorkTableToScratch();
            rewrite.appendBlankRow();
        },
        0);
}

void TDM2::FDQ_2NewRecord(db::Dataset& dataset) {
    data::RewriteAndReopen(
        *this, dataset, data::kSummaryList,
        [](data::ListRewrite& rewrite) {
            const int bangou = rewrite.highestSummaryNumber() + 1;
            rewrite.copyWorkTableToScratch();
            rewrite.appendBlankRow(bangou);
        },
        0);
}

void TDM2::FDQ_2BeforeDelete(db::Dataset& dataset) {
    DeletedRecNo = dataset.recNo();
}

void TDM2::FDQ_3BeforeDelete(db::Dataset& dataset) {
    DeletedRecNo = dataset.recNo();
}

void TDM2::FDQ_3AfterDelete(db::Dataset& dataset) {
    const int deleted = DeletedRecNo;
    DeletedRecNo = 0;
    data::RewriteAndReopen(
        *this, dataset, data::kDetailList,
        [deleted](data::ListRewrite& rewrite) {
            rewrite.copyWorkTableToScratch();
            rewrite.deleteScratchRow(deleted);
        },
        deleted);
}

void TDM2::FDQ_2AfterDelete(db::Dataset& dataset) {
    const int deleted = DeletedRecNo;
    DeletedRecNo = 0;
    // The summary list is taken from the dataset itself, cached edits included.
    const auto rows = data::DatasetRows(dataset, data::kSummaryList);
    data::RewriteAndReopen(
        *this, dataset, data::kSummaryList,
        [&rows](data::ListRewrite& rewrite) { rewrite.fillScratch(rows); }, deleted);
}
