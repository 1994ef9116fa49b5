#pragma once

#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace db {
class Connection;
class Statement;
} // namespace db

namespace master {

// Runs a statement of text lines with bound values.
void Run(db::Statement& statement, const QStringList& lines, const QVariantMap& values = {});

// Runs the writes of one command on the shared database in one transaction. Conflicts with
// another program writing the same rows are reported in words a user understands, with the
// engine's own text below.
void InSharedTransaction(db::Connection& shared, const std::function<void()>& writes);

// Serialises writers of one category: the row lock makes a second program wait for the first
// and then fail cleanly instead of mixing its rows with the first one's.
void LockCategory(db::Statement& statement, int bui);

// MAS_BUI becomes the local category list, numbered 1..n in its order.
void RewriteSharedCategories(db::Statement& local, db::Statement& shared);

// An amount as the statements append it: up to 15 significant digits, period as point.
QString AmountText(double value);

} // namespace master
