#pragma once

#include <QStringList>
#include <QVariantMap>
#include <functional>

class TDM2;

namespace db {
class Connection;
class Statement;
} // namespace db

namespace db {
class Error;
}

namespace master {

struct MasterHost;
class KeptWrite;

// Another program writing the same rows, or holding them for too long.
bool IsConflict(const db::Error& e);

// Runs a statement of text lines with bound values; returns the number of rows it touched.
int Run(db::Statement& statement, const QStringList& lines, const QVariantMap& values = {});

// Runs the writes of one command on the shared database in one transaction. Conflicts with
// another program writing the same rows, and waiting too long for rows it holds, are reported
// in words a user understands, with the engine's own text below.
// Tables named are reserved for the transaction: writers of them exclude each other even
// where no row exists to lock.
void InSharedTransaction(db::Connection& shared, const std::function<void()>& writes,
                         const QStringList& reservedTables = {});

// Serialises writers of one category: the row lock makes a second program wait for the first
// and then fail cleanly instead of mixing its rows with the first one's.
// The lock is each command's only wait for another terminal, and that wait is bounded.
// False when MAS_BUI no longer holds the category (another terminal deleted it).
bool LockCategory(db::Statement& statement, int bui);
// Locks every category row: for commands that change the category list or the whole master.
void LockAllCategories(db::Statement& statement);

// A category command. In one shared transaction the rows of MAS_BUI are locked and read; when
// they are not the list the user was shown, nothing is written, the list is loaded again and
// the user is told why. Otherwise the local list changes (localWrites, in a local transaction
// that is never kept), the shared writes run and MAS_BUI is rewritten from the local list.
// Whatever the outcome, the category list is then loaded again from the shared master, so that
// what the user sees is what it holds.
void ChangeCategoryList(TDM2& dm, const MasterHost& host, const std::function<void()>& localWrites,
                        const std::function<void()>& sharedWrites, KeptWrite* kept = nullptr);

// The next free category number: above every number the local list or the shared master uses.
int NextCategoryNumber(TDM2& dm);

// MAS_BUI becomes the local category list, numbered 1..n in its order.
void RewriteSharedCategories(db::Statement& local, db::Statement& shared);

// An amount as the statements append it: up to 15 significant digits, period as point.
QString AmountText(double value);

} // namespace master
