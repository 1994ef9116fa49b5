#pragma once

#include "db/Connection.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace testsupport {

// Result given to a dialog the test had to close itself; no answer of the dialog's own.
constexpr int kClosedByTest = -1;

// Runs `answer` on the next modal dialog of type Dialog once it is active. The dialog is closed
// afterwards whatever happened, so a failed check cannot leave exec() waiting.
template <typename Dialog> void WhenModal(std::function<void(Dialog&)> answer) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        // While a dialog still reads its list a user cannot answer it either.
        if (!dialog || db::Connection::Waiting())
            return;
        poll->stop();
        poll->deleteLater();
        const auto close = qScopeGuard([dialog] {
            if (dialog->isVisible())
                dialog->done(kClosedByTest);
        });
        // The dialog itself, not qWaitForWindowActive: that counts a dialog active while the
        // window it stands over still is, before the window system has handed it the focus
        // (a first opening that waits for its list lets this timer fall due before that).
        QTRY_VERIFY(QApplication::activeWindow() == dialog);
        answer(*dialog);
    });
    poll->start();
}

} // namespace testsupport
