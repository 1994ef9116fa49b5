#pragma once

#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <vector>

namespace db {

// The result of a statement run through the client library itself, in a transaction the
// driver did not start (one that reserves tables): the rows of a select whole, or the number
// of rows a statement touched. Values come out as the driver gives them, so that callers see
// no difference.
struct NativeResult {
    QSqlRecord record;
    std::vector<QVariantList> rows;
    int rowsTouched = 0;
};

// A failed call: the engine's text, and whether it ended a wait for a lock.
struct NativeFailure {
    QString text;
    bool lockWaitEnded = false;
};

} // namespace db
