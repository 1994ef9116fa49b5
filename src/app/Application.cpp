#include "Application.h"

#include "db/Error.h"
#include "ui/ErrorBox.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const db::Error& e) {
        ui::ShowErrorBox(e.text());
    } catch (const std::exception& e) {
        ui::ShowErrorBox(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ui::ShowErrorBox(QString());
    }
    return false;
}
