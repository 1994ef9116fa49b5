#include "Entry.h"

#include "Application.h"
#include "TForm1.h"
#include "data/TDM2.h"
#include "db/Error.h"
#include "platform/EndRequests.h"
#include "platform/SingleInstanceGuard.h"
#include "platform/System.h"
#include "ui/ErrorBox.h"

int RunProgram(int argc, char** argv) {
    if (!platform::IsSupportedSystem())
        return 1;
    platform::EndRequests::ReserveSignals();

    Application app(argc, argv);
    platform::SingleInstanceGuard guard(QStringLiteral("HOLTRANE"));
    if (!guard.tryAcquire())
        return 1;
    QApplication::setApplicationDisplayName(TForm1::ApplicationTitle());

    try {
        TDM2 dm;
        TForm1 form(dm);
        QObject::connect(&guard, &platform::SingleInstanceGuard::raiseRequested, &form, [&form] {
            form.showNormal();
            form.raise();
            form.activateWindow();
        });
        // Log-out, shutdown or Ctrl+C: the program ends as closing the window would, without
        // the question; what a command had in progress is rolled back as the connections close.
        platform::EndRequests endRequests;
        QObject::connect(&endRequests, &platform::EndRequests::requested, &form, [&form] {
            form.LoadsBlocked = 1;
            db::Connection::CancelWaits();
            QApplication::exit(0);
        });
        try {
            dm.DataModuleCreate(form.WorkDir, form.ParentFolder);
        } catch (const db::Error& e) {
            // Reported, and the program goes on without a usable shared connection.
            ui::ShowErrorBox(e.text());
        }
        form.show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        ui::ShowErrorBox(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
