#pragma once

#include "Credentials.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Statement.h"

#include <QList>
#include <QPair>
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

    // The shared connection runs its calls on a thread of its own: a link that stalls holds up
    // that thread, never the window.
    db::Connection FDConnection1{"shared", db::Connection::Threading::OwnThread};
    db::Connection FDConnection_L{"local"};
    // A second attachment to the local database for the kept last write (F11), which commits
    // apart from the local transactions of the commands.
    db::Connection FDConnection_K{"kept"};
    db::Statement FDQ_KORVANTE{FDConnection1};
    db::Statement FDQ_KORVANTE2{FDConnection1};
    db::Statement FDQ_UP{FDConnection_L};
    db::Statement FDQ_UP2{FDConnection_L};

    // Work datasets over the local tables: categories, summaries, details, revision list.
    db::Dataset FDQ_1{FDConnection_L, "FDQ_1"};
    db::Dataset FDQ_2{FDConnection_L, "FDQ_2"};
    db::Dataset FDQ_3{FDConnection_L, "FDQ_3"};
    db::Dataset FDQ_0{FDConnection_L, "FDQ_0"};

    // The category list (BUI, NAME_01 in order) as the last load took it from the shared
    // master: what the user was shown, which the category commands check the shared list against.
    QList<QPair<int, QString>> CategoriesAsLoaded;

    QString SuiteFolder;
    // Record number of the row being deleted, between its before- and after-delete events.
    int DeletedRecNo = 0;

    // Row order of the summary and detail lists: CNT = 1..n, kept by rewriting the table.
    void FDQ_2NewRecord(db::Dataset& dataset);
    void FDQ_2BeforeDelete(db::Dataset& dataset);
    void FDQ_2AfterDelete(db::Dataset& dataset);
    void FDQ_3NewRecord(db::Dataset& dataset);
    void FDQ_3BeforeDelete(db::Dataset& dataset);
    void FDQ_3AfterDelete(db::Dataset& dataset);

    static void FDQ_1CalcFields(db::Dataset& dataset);
    static void FDQ_2CalcFields(db::Dataset& dataset);
    static void FDQ_3CalcFields(db::Dataset& dataset);
    static void FDQ_0CalcFields(db::Dataset& dataset);

private:
    void setUpWorkDatasets();
    QStringList localList(const QString& parentFolder, const QString& create) const;
    data::Credentials credentials_;
};
