#include "ServerSuite.h"

#include "ProgramRun.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "sampledb/SampleDb.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <unistd.h>

namespace testsupport {

std::optional<ServerSuite> ServerSuite::make(const TestWorkspace& ws, const QStringList& rows) {
    auto server = TestServer::fromEnvironment();
    if (!server)
        return std::nullopt;
    ServerSuite suite{*server, TestServer::makeServerFolder(ws.root()) + "/KORVANTE.FDB"};
    db::CreateDatabase(db::ConnectionParams(suite.params()));
    {
        db::Connection conn("make");
        conn.setParams(suite.params());
        sampledb::CreateSuiteTables(conn);
    }
    suite.run(rows);
    ws.writeWorkFile("NET.txt", ("127.0.0.1:" + suite.path + "\n").toUtf8());
    qputenv("ISC_PASSWORD", server->password.toUtf8());
    return suite;
}

void ServerSuite::run(const QStringList& statements) const {
    db::Connection conn("terminal");
    conn.setParams(params());
    db::Statement st(conn);
    for (const QString& sql : statements) {
        st.clear();
        st.add(sql);
        st.execute();
    }
}

QStringList ServerSuite::rows(const QString& sql) const {
    return QueryRowsOn(params(), sql);
}

bool CanRestartTestServer() {
    const auto env = QProcessEnvironment::systemEnvironment();
    return TestServer::fromEnvironment() && ::geteuid() == 0 &&
           QFile::exists(env.value("HRN_SOURCE_DIR") + "/scripts/fbserver.sh") &&
           (!env.value("HRN_TEST_FB_PID").isEmpty() ||
            QFile::exists(env.value("HRN_TEST_FB_PIDFILE", "/tmp/hrn-firebird.pid")));
}

bool RestartTestServer(bool startOnly) {
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start("bash", {"-c", QString(". \"$HRN_SOURCE_DIR/scripts/fbserver.sh\" && %1")
                                    .arg(startOnly ? "fbserver_launch"
                                                   : "fbserver_halt && fbserver_launch")});
    return script.waitForFinished(60000) && script.exitStatus() == QProcess::NormalExit &&
           script.exitCode() == 0;
}

} // namespace testsupport
