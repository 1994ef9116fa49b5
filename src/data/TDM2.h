#pragma once

#include "Credentials.h"
#include "db/Connection.h"
#include "db/Statement.h"

#include <QString>

// The data module: both connections and the statement objects every command uses.
class TDM2 {
  public:
    TDM2();
    TDM2(const TDM2&) = delete;
    TDM2& operator=(const TDM2&) = delete;

    // Fills both parameter lists from NET.inf or NET.txt in workDir, or from the defaults
    // beside it in parentFolder. Connects nothing.
    void DataModuleCreate(const QString& workDir, const QString& parentFolder);

    // Opens the local database (creating its file when missing), then the shared one.
    void OpenDatabases(const QString& parentFolder);

    // The local work database's file, beside the working directory.
    static QString LocalDatabasePath(const QString& parentFolder);

    db::Connection FDConnection1{"shared"};
    db::Connection FDConnection_L{"local"};
    db::Statement FDQ_KORVANTE{FDConnection1};
    db::Statement FDQ_KORVANTE2{FDConnection1};
    db::Statement FDQ_UP{FDConnection_L};
    db::Statement FDQ_UP2{FDConnection_L};

    QString SuiteFolder;

  private:
    QStringList localList(const QString& parentFolder, const QString& create) const;
    data::Credentials credentials_;
};
