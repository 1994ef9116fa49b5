#include "NativeCalls.h"

#include <QSqlField>
#include <QStringList>
#include <cmath>
#include <cstring>
#include <memory>

namespace db {

namespace {

constexpr unsigned short kDialect = 3;

bool Failed(const ISC_STATUS* status) {
    return status[0] == 1 && status[1] != 0;
}

// Named parameters become "?" in their order; quoted texts are left alone.
QString PositionalText(const QString& sql, QStringList& names) {
    QString out;
    out.reserve(sql.size());
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        if (c == ':' && i + 1 < sql.size() && (sql[i + 1].isLetter() || sql[i + 1] == '_')) {
            qsizetype end = i + 1;
            while (end < sql.size() && (sql[end].isLetterOrNumber() || sql[end] == '_'))
                ++end;
            names << sql.mid(i, end - i);
            out += '?';
            i = end - 1;
            continue;
        }
        if (c == '?')
            names << QString();
        out += c;
    }
    return out;
}

// An XSQLDA with buffers for each of its variables.
class Area {
public:
    explicit Area(int count) { resize(count); }
    ~Area() { freeBuffers(); }
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;

    XSQLDA* get() { return reinterpret_cast<XSQLDA*>(memory_.get()); }
    void resize(int count) {
        freeBuffers();
        const int n = std::max(count, 1);
        memory_ = std::make_unique<char[]>(XSQLDA_LENGTH(n));
        std::memset(memory_.get(), 0, XSQLDA_LENGTH(n));
        get()->version = SQLDA_VERSION1;
        get()->sqln = static_cast<short>(n);
    }
    void allocate() {
        XSQLDA* da = get();
        for (int i = 0; i < da->sqld; ++i) {
            XSQLVAR& var = da->sqlvar[i];
            var.sqltype = static_cast<short>(var.sqltype | 1);
            const int size = (var.sqltype & ~1) == SQL_VARYING ? var.sqllen + 2 : var.sqllen;
            buffers_.emplace_back(std::make_unique<char[]>(std::max(size, 8)));
            indicators_.emplace_back(std::make_unique<short>(0));
            var.sqldata = buffers_.back().get();
            var.sqlind = indicators_.back().get();
        }
    }

private:
    void freeBuffers() {
        buffers_.clear();
        indicators_.clear();
    }
    std::unique_ptr<char[]> memory_;
    std::vector<std::unique_ptr<char[]>> buffers_;
    std::vector<std::unique_ptr<short>> indicators_;
};

qint64 Scaled(double value, short scale) {
    return static_cast<qint64>(std::floor(0.5 + value * std::pow(10.0, -scale)));
}

// A value into a parameter, converted as the driver converts it.
bool SetParameter(XSQLVAR& var, const QVariant& value, QString& error) {
    if (value.isNull()) {
        *var.sqlind = -1;
        return true;
    }
    *var.sqlind = 0;
    switch (var.sqltype & ~1) {
    case SQL_SHORT:
        *reinterpret_cast<short*>(var.sqldata) = static_cast<short>(
            var.sqlscale < 0 ? Scaled(value.toDouble(), var.sqlscale) : value.toInt());
        return true;
    case SQL_LONG:
        *reinterpret_cast<qint32*>(var.sqldata) = static_cast<qint32>(
            var.sqlscale < 0 ? Scaled(value.toDouble(), var.sqlscale) : value.toInt());
        return true;
    case SQL_INT64:
        *reinterpret_cast<qint64*>(var.sqldata) =
            var.sqlscale < 0 ? Scaled(value.toDouble(), var.sqlscale) : value.toLongLong();
        return true;
    case SQL_FLOAT:
        *reinterpret_cast<float*>(var.sqldata) = static_cast<float>(value.toDouble());
        return true;
    case SQL_DOUBLE:
        *reinterpret_cast<double*>(var.sqldata) = value.toDouble();
        return true;
    case SQL_VARYING:
    case SQL_TEXT: {
        const QByteArray text = value.toString().toUtf8();
        if (text.size() > var.sqllen) {
            error = QStringLiteral("arithmetic exception, numeric overflow, or string truncation "
                                   "- string right truncation");
            return false;
        }
        if ((var.sqltype & ~1) == SQL_VARYING) {
            *reinterpret_cast<short*>(var.sqldata) = static_cast<short>(text.size());
            std::memcpy(var.sqldata + 2, text.constData(), text.size());
        } else {
            std::memset(var.sqldata, ' ', var.sqllen);
            std::memcpy(var.sqldata, text.constData(), text.size());
        }
        return true;
    }
    default:
        error = QStringLiteral("この型のパラメータには値を渡せません。");
        return false;
    }
}

QMetaType TypeOf(const XSQLVAR& var) {
    return DriverType(var.sqltype & ~1, var.sqlscale);
}

QVariant ValueOf(const XSQLVAR& var) {
    return DriverValue(var.sqltype & ~1, var.sqlscale, var.sqllen, var.sqldata,
                       (var.sqltype & 1) && *var.sqlind);
}

int RowsTouched(ISC_STATUS* status, isc_stmt_handle* statement) {
    const char items[] = {isc_info_sql_records};
    char buffer[64];
    if (isc_dsql_sql_info(status, statement, sizeof items, items, sizeof buffer, buffer))
        return 0;
    if (buffer[0] != isc_info_sql_records)
        return 0;
    int total = 0;
    const char* p = buffer + 3;
    const char* end = buffer + sizeof buffer;
    while (p < end && *p != isc_info_end) {
        const char item = *p++;
        const short length = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        const int count = static_cast<int>(isc_vax_integer(p, length));
        p += length;
        if (item == isc_info_req_update_count || item == isc_info_req_delete_count ||
            item == isc_info_req_insert_count)
            total += count;
    }
    return total;
}

} // namespace

