#include "TabKeys.h"

#include "ui/DataGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTabWidget>

namespace app {

TabKeys::TabKeys(QWidget* window, QTabWidget* tabs)
    : QObject(window), window_(window), tabs_(tabs) {
    qApp->installEventFilter(this);
}

bool TabKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only keys meant for this window; a dialog over it keeps its own.
    if (!widget || widget->window() != window_ || QApplication::activeModalWidget())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!(key->modifiers() & Qt::ControlModifier) || (key->modifiers() & Qt::AltModifier))
        return false;
    switch (key->key()) {
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
        step(+1);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_Backtab:
        step(-1);
        return true;
    default:
        return false;
    }
}

void TabKeys::step(int direction) {
    const int count = tabs_->count();
    int index = tabs_->currentIndex();
    for (int i = 0; i < count; ++i) {
        index = (index + direction + count) % count;
        if (tabs_->isTabVisible(index) && tabs_->isTabEnabled(index))
            break;
    }
    if (index == tabs_->currentIndex())
        return;
    ui::DataGrid::commitFocusedEditor();
    tabs_->setCurrentIndex(index);
}

} // namespace app
