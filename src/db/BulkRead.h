#pragma once

#include "ConnectionParams.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

namespace db {

// One select read on an attachment of its own, in a read-only snapshot transaction, through
// the client library's message interface: each row is looked at where it was fetched, with no
// value made for each of its fields. For long reads on a thread other than the window's, where
// making those values costs as much as the engine's own work. Errors come as Error with the
// engine's text.
class BulkRead {
public:
    class Row {
    public:
        bool isNull(int column) const;
        // SMALLINT, INTEGER and BIGINT without a scale.
        qint64 integer(int column) const;
        double real(int column) const;
        // CHAR and VARCHAR as stored: UTF-8 text, or the bytes of an octets column.
        QByteArrayView bytes(int column) const;
        // As the driver gives it (see DriverValue).
        QVariant value(int column) const;

    private:
        friend class BulkRead;
        struct Column {
            unsigned type;
            int scale;
            unsigned length;
            unsigned offset;
            unsigned nullOffset;
        };
        const unsigned char* message = nullptr;
        std::vector<Column> columns;
    };

    // Attaches, runs `sql` and hands each row to `row`, which returns false to stop there.
    static void Run(const ConnectionParams& params, const QString& sql,
                    const std::function<bool(const Row&)>& row);
};

} // namespace db