QMetaType DriverType(unsigned type, int scale) {
    switch (type) {
    case SQL_VARYING:
    case SQL_TEXT:
        return QMetaType(QMetaType::QString);
    case SQL_SHORT:
    case SQL_LONG:
        return QMetaType(scale < 0 ? QMetaType::Double : QMetaType::Int);
    case SQL_INT64:
        return QMetaType(scale < 0 ? QMetaType::Double : QMetaType::LongLong);
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return QMetaType(QMetaType::Double);
    default:
        return QMetaType();
    }
}

QVariant DriverValue(unsigned type, int scale, unsigned length, const char* data, bool null) {
    if (null)
        return QVariant(DriverType(type, scale));
    const double factor = std::pow(10.0, scale);
    switch (type) {
    case SQL_VARYING:
        return QString::fromUtf8(data + 2, *reinterpret_cast<const short*>(data));
    case SQL_TEXT:
        return QString::fromUtf8(data, length);
    case SQL_SHORT: {
        const short v = *reinterpret_cast<const short*>(data);
        return scale < 0 ? QVariant(v * factor) : QVariant(int(v));
    }
    case SQL_LONG: {
        const qint32 v = *reinterpret_cast<const qint32*>(data);
        return scale < 0 ? QVariant(v * factor) : QVariant(v);
    }
    case SQL_INT64: {
        const qint64 v = *reinterpret_cast<const qint64*>(data);
        return scale < 0 ? QVariant(v * factor) : QVariant(v);
    }
    case SQL_FLOAT:
        return double(*reinterpret_cast<const float*>(data));
    case SQL_DOUBLE:
        return *reinterpret_cast<const double*>(data);
    default:
        return QVariant();
    }
}

bool IsLockWait(const ISC_STATUS* status) {
    return Failed(status) && (status[1] == isc_lock_timeout || status[1] == isc_lock_conflict ||
                              status[1] == isc_deadlock);
}

QString StatusText(const ISC_STATUS* status) {
    QStringList parts;
    char buffer[1024];
    const ISC_STATUS* cursor = status;
    while (fb_interpret(buffer, sizeof buffer, &cursor) > 0)
        parts << QString::fromUtf8(buffer);
    return parts.join('\n');
}

NativeResult RunNative(isc_db_handle* database, isc_tr_handle* transaction, const QString& sql,
                       const std::function<QVariant(const QString&)>& named,
                       const QVariantList& positional) {
    ISC_STATUS_ARRAY status{};
    isc_stmt_handle statement = 0;
    const auto drop = [&statement] {
        if (statement) {
            ISC_STATUS_ARRAY ignored{};
            isc_dsql_free_statement(ignored, &statement, DSQL_drop);
        }
    };
    const auto check = [&] {
        if (Failed(status)) {
            NativeFailure failure{StatusText(status), IsLockWait(status)};
            drop();
            throw failure;
        }
    };
    QStringList names;
    const QByteArray text = PositionalText(sql, names).toUtf8();
    Area out(20);
    Area in(std::max<int>(static_cast<int>(names.size()), 1));
    isc_dsql_allocate_statement(status, database, &statement);
    check();
    isc_dsql_prepare(status, transaction, &statement, 0, text.constData(), kDialect, out.get());
    check();
    if (out.get()->sqld > out.get()->sqln) {
        out.resize(out.get()->sqld);
        isc_dsql_describe(status, &statement, kDialect, out.get());
        check();
    }
    out.allocate();
    isc_dsql_describe_bind(status, &statement, kDialect, in.get());
    check();
    if (in.get()->sqld > in.get()->sqln) {
        in.resize(in.get()->sqld);
        isc_dsql_describe_bind(status, &statement, kDialect, in.get());
        check();
    }
    in.allocate();
    int next = 0;
    for (int i = 0; i < in.get()->sqld; ++i) {
        const QString name = i < names.size() ? names[i] : QString();
        const QVariant value = !name.isEmpty() ? named(name) : positional.value(next++);
        QString error;
        if (!SetParameter(in.get()->sqlvar[i], value, error)) {
            drop();
            throw NativeFailure{error};
        }
    }

    NativeResult result;
    const XSQLDA* columns = out.get();
    const bool select = columns->sqld > 0;
    isc_dsql_execute(status, transaction, &statement, kDialect, in.get());
    check();
    if (select) {
        for (int i = 0; i < columns->sqld; ++i) {
            const XSQLVAR& var = columns->sqlvar[i];
            result.record.append(
                QSqlField(QString::fromUtf8(var.aliasname, var.aliasname_length), TypeOf(var)));
        }
        while (true) {
            const ISC_STATUS fetched = isc_dsql_fetch(status, &statement, kDialect, out.get());
            if (fetched == 100)
                break;
            check();
            QVariantList row;
            for (int i = 0; i < columns->sqld; ++i)
                row << ValueOf(columns->sqlvar[i]);
            result.rows.push_back(std::move(row));
        }
    } else {
        result.rowsTouched = RowsTouched(status, &statement);
    }
    drop();
    return result;
}

} // namespace db
