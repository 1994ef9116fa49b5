#pragma once

class QWidget;

namespace platform {

// Turns the input method on for a control, so Japanese can be typed straight away.
void OpenInputMethod(QWidget* widget);

} // namespace platform
