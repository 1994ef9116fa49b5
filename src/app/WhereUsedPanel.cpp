#include "WhereUsedPanel.h"

#include "db/Dataset.h"
#include "master/WhereUsed.h"
#include "ui/TextGrid.h"
#include "util/DisplayFormat.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

namespace {

// As the detail grid shows them.
const QString kQuantityMask = QStringLiteral("#,##0.0000;-#,##0.000;#");
const QString kMoneyMask = QStringLiteral("#,###");

QString Formatted(const QString& mask, const QVariant& value) {
    return value.isNull() ? QString() : util::FormatFloat(mask, value.toDouble());
}

} // namespace

WhereUsedPanel::WhereUsedPanel(db::Dataset& list, master::WhereUsed& whereUsed, QWidget* parent)
    : QWidget(parent), list_(list), whereUsed_(whereUsed), grid_(new ui::TextGrid(this)),
      count_(new QLabel(this)), pending_(new QTimer(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    count_->setObjectName("WhereUsedCount");
    grid_->setObjectName("WhereUsedGrid");
    grid_->setColumns({{QStringLiteral("区分名"), 200},
                       {QStringLiteral("集計名称"), 260},
                       {QStringLiteral("集計摘要"), 200},
                       {QStringLiteral("数量"), 100, true},
                       {QStringLiteral("原価"), 100, true},
                       {QStringLiteral("単価"), 100, true},
                       {QStringLiteral("原価金額"), 110, true},
                       {QStringLiteral("売上金額"), 110, true}});
    layout->addWidget(count_);
    layout->addWidget(grid_, 1);
    pending_->setSingleShot(true);
    pending_->setInterval(0);
    connect(pending_, &QTimer::timeout, this, &WhereUsedPanel::showCurrent);
    connect(&list_, &db::Dataset::currentChanged, this, &WhereUsedPanel::scheduleShow);
    connect(&list_, &db::Dataset::reset, this, &WhereUsedPanel::scheduleShow);
    connect(&whereUsed_, &master::WhereUsed::updated, this, &WhereUsedPanel::scheduleShow);
}

void WhereUsedPanel::scheduleShow() {
    pending_->start();
}

void WhereUsedPanel::showCurrent() {
    const int row = list_.isActive() ? list_.recNo() - 1 : -1;
    QList<QStringList> rows;
    QString count;
    if (row < 0 || row >= list_.recordCount()) {
        // No list, or an empty one: nothing to tell.
    } else if (!whereUsed_.failure().isEmpty() && !whereUsed_.isReading()) {
        count = QStringLiteral("使用箇所を読み込めませんでした。") + whereUsed_.failure();
    } else if (!whereUsed_.isReady()) {
        count = QStringLiteral("使用箇所を読み込んでいます…");
    } else {
        const master::Usage usage =
            whereUsed_.usageOf(list_.value(row, list_.fieldIndex("NAME_01")),
                               list_.value(row, list_.fieldIndex("NAME_02")),
                               list_.value(row, list_.fieldIndex("TAN")));
        rows.reserve(static_cast<qsizetype>(usage.rows.size()));
        for (const master::UsageRow& r : usage.rows)
            rows.append({r.category, r.summaryName, r.summaryDescription,
                         Formatted(kQuantityMask, r.quantity), Formatted(kMoneyMask, r.cost),
                         Formatted(kMoneyMask, r.price), Formatted(kMoneyMask, r.costAmount),
                         Formatted(kMoneyMask, r.salesAmount)});
        count = usage.rows.empty() ? QStringLiteral("歩掛マスターでは使われていません。")
                                   : QStringLiteral("使用箇所: %1 行（集計 %2 件）")
                                         .arg(usage.rows.size())
                                         .arg(usage.summaries);
        if (whereUsed_.isReading())
            count += QStringLiteral("（最新の内容を読み込んでいます…）");
    }
    count_->setText(count);
    grid_->setRows(std::move(rows));
    emit shown(row);
}

} // namespace app
