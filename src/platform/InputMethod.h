#pragma once

#include <QString>

class QWidget;

namespace platform {

// Turns the input method on for a control, so Japanese can be typed straight away.
void OpenInputMethod(QWidget* widget);

// Turns the input method on in hiragana mode for a control that has just taken the focus. On
// Windows through the input-method API; elsewhere by asking the input method framework of the
// session (fcitx5, or IBus with a Japanese engine) over D-Bus; with neither reachable, nothing
// happens and the user switches as usual.
void SwitchToHiragana(QWidget* widget);

// The D-Bus address of the IBus daemon for the session: IBUS_ADDRESS, or the line
// "IBUS_ADDRESS=..." of the file IBus keeps for the display under the configuration folder;
// empty when there is none.
QString IbusAddress(const QString& configDir, const QString& machineId, const QString& display);

} // namespace platform
