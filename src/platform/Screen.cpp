#include "Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

QSize PrimaryWorkArea() {
    const QSize fallback(800, 600);
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return fallback;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return fallback;
    const QSize size = screen->availableGeometry().size();
    return size.isEmpty() ? fallback : size;
}

} // namespace platform
