#pragma once

#include "db/Connection.h"
#include "db/ConnectionParams.h"

#include <QString>

// Sample suite databases for trying the program and for benchmarks: the shared master
// tables with believable, deterministic content.
namespace sampledb {

enum class SampleSize { Demo, Large };

struct SampleCounts {
    int categories = 0;
    int summaries = 0;
    int details = 0;
    int members = 0;
    int units = 0;
};

// Creates the suite's tables and their indexes in an empty database.
void CreateSuiteTables(db::Connection& connection);

// Fills the tables made by CreateSuiteTables. The same size always gives the same content.
// With jisOnly every text can be stored in a SJIS_0208 database; without it a few members
// carry characters only a Unicode database holds.
SampleCounts FillSample(db::Connection& connection, SampleSize size, bool jisOnly);

// Creates the database file, its tables and their content. Refuses a local file that exists.
// A character set other than UTF8 gets the content restricted to JIS X 0208.
SampleCounts CreateSampleDatabase(const db::ConnectionParams& params, SampleSize size,
                                  const QString& characterSet = QStringLiteral("UTF8"));

} // namespace sampledb
