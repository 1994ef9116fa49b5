#pragma once

// The client library's calls behind NativeResult; only db/ includes this.
#include "NativeStatement.h"

#include <functional>
#include <ibase.h>

namespace db {

// Runs a statement with named (":CNT") or "?" parameters in `transaction`, values converted
// as the driver converts them. Throws NativeFailure.
NativeResult RunNative(isc_db_handle* database, isc_tr_handle* transaction, const QString& sql,
                       const std::function<QVariant(const QString&)>& named,
                       const QVariantList& positional);

// A value of the client library's type (SQL_SHORT, ...; the null flag bit cleared) as the
// driver gives it: text as UTF-8, scaled integers as doubles, a null typed.
QMetaType DriverType(unsigned type, int scale);
QVariant DriverValue(unsigned type, int scale, unsigned length, const char* data, bool null);

// The text of a client library status vector.
QString StatusText(const ISC_STATUS* status);

// Whether a status ends a wait for a lock another attachment holds.
bool IsLockWait(const ISC_STATUS* status);

} // namespace db
