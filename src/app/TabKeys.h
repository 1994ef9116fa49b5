#pragma once

#include <QObject>

class QTabWidget;
class QWidget;

namespace app {

// Ctrl+PageDown and Ctrl+Tab show the next visible tab of a window's page control,
// Ctrl+PageUp and Ctrl+Shift+Tab the one before, wrapping at the ends, from whichever of the
// window's controls has the focus. Grids would take these keys for their own cell moves, so
// they are caught before any control sees them. A value still being typed into a grid cell
// is handed to its row first; the change of tab then runs the same loads as a click on it.
class TabKeys : public QObject {
public:
    // Watches the keys of the whole application, acting on those meant for `window`.
    TabKeys(QWidget* window, QTabWidget* tabs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step(int direction);

    QWidget* window_;
    QTabWidget* tabs_;
};

} // namespace app
