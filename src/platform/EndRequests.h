#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// The system's requests to end the program (SIGTERM at log-out or shutdown, SIGINT from a
// terminal), delivered as a signal on the GUI thread.
//
// The database engine's client library puts handlers of its own on these signals when it
// starts; they shut every connection and leave the program running without them. watch()
// puts this program's handlers back in their place: call it again once the engine has started.
class EndRequests : public QObject {
    Q_OBJECT

public:
    explicit EndRequests(QObject* parent = nullptr);
    ~EndRequests() override;

    void watch();

signals:
    void requested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace platform
