#pragma once

#include <QString>
#include <functional>

namespace ui {

// The standard error box: shows a text and lets the program go on.
void ShowErrorBox(const QString& text);

// A warning after a command that did its work with a reservation; tests collect it through the
// same handler as the error box.
void ShowWarningBox(const QString& text);

// What a command did, when the user should know it; collected by tests like the warning.
void ShowInformationBox(const QString& text);

// Replaces what ShowErrorBox, ShowWarningBox and ShowInformationBox do (tests collect the texts
// instead of showing a modal box). Returns the previous handler.
using ErrorBoxHandler = std::function<void(const QString&)>;
ErrorBoxHandler SetErrorBoxHandler(ErrorBoxHandler handler);

} // namespace ui
