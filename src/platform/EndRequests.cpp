#include "EndRequests.h"

#include <QSocketNotifier>

#ifndef Q_OS_WIN
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace platform {

#ifndef Q_OS_WIN

namespace {

// The handler may only write to a descriptor; the GUI thread reads the other end.
int requestPipe[2] = {-1, -1};

extern "C" void OnEndSignal(int) {
    const char byte = 1;
    const ssize_t written = ::write(requestPipe[1], &byte, 1);
    (void)written;
}

} // namespace

EndRequests::EndRequests(QObject* parent) : QObject(parent) {
    if (requestPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, requestPipe) != 0)
        return;
    ::fcntl(requestPipe[1], F_SETFL, ::fcntl(requestPipe[1], F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(requestPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        const ssize_t read = ::read(requestPipe[0], &byte, 1);
        (void)read;
        emit requested();
    });
    watch();
}

EndRequests::~EndRequests() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGTERM, &standard, nullptr);
    ::sigaction(SIGINT, &standard, nullptr);
}

void EndRequests::watch() {
    if (!notifier_)
        return;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

#else

// Windows ends a GUI program through its session messages, which Qt turns into a quit.
EndRequests::EndRequests(QObject* parent) : QObject(parent) {}
EndRequests::~EndRequests() = default;
void EndRequests::watch() {}

#endif

} // namespace platform
