#include "Forwarder.h"

#include "TestServer.h"

#include <QRandomGenerator>
#include <csignal>

namespace testsupport {

Forwarder::Forwarder(const QString& host, int port) : host_(host) {
    const auto server = TestServer::fromEnvironment();
    if (!server)
        return;
    process_.start(HRN_FORWARDER_PATH,
                   {host, QString::number(port), server->host, QString::number(server->port)});
    if (process_.waitForReadyRead(5000))
        port_ = process_.readLine().trimmed().toInt();
}

Forwarder::~Forwarder() {
    thaw();
    process_.kill();
    process_.waitForFinished();
}

void Forwarder::freeze() {
    if (process_.processId() > 0)
        ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP);
}

void Forwarder::thaw() {
    if (process_.processId() > 0)
        ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
}

std::unique_ptr<Forwarder> Forwarder::OnServerPort() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        QRandomGenerator* random = QRandomGenerator::global();
        const QString host = QStringLiteral("127.%1.%2.%3")
                                 .arg(random->bounded(1, 255))
                                 .arg(random->bounded(1, 255))
                                 .arg(random->bounded(2, 255));
        auto forwarder = std::make_unique<Forwarder>(host, 3050);
        if (forwarder->isListening())
            return forwarder;
    }
    return nullptr;
}

} // namespace testsupport
