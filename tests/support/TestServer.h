#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace testsupport {

// The Firebird server the test run started on 127.0.0.1, if any. Tests that need it skip
// with a clear message when HRN_TEST_FB_PASSWORD is not set.
struct TestServer {
    QString host;
    int port = 3050;
    QString user;
    QString password;

    static std::optional<TestServer> fromEnvironment();
    // A folder the server's own user may read and write, for database files it opens.
    static QString makeServerFolder(const QString& parent);
    QStringList params(const QString& databasePath) const;
};

inline constexpr const char* kNoServerMessage =
    "no Firebird server for tests (HRN_TEST_FB_PASSWORD unset); scripts/test.sh starts one";

} // namespace testsupport
