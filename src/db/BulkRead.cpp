#include "BulkRead.h"

#include "Error.h"
#include "NativeCalls.h"

#include <cstring>
#include <firebird/Interface.h>

namespace db {

namespace {

using namespace Firebird;

constexpr unsigned kDialect = 3;

QString FailureText(IUtil* util, const IStatus* status) {
    char text[2048];
    util->formatStatus(text, sizeof text, const_cast<IStatus*>(status));
    return QString::fromUtf8(text).trimmed();
}

// Releases what the read made, the newest first, whatever way it ends.
struct Handles {
    IAttachment* attachment = nullptr;
    ITransaction* transaction = nullptr;
    IStatement* statement = nullptr;
    IMessageMetadata* metadata = nullptr;
    IResultSet* cursor = nullptr;
    IXpbBuilder* parameters = nullptr;
    IProvider* provider = nullptr;

    ~Handles() {
        if (parameters)
            parameters->dispose();
        if (cursor)
            cursor->release();
        if (metadata)
            metadata->release();
        if (statement)
            statement->release();
        // A read-only transaction left open ends with its attachment.
        if (transaction)
            transaction->release();
        if (attachment)
            attachment->release();
        if (provider)
            provider->release();
    }
};

} // namespace

bool BulkRead::Row::isNull(int column) const {
    return *reinterpret_cast<const short*>(message + columns[column].nullOffset) != 0;
}

qint64 BulkRead::Row::integer(int column) const {
    const unsigned char* data = message + columns[column].offset;
    switch (columns[column].type) {
    case SQL_SHORT:
        return *reinterpret_cast<const short*>(data);
    case SQL_LONG:
        return *reinterpret_cast<const qint32*>(data);
    case SQL_INT64:
        return *reinterpret_cast<const qint64*>(data);
    default:
        throw Error(QStringLiteral("整数の列ではありません。"));
    }
}

double BulkRead::Row::real(int column) const {
    if (columns[column].type != SQL_DOUBLE)
        throw Error(QStringLiteral("倍精度の列ではありません。"));
    double value = 0;
    std::memcpy(&value, message + columns[column].offset, sizeof value);
    return value;
}

QByteArrayView BulkRead::Row::bytes(int column) const {
    const Column& c = columns[column];
    const char* data = reinterpret_cast<const char*>(message + c.offset);
    switch (c.type) {
    case SQL_VARYING:
        return {data + 2, *reinterpret_cast<const short*>(data)};
    case SQL_TEXT:
        return {data, static_cast<qsizetype>(c.length)};
    default:
        throw Error(QStringLiteral("文字の列ではありません。"));
    }
}

QVariant BulkRead::Row::value(int column) const {
    const Column& c = columns[column];
    return DriverValue(c.type, c.scale, c.length, reinterpret_cast<const char*>(message + c.offset),
                       isNull(column));
}

void BulkRead::Run(const ConnectionParams& params, const QString& sql,
                   const std::function<bool(const Row&)>& row) {
    IMaster* master = fb_get_master_interface();
    IUtil* util = master->getUtilInterface();
    IStatus* rawStatus = master->getStatus();
    ThrowStatusWrapper status(rawStatus);
    Handles h;
    try {
        h.parameters = util->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        h.parameters->insertString(&status, isc_dpb_user_name,
                                   params.value("User_Name").toUtf8().constData());
        const QByteArray password = params.value("Password").toUtf8();
        if (!password.isEmpty())
            h.parameters->insertString(&status, isc_dpb_password, password.constData());
        h.parameters->insertString(&status, isc_dpb_lc_ctype, "UTF8");
        h.provider = master->getDispatcher();
        const QByteArray path = params.attachString().toUtf8();
        h.attachment = h.provider->attachDatabase(&status, path.constData(),
                                                  h.parameters->getBufferLength(&status),
                                                  h.parameters->getBuffer(&status));
        h.parameters->dispose();
        h.parameters = nullptr;

        const unsigned char snapshot[] = {isc_tpb_version3, isc_tpb_concurrency, isc_tpb_read};
        h.transaction = h.attachment->startTransaction(&status, sizeof snapshot, snapshot);
        const QByteArray text = sql.toUtf8();
        h.statement = h.attachment->prepare(&status, h.transaction, 0, text.constData(), kDialect,
                                            IStatement::PREPARE_PREFETCH_METADATA);
        h.metadata = h.statement->getOutputMetadata(&status);
        Row current;
        const unsigned count = h.metadata->getCount(&status);
        for (unsigned i = 0; i < count; ++i)
            current.columns.push_back(
                {h.metadata->getType(&status, i) & ~1u, h.metadata->getScale(&status, i),
                 h.metadata->getLength(&status, i), h.metadata->getOffset(&status, i),
                 h.metadata->getNullOffset(&status, i)});
        std::vector<unsigned char> message(h.metadata->getMessageLength(&status));
        current.message = message.data();
        h.cursor = h.statement->openCursor(&status, h.transaction, nullptr, nullptr, h.metadata, 0);
        while (h.cursor->fetchNext(&status, message.data()) == IStatus::RESULT_OK)
            if (!row(current))
                break;
        h.cursor->close(&status);
        h.cursor = nullptr;
        h.statement->free(&status);
        h.statement = nullptr;
        h.transaction->commit(&status);
        h.transaction = nullptr;
        h.attachment->detach(&status);
        h.attachment = nullptr;
    } catch (const FbException& e) {
        const QString text = FailureText(util, e.getStatus());
        rawStatus->dispose();
        throw Error(text);
    } catch (...) {
        rawStatus->dispose();
        throw;
    }
    rawStatus->dispose();
}

} // namespace db
