#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace ui {

// The toolkit's own yes/no question (as a grid asks before deleting a row). True for yes.
bool AskYesNo(QWidget* parent, const QString& text);

// Replaces the question (tests answer it without a modal box). Returns the previous one.
using QuestionHandler = std::function<bool(const QString&)>;
QuestionHandler SetQuestionHandler(QuestionHandler handler);

} // namespace ui
