#include "Application.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "ui/ErrorBox.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The toolkit's own texts (the save dialog, standard buttons) in Japanese like the rest,
    // whatever the system's language.
    auto* translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const db::Error& e) {
        // Once the program is ending, nothing more is shown: a box would hold up the end.
        if (e.kind() == db::Error::Kind::Ended || db::Connection::Ending())
            return false;
        if (e.kind() == db::Error::Kind::Stopped)
            ui::ShowWarningBox(e.text());
        else
            ui::ShowErrorBox(e.text());
    } catch (const std::exception& e) {
        ui::ShowErrorBox(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ui::ShowErrorBox(QString());
    }
    return false;
}
