#include "Credentials.h"

#include "db/Error.h"
#include "platform/Files.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace data {

QString PasswordFilePath() {
    const QString configured = qEnvironmentVariable("HOLTRANE_PASSWORD_FILE");
    if (!configured.isEmpty())
        return configured;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/holtrane/db-password";
}

Credentials LoadCredentials() {
    Credentials credentials;
    credentials.user = qEnvironmentVariable("ISC_USER");
    if (credentials.user.isEmpty())
        credentials.user = QStringLiteral("sysdba");

    if (qEnvironmentVariableIsSet("ISC_PASSWORD")) {
        credentials.password = qEnvironmentVariable("ISC_PASSWORD");
        return credentials;
    }
    const QString path = PasswordFilePath();
    if (!QFile::exists(path))
        return credentials; // the embedded engine needs none
    if (platform::IsReadableByOthers(path))
        throw db::Error(
            QStringLiteral("パスワードファイル %1 は所有者以外も読めるため使用しません。"
                           "所有者だけが読めるようにしてください（chmod 600）。")
                .arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw db::Error(
            QStringLiteral("パスワードファイル %1 を読めません: %2").arg(path, file.errorString()));
    // The first line is the password; a trailing line break is not part of it.
    credentials.password =
        QString::fromUtf8(file.readLine()).remove(QChar('\r')).remove(QChar('\n'));
    return credentials;
}

} // namespace data
