#include "Credentials.h"

#include "db/Error.h"
#include "platform/Files.h"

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
        // Programs started from here (the help document's viewer) must not inherit it.
        qunsetenv("ISC_PASSWORD");
        return credentials;
    }
    const QString path = PasswordFilePath();
    using Status = platform::PrivateFile::Status;
    const platform::PrivateFile file = platform::ReadPrivateFile(path);
    switch (file.status) {
    case Status::Missing:
        return credentials; // the embedded engine needs none
    case Status::NotRegular:
        throw db::Error(
            QStringLiteral("パスワードファイル %1 は通常のファイルではないため使用しません。")
                .arg(path));
    case Status::NotOwned:
        throw db::Error(QStringLiteral("パスワードファイル %1 はこのユーザーの所有ではないため"
                                       "使用しません。自分の所有するファイルにしてください。")
                            .arg(path));
    case Status::OpenToOthers:
        throw db::Error(
            QStringLiteral("パスワードファイル %1 は所有者以外にも読み書きなどの権限があるため"
                           "使用しません。所有者だけが読み書きできるようにしてください"
                           "（chmod 600）。")
                .arg(path));
    case Status::Unreadable:
        throw db::Error(
            QStringLiteral("パスワードファイル %1 を読めません: %2").arg(path, file.error));
    case Status::Read:
        break;
    }
    // The first line is the password, whether a line break (LF, CR LF or CR) ends it or not.
    QByteArray firstLine = file.contents;
    const qsizetype end = firstLine.indexOf('\n');
    if (end >= 0)
        firstLine.truncate(end);
    const qsizetype cr = firstLine.indexOf('\r');
    if (cr >= 0)
        firstLine.truncate(cr);
    credentials.password = QString::fromUtf8(firstLine);
    return credentials;
}

} // namespace data
