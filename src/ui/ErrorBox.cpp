#include "ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

namespace ui {

namespace {

void ShowModalBox(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("エラー"), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

ErrorBoxHandler& Handler() {
    static ErrorBoxHandler handler = ShowModalBox;
    return handler;
}

} // namespace

void ShowErrorBox(const QString& text) {
    Handler()(text);
}

ErrorBoxHandler SetErrorBoxHandler(ErrorBoxHandler handler) {
    ErrorBoxHandler previous = std::move(Handler());
    Handler() = handler ? std::move(handler) : ErrorBoxHandler(ShowModalBox);
    return previous;
}

} // namespace ui
