#include "EndRequests.h"

#include <QSocketNotifier>

#ifndef Q_OS_WIN
#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#endif

namespace platform {

#ifndef Q_OS_WIN

namespace {

sigset_t EndSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

} // namespace

void EndRequests::ReserveSignals() {
    // Threads inherit the mask: no thread started after this, the engine's included, gets them.
    const sigset_t set = EndSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

EndRequests::EndRequests(QObject* parent) : QObject(parent) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return;
    const int readEnd = ends[0];
    const int writeEnd = ends[1];
    notifier_ = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [readEnd, this] {
        char byte = 0;
        if (::read(readEnd, &byte, 1) == 1)
            emit requested();
    });
    // Waits for the signals for as long as the process lives.
    std::thread([writeEnd] {
        const sigset_t set = EndSignals();
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0)
                continue;
            const char byte = 1;
            if (::write(writeEnd, &byte, 1) < 0)
                return;
        }
    }).detach();
}

EndRequests::~EndRequests() = default;

#else

// Windows ends a GUI program through its session messages, which Qt turns into a quit.
void EndRequests::ReserveSignals() {}
EndRequests::EndRequests(QObject* parent) : QObject(parent) {}
EndRequests::~EndRequests() = default;

#endif

} // namespace platform
