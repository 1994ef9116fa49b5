#include "FormScaling.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ui {

namespace {

int Scaled(int value, int percent) {
    return value * percent / 100;
}

void ScaleFont(QWidget* widget, int percent) {
    // Only fonts set on the control itself; the others follow their parent's.
    if (!widget->testAttribute(Qt::WA_SetFont))
        return;
    QFont font = widget->font();
    if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, Scaled(font.pixelSize(), percent)));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * percent / 100.0);
    widget->setFont(font);
}

void ScaleFixedSize(QWidget* widget, int percent) {
    const QSize min = widget->minimumSize();
    const QSize max = widget->maximumSize();
    if (min == max && min.isValid() && !min.isNull())
        widget->setFixedSize(Scaled(min.width(), percent), Scaled(min.height(), percent));
    else {
        if (min.width() > 0 && min.width() == max.width())
            widget->setFixedWidth(Scaled(min.width(), percent));
        if (min.height() > 0 && min.height() == max.height())
            widget->setFixedHeight(Scaled(min.height(), percent));
    }
}

} // namespace

void ScaleForm(QWidget* form, int percent) {
    if (!form || percent <= 0)
        return;
    ScaleFont(form, percent);
    for (QWidget* child : form->findChildren<QWidget*>()) {
        if (child->isWindow())
            continue;
        ScaleFont(child, percent);
        ScaleFixedSize(child, percent);
    }
    form->resize(Scaled(form->width(), percent), Scaled(form->height(), percent));
}

void CenterOnScreen(QWidget* form) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!form || !screen)
        return;
    QRect frame = form->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    form->move(frame.topLeft());
}

void CenterOnWindow(QWidget* form, const QWidget* owner) {
    if (!form || !owner)
        return;
    QRect frame = form->frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    form->move(frame.topLeft());
}

} // namespace ui
