#include "Question.h"

#include <QMessageBox>

namespace ui {

namespace {

QuestionHandler& Handler() {
    static QuestionHandler handler;
    return handler;
}

} // namespace

bool AskYesNo(QWidget* parent, const QString& text) {
    if (Handler())
        return Handler()(text);
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QuestionHandler SetQuestionHandler(QuestionHandler handler) {
    QuestionHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

} // namespace ui
