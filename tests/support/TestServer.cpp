#include "TestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace testsupport {

std::optional<TestServer> TestServer::fromEnvironment() {
    const auto env = QProcessEnvironment::systemEnvironment();
    if (env.value("HRN_TEST_FB_PASSWORD").isEmpty())
        return std::nullopt;
    TestServer server;
    server.host = env.value("HRN_TEST_FB_HOST", "127.0.0.1");
    server.port = env.value("HRN_TEST_FB_PORT", "3050").toInt();
    server.user = env.value("HRN_TEST_FB_USER", "SYSDBA");
    server.password = env.value("HRN_TEST_FB_PASSWORD");
    return server;
}

QString TestServer::makeServerFolder(const QString& parent) {
    const QString path = parent + "/server";
    QDir().mkpath(path);
    // The server runs as its own user: let it into the temporary tree.
    for (QString p = path; p.startsWith(QDir::tempPath()) && p != QDir::tempPath();
         p = QFileInfo(p).path()) {
        QFile::setPermissions(p, QFile::permissions(p) | QFileDevice::ExeOther |
                                     QFileDevice::ExeGroup);
    }
    QProcess::execute("chown", {"firebird:firebird", path});
    return path;
}

QStringList TestServer::params(const QString& databasePath) const {
    return {"Database=" + databasePath,
            "User_Name=" + user,
            "Password=" + password,
            "Server=" + host,
            "Protocol=TCPIP",
            "Port=" + QString::number(port),
            "DriverID=FB"};
}

} // namespace testsupport
