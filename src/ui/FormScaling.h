#pragma once

class QWidget;

namespace ui {

// Scales a window by percent/100: its size and the sizes and fonts of all its controls.
void ScaleForm(QWidget* form, int percent);

// Places a window in the middle of the primary screen's work area.
void CenterOnScreen(QWidget* form);

// Places a window in the middle of another window.
void CenterOnWindow(QWidget* form, const QWidget* owner);

} // namespace ui
