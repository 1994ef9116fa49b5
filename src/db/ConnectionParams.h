#pragma once

#include <QString>
#include <QStringList>

namespace db {

// A connection's configuration as a list of "Name=Value" lines. Names are matched
// without regard to case; the first line with a name wins.
class ConnectionParams {
public:
    ConnectionParams() = default;
    explicit ConnectionParams(QStringList lines) : lines_(std::move(lines)) {}

    const QStringList& lines() const { return lines_; }
    bool has(const QString& name) const;
    QString value(const QString& name) const;

    QString database() const { return value("Database"); }
    QString server() const { return value("Server"); }
    // TCP/IP when the protocol says so; "Local", "LOCAL" or nothing mean the embedded engine.
    bool isRemote() const;
    int port() const;
    bool createDatabase() const;
    // What the client library attaches to: the file, or server/port:file.
    QString attachString() const;

    bool operator==(const ConnectionParams&) const = default;

private:
    QStringList lines_;
};

} // namespace db
