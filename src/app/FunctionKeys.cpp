// The main window's keys, zoom and close: F1 to F12 press the buttons of the visible toolbar
// row, Shift shows the second row while it is held, Ctrl+wheel zooms every window.
#include "TForm1.h"
#include "dialogs/SharedVariables.h"
#include "dialogs/TMASSAGE_FORM.h"
#include "ui/DataGrid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QWheelEvent>

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only keys meant for this window; a dialog over it keeps its own.
    if (!widget || widget->window() != this || QApplication::activeModalWidget())
        return QWidget::eventFilter(watched, event);
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    int key = keyEvent->key();
    if (event->type() == QEvent::KeyPress)
        FormKeyDown(key, keyEvent->modifiers());
    else if (!keyEvent->isAutoRepeat())
        FormKeyUp(key, keyEvent->modifiers());
    return key == 0;
}

void TForm1::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        const int i = key - Qt::Key_F1;
        key = 0;
        // A value still being typed into a grid cell belongs to the row before a button acts.
        ui::DataGrid::commitFocusedEditor();
        if (ToolBar3->isVisibleTo(this))
            SB[i]->click();
        else if (ToolBar1->isVisibleTo(this))
            SBS[i]->click();
        return;
    }
    if (key == Qt::Key_Shift) {
        ToolBar1->show();
        ToolBar3->hide();
    }
}

void TForm1::FormKeyUp(int&, Qt::KeyboardModifiers) {
    ToolBar3->show();
    ToolBar1->hide();
}

void TForm1::SBS_06Click() {
    ToolBar1->hide();
    ToolBar3->show();
}

void TForm1::SBS_09Click() {
    SBS_06Click();
}

void TForm1::SBS_12Click() {}

void TForm1::SB12Click() {
    close();
}

void TForm1::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier) || !isActiveWindow()) {
        QWidget::wheelEvent(event);
        return;
    }
    scaleAllWindows(event->angleDelta().y() > 0 ? 110 : 90);
    event->accept();
}

void TForm1::closeEvent(QCloseEvent* event) {
    ConfirmStyle = 1;
    MASSAGE_FORM->LABEL->setText(QStringLiteral("終了しますか？"));
    MASSAGE_FORM->PlaceCenteredOn(this);
    if (MASSAGE_FORM->exec() != 1) {
        event->ignore();
        return;
    }
    LoadsBlocked = 1;
    event->accept();
}
