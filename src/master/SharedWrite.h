#pragma once

#include <QStringList>
#include <QVariantMap>
#include <functional>

class TDM2;

namespace db {
class Connection;
class Statement;
} // namespace db

namespace master {

struct MasterHost;

// Runs a statement of text lines with bound values.
void Run(db::Statement& statement, const QStringList& lines, const QVariantMap& values = {});

// Runs the writes of one command on the shared database in one transaction. Conflicts with
// another program writing the same rows are reported in words a user understands, with the
// engine's own text below.
void InSharedTransaction(db::Connection& shared, const std::function<void()>& writes);

// Serialises writers of one category: the row lock makes a second program wait for the first
// and then fail cleanly instead of mixing its rows with the first one's.
void LockCategory(db::Statement& statement, int bui);

// A category command: the local category list changes (localWrites), then the shared writes
// and MAS_BUI rewritten from the local list run in one shared transaction, and the local change
// commits only after it; the category list is loaded again. On failure both are rolled back and
// the list is shown as it was.
void ChangeCategoryList(TDM2& dm, const MasterHost& host, const std::function<void()>& localWrites,
                        const std::function<void()>& sharedWrites);

// MAS_BUI becomes the local category list, numbered 1..n in its order.
void RewriteSharedCategories(db::Statement& local, db::Statement& shared);

// An amount as the statements append it: up to 15 significant digits, period as point.
QString AmountText(double value);

} // namespace master
