#include "KeyedBatchUpdate.h"

#include "Error.h"
#include "Field.h"
#include "Statement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

namespace db {

namespace {

// Every field starts with a flag: N for null, else the sign. Integers follow as digits, a
// double as the digits of an odd mantissa and a signed binary exponent.
constexpr int kRowKeyBytes = 8;
constexpr int kCountWidth = 7;
constexpr int kMantissaDigits = 16;
constexpr int kExponentWidth = 5;
// A slice is read into a PSQL varchar, which holds at most 32,765 bytes.
constexpr int kMaxSliceBytes = 32000;

// Found in the engine's text when the PSQL refused a statement whose records do not add up,
// or one whose keys did not all find their rows.
const QString kMismatch = QStringLiteral("KEYED BATCH RECORDS DO NOT ADD UP");
const QString kGone = QStringLiteral("KEYED BATCH ROWS GONE");
const QString kGoneText =
    QStringLiteral("書き込む行の一部が、他の端末で変更または削除されていました。");

int Width(KeyedBatchUpdate::Type type) {
    switch (type) {
    case KeyedBatchUpdate::Type::RowKey:
        return kRowKeyBytes;
    case KeyedBatchUpdate::Type::SmallInt:
        return 6;
    case KeyedBatchUpdate::Type::Integer:
        return 11;
    case KeyedBatchUpdate::Type::Double:
        return 1 + kMantissaDigits + kExponentWidth;
    }
    return 0;
}

QString SqlType(KeyedBatchUpdate::Type type) {
    switch (type) {
    case KeyedBatchUpdate::Type::RowKey:
        return QStringLiteral("char(8) character set octets");
    case KeyedBatchUpdate::Type::SmallInt:
        return QStringLiteral("smallint");
    case KeyedBatchUpdate::Type::Integer:
        return QStringLiteral("integer");
    case KeyedBatchUpdate::Type::Double:
        return QStringLiteral("double precision");
    }
    return {};
}

[[noreturn]] void Refuse(const QString& column, const QVariant& value) {
    throw Error(QStringLiteral("列 %1 に書き込めない値です: %2").arg(column, value.toString()));
}

QByteArray NullField(int width) {
    return 'N' + QByteArray(width - 1, '0');
}

QByteArray IntegerField(const QString& column, const QVariant& value, qint64 low, qint64 high,
                        int width) {
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (!ok || n < low || n > high)
        Refuse(column, value);
    char text[24];
    std::snprintf(text, sizeof text, "%+0*lld", width, static_cast<long long>(n));
    return text;
}

// An odd integer times a power of two: integer to double and scaling by a power of two are
// exact in the engine, unlike decimal text, whose conversion may round differently.
QByteArray DoubleField(const QString& column, const QVariant& value) {
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        Refuse(column, value);
    qint64 mantissa = 0;
    int exponent = 0;
    if (d != 0) {
        int binary = 0;
        mantissa = static_cast<qint64>(std::ldexp(std::fabs(std::frexp(d, &binary)), 53));
        exponent = binary - 53;
        while (mantissa % 2 == 0) {
            mantissa /= 2;
            ++exponent;
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%c%0*lld%+0*d", std::signbit(d) ? '-' : '+', kMantissaDigits,
                  static_cast<long long>(mantissa), kExponentWidth, exponent);
    return text;
}

QByteArray Encode(const KeyedBatchUpdate::Column& column, const QVariant& value) {
    const int width = Width(column.type);
    if (column.type == KeyedBatchUpdate::Type::RowKey) {
        const QByteArray key = value.toByteArray();
        if (key.size() != kRowKeyBytes)
            Refuse(column.name, value);
        return key;
    }
    if (value.isNull())
        return NullField(width);
    switch (column.type) {
    case KeyedBatchUpdate::Type::SmallInt:
        return IntegerField(column.name, value, std::numeric_limits<qint16>::min(),
                            std::numeric_limits<qint16>::max(), width);
    case KeyedBatchUpdate::Type::Integer:
        return IntegerField(column.name, value, std::numeric_limits<qint32>::min(),
                            std::numeric_limits<qint32>::max(), width);
    default:
        return DoubleField(column.name, value);
    }
}

QString Number(int n) {
    return QString::number(n);
}

// The PSQL expression that decodes the field of `column` at byte `at` (from 0) of the record
// that starts at the position `start` (empty: the first byte) of `text`.
QString Decoded(const KeyedBatchUpdate::Column& column, const QString& text, const QString& start,
                int at) {
    const auto part = [&](int from, int width) {
        const QString position =
            start.isEmpty() ? Number(at + from + 1) : start + " + " + Number(at + from);
        return "substring(:" + text + " from " + position + " for " + Number(width) + ")";
    };
    const int width = Width(column.type);
    switch (column.type) {
    case KeyedBatchUpdate::Type::RowKey:
        return part(0, width);
    case KeyedBatchUpdate::Type::Double: {
        const QString magnitude = "cast(" + part(1, kMantissaDigits) +
                                  " as bigint) * power(2e0, cast(" +
                                  part(1 + kMantissaDigits, kExponentWidth) + " as integer))";
        return "case " + part(0, 1) + " when 'N' then null when '-' then -(" + magnitude +
               ") else " + magnitude + " end";
    }
    default:
        return "case when " + part(0, 1) + " = 'N' then null else cast(" + part(0, width) + " as " +
               SqlType(column.type) + ") end";
    }
}

} // namespace

KeyedBatchUpdate::KeyedBatchUpdate(QString table, QList<Column> keys, QList<Column> values,
                                   QStringList extra)
    : table_(std::move(table)), keys_(std::move(keys)), values_(std::move(values)),
      extra_(std::move(extra)) {
    for (const Column& key : keys_)
        keyBytes_ += Width(key.type);
    for (const Column& value : values_)
        if (value.type == Type::RowKey)
            throw Error(QStringLiteral("行キーは書き込む値になりません: ") + value.name);
}

QString KeyedBatchUpdate::RowKeySelect() {
    // The driver passes only text through: each Latin-1 character stands for one byte.
    return QStringLiteral("cast(rdb$db_key as varchar(8) character set iso8859_1)");
}

QVariant KeyedBatchUpdate::RowKey(const Field& field) {
    return field.value().toString().toLatin1();
}

QByteArray KeyedBatchUpdate::encodeKey(const QVariantList& key) const {
    if (key.size() != keys_.size())
        throw Error(QStringLiteral("キーの列数が合いません。"));
    QByteArray bytes;
    for (int i = 0; i < key.size(); ++i) {
        if (key[i].isNull())
            Refuse(keys_[i].name, key[i]);
        bytes += Encode(keys_[i], key[i]);
    }
    return bytes;
}

QByteArray KeyedBatchUpdate::encodeValues(const QVariantList& values) const {
    if (values.size() != values_.size())
        throw Error(QStringLiteral("値の列数が合いません。"));
    QByteArray bytes;
    for (int i = 0; i < values.size(); ++i)
        bytes += Encode(values_[i], values[i]);
    return bytes;
}

void KeyedBatchUpdate::add(const QVariantList& key, const QVariantList& values) {
    addToGroup(key, group(values));
}

int KeyedBatchUpdate::group(const QVariantList& values) {
    const QByteArray encoded = encodeValues(values);
    auto found = groupByValues_.constFind(encoded);
    if (found == groupByValues_.cend()) {
        found = groupByValues_.insert(encoded, static_cast<int>(groupValues_.size()));
        groupValues_.push_back(encoded);
    }
    return *found;
}

void KeyedBatchUpdate::addToGroup(const QVariantList& key, int group) {
    if (group < 0 || group >= static_cast<int>(groupValues_.size()))
        throw Error(QStringLiteral("値の組がありません。"));
    keyRecords_ += encodeKey(key);
    groupOf_.push_back(group);
}

int KeyedBatchUpdate::groupBytes() const {
    int bytes = kCountWidth;
    for (const Column& value : values_)
        bytes += Width(value.type);
    return bytes;
}

QStringList KeyedBatchUpdate::statementLines() const {
    const int groupBytes = this->groupBytes();
    const int keySlice =
        std::max(1, std::min(recordsPerSlice_, kMaxSliceBytes / keyBytes_)) * keyBytes_;
    const int groupSlice =
        std::max(1, std::min(recordsPerSlice_, kMaxSliceBytes / groupBytes)) * groupBytes;
    const QString fail = "remaining = cast('" + kMismatch + "' as integer);";
    QStringList lines{
        "execute block (KEY_RECORDS blob sub_type 0 = ?, GROUP_RECORDS blob sub_type 0 = ?)",
        "as",
        "declare kp integer = 1;",
        "declare ki integer;",
        "declare key_slice varchar(" + Number(keySlice) + ") character set octets;",
        "declare gp integer = 1;",
        "declare gi integer = 1;",
        "declare group_slice varchar(" + Number(groupSlice) + ") character set octets = '';",
        "declare g varchar(" + Number(groupBytes) + ") character set octets;",
        "declare remaining integer = 0;",
        "declare touched integer = 0;"};
    for (const Column& value : values_)
        lines << "declare NEW_" + value.name + " " + SqlType(value.type) + ";";

    QStringList assignments;
    for (const Column& value : values_)
        assignments << value.name + " = :NEW_" + value.name;
    assignments << extra_;
    // The keys are decoded where the update compares them: no variables to fill for each row.
    QStringList conditions;
    int keyAt = 0;
    for (const Column& key : keys_) {
        conditions << (key.type == Type::RowKey ? "rdb$db_key" : key.name) + " = " +
                          Decoded(key, "key_slice", ":ki", keyAt);
        keyAt += Width(key.type);
    }

    lines << "begin"
          << "  while (kp <= octet_length(:KEY_RECORDS)) do"
          << "  begin"
          << "    key_slice = substring(:KEY_RECORDS from :kp for " + Number(keySlice) + ");"
          << "    kp = kp + " + Number(keySlice) + ";"
          << "    ki = 1;"
          << "    while (ki <= octet_length(:key_slice)) do"
          << "    begin"
          // The next group is read when the rows of the last one are done.
          << "      if (remaining = 0) then"
          << "      begin"
          << "        if (gi > octet_length(:group_slice)) then"
          << "        begin"
          << "          if (gp > octet_length(:GROUP_RECORDS)) then"
          << "            " + fail
          << "          group_slice = substring(:GROUP_RECORDS from :gp for " + Number(groupSlice) +
                 ");"
          << "          gp = gp + " + Number(groupSlice) + ";"
          << "          gi = 1;"
          << "        end"
          << "        g = substring(:group_slice from :gi for " + Number(groupBytes) + ");"
          << "        gi = gi + " + Number(groupBytes) + ";"
          << "        remaining = cast(substring(:g from 1 for " + Number(kCountWidth) +
                 ") as integer);"
          << "        if (remaining < 1) then"
          << "          " + fail;
    int at = kCountWidth;
    for (const Column& value : values_) {
        lines << "        NEW_" + value.name + " = " + Decoded(value, "g", {}, at) + ";";
        at += Width(value.type);
    }
    lines << "      end"
          << "      update " + table_ + " set " + assignments.join(", ")
          << "      where " + conditions.join(" and ") + ";"
          << "      touched = touched + row_count;"
          << "      remaining = remaining - 1;"
          << "      ki = ki + " + Number(keyBytes_) + ";"
          << "    end"
          << "  end"
          << "  if (remaining <> 0 or gi <= octet_length(:group_slice) or"
          << "      gp <= octet_length(:GROUP_RECORDS)) then"
          << "    " + fail
          << "  if (touched * " + Number(keyBytes_) + " <> octet_length(:KEY_RECORDS)) then"
          << "    remaining = cast('" + kGone + "' as integer);"
          << "end";
    return lines;
}

KeyedBatchUpdate::Records KeyedBatchUpdate::encode(qsizetype first, qsizetype end) const {
    // Within a statement the rows of one group follow each other; its pages are few enough to
    // stay in the engine's cache whatever the order.
    std::vector<qsizetype> order(end - first);
    std::iota(order.begin(), order.end(), first);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return groupOf_[a] < groupOf_[b]; });
    Records records;
    records.rows = end - first;
    records.keys.reserve(records.rows * keyBytes_);
    for (size_t at = 0; at < order.size();) {
        const int group = groupOf_[order[at]];
        size_t next = at;
        for (; next < order.size() && groupOf_[order[next]] == group; ++next)
            records.keys += keyRecords_.mid(order[next] * keyBytes_, keyBytes_);
        char count[kCountWidth + 1];
        std::snprintf(count, sizeof count, "%0*d", kCountWidth, static_cast<int>(next - at));
        records.groups += count + groupValues_[group];
        at = next;
    }
    return records;
}

