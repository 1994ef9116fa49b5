#include "ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

namespace ui {

namespace {

void ShowBox(QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void ShowModalBox(const QString& text) {
    ShowBox(QMessageBox::Critical, QStringLiteral("エラー"), text);
}

ErrorBoxHandler& Handler() {
    static ErrorBoxHandler handler = ShowModalBox;
    return handler;
}

bool& Replaced() {
    static bool replaced = false;
    return replaced;
}

} // namespace

void ShowErrorBox(const QString& text) {
    Handler()(text);
}

void ShowWarningBox(const QString& text) {
    if (Replaced())
        Handler()(text);
    else
        ShowBox(QMessageBox::Warning, QStringLiteral("注意"), text);
}

void ShowInformationBox(const QString& text) {
    if (Replaced())
        Handler()(text);
    else
        ShowBox(QMessageBox::Information, QStringLiteral("お知らせ"), text);
}

ErrorBoxHandler SetErrorBoxHandler(ErrorBoxHandler handler) {
    ErrorBoxHandler previous = std::move(Handler());
    // Putting the standard box back (a test restoring what it found) is no replacement.
    using Plain = void (*)(const QString&);
    const Plain* plain = handler.target<Plain>();
    Replaced() = handler && !(plain && *plain == ShowModalBox);
    Handler() = handler ? std::move(handler) : ErrorBoxHandler(ShowModalBox);
    return previous;
}

} // namespace ui
