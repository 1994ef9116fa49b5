#include "Entry.h"

#include "Application.h"
#include "TForm1.h"
#include "data/TDM2.h"
#include "db/EngineThread.h"
#include "db/Error.h"
#include "platform/EndRequests.h"
#include "platform/SingleInstanceGuard.h"
#include "platform/System.h"
#include "ui/ErrorBox.h"

#include <cstdlib>

int RunProgram(int argc, char** argv) {
    if (!platform::IsSupportedSystem())
        return 1;
    platform::EndRequests::ReserveSignals();

    Application app(argc, argv);
    platform::SingleInstanceGuard guard(QStringLiteral("HOLTRANE"));
    if (!guard.tryAcquire())
        return 1;
    QApplication::setApplicationDisplayName(TForm1::ApplicationTitle());

    int code = 0;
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
        // An end request while the box was open closed it: the program ends here instead of
        // going on to its start-up.
        if (db::Connection::Ending())
            return 0;
        form.show();
        code = QApplication::exec();
    } catch (const std::exception& e) {
        if (!db::Connection::Ending())
            ui::ShowErrorBox(QString::fromLocal8Bit(e.what()));
    }
    // A link given up on a stalled network leaves a thread blocked in the client library, which
    // would hold up the library's own clean-up at exit. Both databases have been let go by now
    // (the server rolls back what the abandoned link had begun): end without that clean-up.
    if (db::EngineThread::StillAbandoned() > 0)
        std::_Exit(code);
    return code;
}
