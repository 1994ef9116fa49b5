#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// The system's requests to end the program (SIGTERM at log-out or shutdown, SIGINT from a
// terminal), delivered as a signal on the GUI thread.
//
// The database engine's client library puts handlers of its own on these signals; they shut
// every connection and leave the program running without them, or hanging as it closes them.
// So the signals are kept from every thread and taken by one thread of ours alone: call
// ReserveSignals() first thing in main, before any thread exists, and create one EndRequests
// once the application object is there.
class EndRequests : public QObject {
    Q_OBJECT

public:
    static void ReserveSignals();

    explicit EndRequests(QObject* parent = nullptr);
    ~EndRequests() override;

signals:
    void requested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace platform
