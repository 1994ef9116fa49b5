#pragma once

#include <QProcess>
#include <QString>

namespace testsupport {

// A forwarder process (hrn_forwarder) between the program and the test server. freeze()
// stops the process and every link through it without closing one, as a frozen router or a
// suspended server does; thaw() lets them go on.
class Forwarder {
public:
    // Listens on host:port (port 0: any free one) and forwards to the test server.
    explicit Forwarder(const QString& host = QStringLiteral("127.0.0.1"), int port = 0);
    ~Forwarder();
    Forwarder(const Forwarder&) = delete;
    Forwarder& operator=(const Forwarder&) = delete;

    bool isListening() const { return port_ > 0; }
    QString host() const { return host_; }
    int port() const { return port_; }
    void freeze();
    void thaw();

    // A forwarder on port 3050 of a loopback address of its own (127.x.y.z), where the
    // program's settings file can name it as a server.
    static std::unique_ptr<Forwarder> OnServerPort();

private:
    QProcess process_;
    QString host_;
    int port_ = 0;
};

} // namespace testsupport
