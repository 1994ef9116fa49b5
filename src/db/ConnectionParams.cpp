#include "ConnectionParams.h"

namespace db {

bool ConnectionParams::has(const QString& name) const {
    const QString prefix = name + '=';
    for (const QString& line : lines_)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

QString ConnectionParams::value(const QString& name) const {
    const QString prefix = name + '=';
    for (const QString& line : lines_)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return {};
}

bool ConnectionParams::isRemote() const {
    return value("Protocol").compare("TCPIP", Qt::CaseInsensitive) == 0;
}

int ConnectionParams::port() const {
    bool ok = false;
    const int p = value("Port").toInt(&ok);
    return ok && p > 0 ? p : 3050;
}

bool ConnectionParams::createDatabase() const {
    return value("CreateDatabase").compare("true", Qt::CaseInsensitive) == 0;
}

QString ConnectionParams::attachString() const {
    if (!isRemote())
        return database();
    return QStringLiteral("%1/%2:%3").arg(server()).arg(port()).arg(database());
}

} // namespace db
