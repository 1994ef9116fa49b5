#pragma once

#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

class TDM2;

namespace db {
class Dataset;
}

namespace data {

// A local list and its scratch copy, with the columns that follow CNT in its inserts.
struct ListTables {
    const char* table;
    const char* scratch;
    QStringList columns;
};

extern const ListTables kSummaryList; // MAS_02 / MAS_02W
extern const ListTables kDetailList;  // MAS_03 / MAS_03W

// The insert of one row of a list into a table: CNT and the list's columns as parameters.
QStringList InsertLines(const ListTables& list, const QString& into);

// The steps of a list rewrite; RewriteList runs them and then copies the scratch table back
// into the work table numbered 1..n, all in one local transaction, so a failing statement
// leaves the work table as it was.
class ListRewrite {
public:
    ListRewrite(TDM2& dm, const ListTables& list) : dm_(dm), list_(list) {}

    // The scratch table becomes a copy of the work table, in CNT order.
    void copyWorkTableToScratch();
    // Empties the scratch table and fills it with rows (values in the list's column order).
    void fillScratch(const std::vector<std::vector<QVariant>>& rows);
    // A blank row after all others; a summary row gets its summary number.
    void appendBlankRow(int bangou = 0);
    // A blank row at position p; the rows from p on move down by one.
    void insertBlankRow(int p, int bangou = 0);
    void deleteScratchRow(int cnt);
    // The highest summary number of MAS_02, 0 when there is none.
    int highestSummaryNumber();
    void copyBack();

private:
    void run(const QString& sql);

    TDM2& dm_;
    const ListTables& list_;
};

void RewriteList(TDM2& dm, const ListTables& list, const std::function<void(ListRewrite&)>& steps);

// Runs a change of a list's table with its dataset closed, then opens the dataset again on a
// record number (0: the last row). The change runs its statements in its own local transaction;
// when it fails the table is as it was, and the dataset shows it again, on its former row,
// before the error goes on.
void ChangeAndReopen(db::Dataset& dataset, const std::function<void()>& change, int recNo);

// RewriteList through ChangeAndReopen.
void RewriteAndReopen(TDM2& dm, db::Dataset& dataset, const ListTables& list,
                      const std::function<void(ListRewrite&)>& steps, int recNo);

// The rows of a dataset in its order, as values of the list's columns (cached edits included).
std::vector<std::vector<QVariant>> DatasetRows(db::Dataset& dataset, const ListTables& list);

} // namespace data
