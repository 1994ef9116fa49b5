#pragma once

#include "TestServer.h"
#include "TestWorkspace.h"

#include <QStringList>
#include <optional>

namespace testsupport {

// A suite database on the test server for one workspace: its tables made, the rows given
// inserted, NET.txt in the working directory naming it and the password in ISC_PASSWORD, so
// that a program started in the workspace works on it as another terminal would.
struct ServerSuite {
    TestServer server;
    QString path;

    static std::optional<ServerSuite> make(const TestWorkspace& ws, const QStringList& rows);
    QStringList params() const { return server.params(path); }
    // Statements and queries through a connection of their own, as another terminal.
    void run(const QStringList& statements) const;
    QStringList rows(const QString& sql) const;
};

// Stops the test server (fbserver.sh) and starts it again with the same password. True when
// it runs again. Needs root and HRN_SOURCE_DIR.
bool RestartTestServer(bool startOnly = false);
bool CanRestartTestServer();

} // namespace testsupport
