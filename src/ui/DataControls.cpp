#include "DataControls.h"

#include "db/Dataset.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace ui {

DataEdit::DataEdit(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
}

void DataEdit::setField(db::Dataset& dataset, const QString& field) {
    dataset_ = &dataset;
    field_ = field;
    connect(&dataset, &db::Dataset::reset, this, &DataEdit::refresh);
    connect(&dataset, &db::Dataset::currentChanged, this, &DataEdit::refresh);
    connect(&dataset, &db::Dataset::rowChanged, this, &DataEdit::refresh);
    refresh();
}

void DataEdit::refresh() {
    if (!dataset_ || !dataset_->isActive() || dataset_->currentIndex() < 0) {
        clear();
        return;
    }
    setText(dataset_->displayText(dataset_->currentIndex(), dataset_->fieldIndex(field_)));
}

DataNavigator::DataNavigator(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const struct {
        Button button;
        const char* name;
        QString text;
    } buttons[] = {{Button::First, "first", QStringLiteral("|◀")},
                   {Button::Prior, "prior", QStringLiteral("◀")},
                   {Button::Next, "next", QStringLiteral("▶")},
                   {Button::Last, "last", QStringLiteral("▶|")}};
    for (const auto& b : buttons) {
        auto* tool = new QToolButton(this);
        tool->setObjectName(b.name);
        tool->setText(b.text);
        tool->setFocusPolicy(Qt::NoFocus);
        tool->setMinimumWidth(36);
        const Button which = b.button;
        connect(tool, &QToolButton::clicked, this, [this, which] { press(which); });
        layout->addWidget(tool);
    }
}

void DataNavigator::press(Button button) {
    if (!dataset_ || !dataset_->isActive())
        return;
    switch (button) {
    case Button::First:
        dataset_->first();
        break;
    case Button::Prior:
        dataset_->prior();
        break;
    case Button::Next:
        dataset_->next();
        break;
    case Button::Last:
        dataset_->last();
        break;
    }
    emit clicked(button);
}

} // namespace ui