std::vector<KeyedBatchUpdate::Records> KeyedBatchUpdate::records() const {
    std::vector<Records> all;
    for (qsizetype first = 0; first < size(); first += rowsPerStatement_)
        all.push_back(encode(first, std::min<qsizetype>(first + rowsPerStatement_, size())));
    return all;
}

std::vector<KeyedBatchUpdate::Records> KeyedBatchUpdate::take() {
    std::vector<Records> taken = records();
    keyRecords_.clear();
    groupOf_.clear();
    return taken;
}

void KeyedBatchUpdate::execute(Statement& statement, const Records& records) const {
    statement.setLines(statementLines());
    statement.bindInOrder({records.keys, records.groups});
    try {
        statement.execute();
    } catch (const Error& e) {
        if (e.text().contains(kMismatch))
            throw Error(QStringLiteral("書き込む行と値の組が合わないため、"
                                       "書き込みを中止しました。\n\n") +
                            e.text(),
                        e.kind());
        if (e.text().contains(kGone))
            throw Error(kGoneText + QStringLiteral("\n\n") + e.text(), e.kind());
        throw;
    }
}

bool KeyedBatchUpdate::RowsGone(const Error& error) {
    return error.text().startsWith(kGoneText);
}

void KeyedBatchUpdate::write(Statement& statement, const std::function<void(qsizetype)>& written) {
    qsizetype done = 0;
    for (const Records& records : take()) {
        execute(statement, records);
        done += records.rows;
        if (written)
            written(done);
    }
    groupValues_.clear();
    groupByValues_.clear();
}

} // namespace db
