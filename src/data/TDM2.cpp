#include "TDM2.h"

#include "SettingsFile.h"
#include "db/Error.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString Line(const QStringList& lines, int number, const QString& file, const QString& meaning) {
    if (lines.size() < number)
        throw db::Error(
            QStringLiteral("%1 に %2 行目（%3）がありません。").arg(file).arg(number).arg(meaning));
    return lines[number - 1];
}

} // namespace

using namespace data;

TDM2::TDM2() {
    setUpWorkDatasets();
    // Another terminal's open transaction must not freeze a command for longer than this.
    FDConnection1.setLockWaitLimit(10000);
    // As designed: the local database beside the working directory, found relative to it.
    FDConnection_L.setParams({"Database=" + QDir::toNativeSeparators("../LOCAL/MAS_MNT2.FDB"),
                              "User_Name=", "Password=", "Port=0", "DriverID=FB"});
}

QString TDM2::LocalDatabasePath(const QString& parentFolder) {
    return QDir::toNativeSeparators(parentFolder + "/LOCAL/MAS_MNT2.FDB");
}

QStringList TDM2::localList(const QString& parentFolder, const QString& create) const {
    QStringList list;
    if (!create.isEmpty())
        list << "CreateDatabase=" + create;
    list << "Database=" + LocalDatabasePath(parentFolder) << "User_Name=" + credentials_.user
         << "Password=" + credentials_.password << "Protocol=Local"
         << "Port=0"
         << "DriverID=FB";
    return list;
}

void TDM2::DataModuleCreate(const QString& workDir, const QString& parentFolder) {
    credentials_ = LoadCredentials();
    const QString user = "User_Name=" + credentials_.user;
    const QString password = "Password=" + credentials_.password;
    FDConnection_L.setParams({"Database=" + QDir::toNativeSeparators("../LOCAL/MAS_MNT2.FDB"), user,
                              password, "Port=0", "DriverID=FB"});

    const QString netInf = QDir(workDir).filePath("NET.inf");
    const QString netTxt = QDir(workDir).filePath("NET.txt");
    if (QFileInfo::exists(netInf)) {
        const QStringList lines = ReadSettingsLines(netInf);
        const QString server = Line(lines, 1, "NET.inf", "サーバー名");
        const QString database = Line(lines, 2, "NET.inf", "データベースのパス");
        FDConnection1.setParams({"Database=" + database, user, password, "Server=" + server,
                                 "Protocol=TCPIP", "Port=3050", "DriverID=FB"});
        return;
    }
    if (QFileInfo::exists(netTxt)) {
        const QStringList lines = ReadSettingsLines(netTxt);
        const QString a = Line(lines, 1, "NET.txt", "データベースのパス");
        const QString b = lines.size() >= 2 ? lines[1] : QString();
        if (a.contains(":/")) {
            const QStringList items = SplitCommaText(QString(a).replace(":/", ","));
            if (items.size() < 2)
                throw db::Error(
                    QStringLiteral("NET.txt の 1 行目からサーバー名とパスを読み取れません。"));
            FDConnection1.setParams({"Database=/" + items[1], user, password, "Server=" + items[0],
                                     "Protocol=TCPIP", "Port=3050", "DriverID=FB"});
        } else if (b.isEmpty()) {
            FDConnection1.setParams(
                {"Database=" + a, user, password, "Server=", "Protocol=LOCAL", "DriverID=FB"});
        } else {
            FDConnection1.setParams({"Database=" + a, user, password, "Server=" + b,
                                     "Protocol=TCPIP", "Port=3050", "DriverID=FB"});
        }
        if (lines.size() >= 3)
            SuiteFolder = RewriteSuiteFolder(lines[2]);
        return;
    }
    FDConnection1.setParams({"Database=" + QDir::toNativeSeparators(parentFolder + "/KORVANTE.FDB"),
                             user, password, "Protocol=Local", "Port=0", "DriverID=FB"});
    FDConnection_L.setParams(localList(parentFolder, QString()));
}

void TDM2::OpenDatabases(const QString& parentFolder) {
    const QString localPath = LocalDatabasePath(parentFolder);
    if (!QFileInfo::exists(localPath)) {
        const QString folder = QFileInfo(localPath).path();
        if (!QFileInfo(folder).isDir())
            throw db::Error(QStringLiteral("作業用フォルダ %1 がなく、作成もできませんでした。")
                                .arg(QDir::toNativeSeparators(folder)));
        FDConnection_L.setParams(localList(parentFolder, "true"));
    }
    FDConnection_L.open();
    FDConnection1.close();
    // From here on a reconnect can never create the file.
    FDConnection_L.setParams(localList(parentFolder, "false"));
    FDConnection1.open();
}
