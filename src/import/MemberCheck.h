#pragma once

#include "db/Statement.h"

#include <QVariantList>

namespace db {
class Connection;
}

namespace members {

// How the shared master now holds a member as a list showed it.
enum class Standing {
    Current,  // a row with every value shown and no end date
    EndDated, // such rows only with an end date
    Gone,     // no row with every value shown: deleted, or changed since the list was read
};

// Looks members up in the shared master by every value a list shows of them, so that a member
// picked from a list read before another terminal changed the master is not taken as it was.
class MasterCheck {
public:
    explicit MasterCheck(db::Connection& shared);
    // `values` in the order of members::Field. Throws db::Error when the select fails.
    Standing standing(const QVariantList& values);

private:
    db::Statement select_;
};

} // namespace members
