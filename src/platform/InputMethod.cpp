#include "InputMethod.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QWidget>

#ifdef Q_OS_WIN
#include <imm.h>
#include <qt_windows.h>
#endif

namespace platform {

void OpenInputMethod(QWidget* widget) {
    if (!widget)
        return;
    widget->setAttribute(Qt::WA_InputMethodEnabled, true);
#ifdef Q_OS_WIN
    const HWND window = reinterpret_cast<HWND>(widget->window()->winId());
    if (HIMC context = ImmGetContext(window)) {
        ImmSetOpenStatus(context, TRUE);
        ImmReleaseContext(window, context);
    }
#else
    // Elsewhere the input method follows the focused control; ask it to be shown.
    if (widget->hasFocus())
        QGuiApplication::inputMethod()->show();
#endif
}

} // namespace platform
