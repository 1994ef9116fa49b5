// F11: the last write of the shared master kept in the local work database, and taken back.
#include "Undo.h"

#include "MasterCommands.h"
#include "SharedWrite.h"
#include "data/TDM2.h"
#include "db/BulkRead.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace master {

namespace {

constexpr int kKeyBytes = 8;
// Rows another terminal changed that a refusal names one by one.
constexpr int kNamedRows = 5;

const QString kBreak = QStringLiteral("\n\r");

// --- the kept values, packed -------------------------------------------------------------------

enum Tag : char { Null = 0, Integer = 1, Real = 2, Text = 3, Bytes = 4, Date = 5, Boolean = 6 };

class Packer {
public:
    Packer() = default;
    // Goes on packing after what `packed` holds.
    explicit Packer(QByteArray packed) : data_(std::move(packed)) {}
    void integer(qint64 v) { raw(&v, sizeof v); }
    void count(qsizetype n) { integer(static_cast<qint64>(n)); }
    void bytes(const QByteArray& b) {
        count(b.size());
        data_ += b;
    }
    void text(const QString& s) { bytes(s.toUtf8()); }
    void value(const QVariant& v) {
        if (v.isNull()) {
            data_ += char(Tag::Null);
            integer(v.metaType().id());
            return;
        }
        switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float: {
            data_ += char(Tag::Real);
            const double d = v.toDouble();
            raw(&d, sizeof d);
            return;
        }
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULongLong:
            data_ += char(Tag::Integer);
            integer(v.toLongLong());
            return;
        case QMetaType::QByteArray:
            data_ += char(Tag::Bytes);
            bytes(v.toByteArray());
            return;
        case QMetaType::QDate:
            data_ += char(Tag::Date);
            integer(v.toDate().toJulianDay());
            return;
        case QMetaType::Bool:
            data_ += char(Tag::Boolean);
            data_ += v.toBool() ? char(1) : char(0);
            return;
        default:
            data_ += char(Tag::Text);
            text(v.toString());
        }
    }
    const QByteArray& data() const { return data_; }
    QByteArray release() { return std::move(data_); }

private:
    void raw(const void* p, size_t n) { data_.append(static_cast<const char*>(p), n); }
    QByteArray data_;
};

class Unpacker {
public:
    explicit Unpacker(const QByteArray& data) : data_(data) {}
    qint64 integer() {
        qint64 v = 0;
        raw(&v, sizeof v);
        return v;
    }
    qsizetype count() {
        const qint64 n = integer();
        if (n < 0 || n > data_.size())
            throw db::Error(kDamaged);
        return static_cast<qsizetype>(n);
    }
    QByteArray bytes() {
        const qsizetype n = count();
        need(n);
        const QByteArray b = data_.mid(at_, n);
        at_ += n;
        return b;
    }
    QString text() { return QString::fromUtf8(bytes()); }
    QVariant value() {
        need(1);
        const char tag = data_[at_++];
        switch (tag) {
        case Tag::Null:
            return QVariant(QMetaType(static_cast<int>(integer())));
        case Tag::Integer:
            return QVariant(integer());
        case Tag::Real: {
            double d = 0;
            raw(&d, sizeof d);
            return QVariant(d);
        }
        case Tag::Text:
            return QVariant(text());
        case Tag::Bytes:
            return QVariant(bytes());
        case Tag::Date:
            return QVariant(QDate::fromJulianDay(integer()));
        case Tag::Boolean:
            need(1);
            return QVariant(data_[at_++] != 0);
        default:
            throw db::Error(kDamaged);
        }
    }

    static const QString kDamaged;

private:
    void need(qsizetype n) const {
        if (n < 0 || at_ + n > data_.size())
            throw db::Error(kDamaged);
    }
    void raw(void* p, size_t n) {
        need(static_cast<qsizetype>(n));
        std::memcpy(p, data_.constData() + at_, n);
        at_ += static_cast<qsizetype>(n);
    }
    const QByteArray& data_;
    qsizetype at_ = 0;
};

const QString Unpacker::kDamaged =
    QStringLiteral("元に戻すための記録が壊れているため、元に戻せません。");

// --- the shared tables' columns ------------------------------------------------------------

// A column as it is read and written again: types the driver would round (times, scaled
// numbers) travel as the engine's own text of them.
struct Column {
    QString name;
    QString castBack; // empty: bound as read
};

QString Quoted(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    return plain.match(name).hasMatch() ? name : '"' + QString(name).replace('"', "\"\"") + '"';
}

QString ReadExpression(const Column& c) {
    return c.castBack.isEmpty() ? Quoted(c.name) : "cast(" + Quoted(c.name) + " as varchar(60))";
}

// The shared tables a write may keep rows of.
const QStringList kMasterTables = {"MAS_BUI", "MAS_SIAGE01", "MAS_SIAGE02"};

// Every stored column (computed ones are not stored) of each master table, in the table's
// order: one read for all of them, since a write keeps rows of up to three.
QHash<QString, QList<Column>> ColumnsOfMasterTables(db::Connection& shared) {
    db::Statement st(shared);
    st.setLines({"select trim(rf.rdb$relation_name), trim(rf.rdb$field_name), f.rdb$field_type,",
                 "coalesce(f.rdb$field_scale, 0)", "from rdb$relation_fields rf",
                 "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source",
                 "where rf.rdb$relation_name in (:T0, :T1, :T2) and f.rdb$computed_blr is null",
                 "order by rf.rdb$relation_name, rf.rdb$field_position"});
    for (int i = 0; i < kMasterTables.size(); ++i)
        st.bind(QStringLiteral("T%1").arg(i), kMasterTables[i]);
    st.open();
    QHash<QString, QList<Column>> columns;
    for (; !st.eof(); st.next()) {
        Column c{st.field(1).asString(), {}};
        const int type = st.field(2).asInteger();
        const int scale = st.field(3).asInteger();
        if ((type == 7 || type == 8 || type == 16) && scale < 0)
            c.castBack = QStringLiteral("numeric(18,%1)").arg(-scale);
        else if (type == 13)
            c.castBack = QStringLiteral("time");
        else if (type == 35)
            c.castBack = QStringLiteral("timestamp");
        columns[st.field(0).asString()] << c;
    }
    st.close();
    return columns;
}

QString TableLabel(const QString& table) {
    if (table == "MAS_BUI")
        return QStringLiteral("区分");
    if (table == "MAS_SIAGE01")
        return QStringLiteral("歩掛集計");
    return QStringLiteral("歩掛明細");
}

// The rows of a scope: all of a table, of one category or of one summary. `tag` tells the
// parameters of several scopes in one statement apart.
QString ScopeCondition(int bui, int bangou, const QString& tag = {}) {
    QStringList parts;
    if (bui != KeptWrite::kAny)
        parts << "BUI = :B" + tag;
    if (bangou != KeptWrite::kAny)
        parts << "BANGOU = :G" + tag;
    return parts.isEmpty() ? QString() : "where " + parts.join(" and ");
}

void BindScope(db::Statement& st, int bui, int bangou, const QString& tag = {}) {
    if (bui != KeptWrite::kAny)
        st.bind("B" + tag, bui);
    if (bangou != KeptWrite::kAny)
        st.bind("G" + tag, bangou);
}

QString ScopeText(const QString& table, int bui, int bangou) {
    QString text = TableLabel(table);
    if (bui != KeptWrite::kAny)
        text += QStringLiteral(" 区分番号 %1").arg(bui);
    if (bangou != KeptWrite::kAny)
        text += QStringLiteral("・集計番号 %1").arg(bangou);
    return text;
}

QVariant SelectOne(db::Statement& st, const QStringList& lines) {
    st.setLines(lines);
    st.open();
    const QVariant value = st.field(0).value();
    st.close();
    return value;
}

// Which shared database this is: where it is reached and when it was made (a restored backup
// is a new database, whose row keys and record versions mean other rows).
const QString kCreationDate =
    QStringLiteral("(select cast(MON$CREATION_DATE as varchar(40)) from MON$DATABASE)");

QString SharedIdentity(TDM2& dm, const QVariant& created) {
    const db::ConnectionParams& p = dm.FDConnection1.params();
    return p.server() + '|' + p.database() + '|' + created.toString();
}

// A row by its key, which travels as Latin-1 text, one character per byte (the driver passes
// only text through).
const QString kKeyMatch =
    QStringLiteral("rdb$db_key = cast(cast(:K as varchar(8) character set iso8859_1) as char(8) "
                   "character set octets)");

db::Connection& KeptConnection(TDM2& dm) {
    // Its own attachment: the kept write commits after the shared one, while a command may hold
    // a local transaction of its own that it never commits.
    if (!(dm.FDConnection_K.params() == dm.FDConnection_L.params()))
        dm.FDConnection_K.setParams(dm.FDConnection_L.params().lines());
    return dm.FDConnection_K;
}

} // namespace

// --- keeping ---------------------------------------------------------------------------------

struct KeptWrite::Scope {
    QString table;
    int bui = kAny;
    int bangou = kAny;
    QList<Column> columns;
    int before = 0;
    int after = 0;
    Packer rows;
};

struct KeptWrite::MasterColumns {
    QHash<QString, QList<Column>> byTable;
};

struct KeptWrite::Changed {
    QString table;
    QList<db::KeyedBatchUpdate::Column> columns;
    KeptRows rows;
};

namespace {
bool gKeeping = true;
}

void KeptWrite::setKeeping(bool on) {
    gKeeping = on;
}

KeptWrite::KeptWrite(TDM2& dm, QString what) : dm_(dm), what_(std::move(what)) {}

KeptWrite::~KeptWrite() = default;

void KeptWrite::scope(const QString& table, int bui, int bangou) {
    if (!gKeeping)
        return;
    auto s = std::make_unique<Scope>();
    s->table = table.toUpper();
    s->bui = bui;
    s->bangou = bangou;
    if (!columns_)
        columns_ = std::make_unique<MasterColumns>(
            MasterColumns{ColumnsOfMasterTables(dm_.FDConnection1)});
    s->columns = columns_->byTable.value(s->table);
    if (s->columns.isEmpty())
        throw db::Error(QStringLiteral("共有データベースに表 %1 が見つかりません。").arg(s->table));
    QStringList read;
    for (const Column& c : s->columns)
        read << ReadExpression(c);
    db::Statement st(dm_.FDConnection1);
    st.setLines({"select " + read.join(','), "from " + s->table, ScopeCondition(bui, bangou),
                 "order by CNT"});
    BindScope(st, bui, bangou);
    st.open();
    const int n = static_cast<int>(s->columns.size());
    for (; !st.eof(); st.next()) {
        for (int i = 0; i < n; ++i)
            s->rows.value(st.field(i).value());
        ++s->before;
    }
    st.close();
    scopes_.push_back(std::move(s));
}

KeptWrite::Changed& KeptWrite::changedOf(const QString& table) {
    for (auto& c : changed_)
        if (c->table == table)
            return *c;
    changed_.push_back(std::make_unique<Changed>());
    changed_.back()->table = table;
    return *changed_.back();
}

void KeptWrite::setChangedColumns(const QString& table,
                                  const QList<db::KeyedBatchUpdate::Column>& columns) {
    changedOf(table).columns = columns;
}

void KeptWrite::changed(const QString& table, const QByteArray& key, const QVariantList& before) {
    if (!gKeeping)
        return;
    changedOf(table).rows.add(key, before);
}

bool KeptWrite::keeping() {
    return gKeeping;
}

void KeptRows::add(const QByteArray& key, const QVariantList& before) {
    Packer packer(std::move(packed_));
    packer.bytes(key);
    for (const QVariant& v : before)
        packer.value(v);
    packed_ = packer.release();
    ++rows_;
}

void KeptWrite::changed(const QString& table, const KeptRows& rows) {
    if (!gKeeping)
        return;
    changedOf(table).rows.append(rows);
}

void KeptWrite::seal() {
    if (!gKeeping)
        return;
    // What the write left, read in one statement: its transaction, the database, and the
    // number of rows in each scope.
    QStringList read{"current_transaction", kCreationDate};
    for (size_t i = 0; i < scopes_.size(); ++i) {
        const Scope& sc = *scopes_[i];
        read << "(select count(*) from " + sc.table + " " +
                    ScopeCondition(sc.bui, sc.bangou, QString::number(i)) + ")";
    }
    db::Statement st(dm_.FDConnection1);
    st.setLines({"select " + read.join(", "), "from rdb$database"});
    for (size_t i = 0; i < scopes_.size(); ++i)
        BindScope(st, scopes_[i]->bui, scopes_[i]->bangou, QString::number(i));
    st.open();
    const QVariant transaction = st.field(0).value();
    const QString identity = SharedIdentity(dm_, st.field(1).value());
    int rows = 0;
    for (size_t i = 0; i < scopes_.size(); ++i) {
        Scope& sc = *scopes_[i];
        sc.after = st.field(static_cast<int>(i) + 2).asInteger();
        rows += std::max(sc.before, sc.after);
    }
    st.close();
    for (auto& c : changed_) {
        rows += c->rows.rows_;
    }

    db::Connection& kept = KeptConnection(dm_);
    local_ = std::make_unique<db::Transaction>(kept);
    db::Statement up(kept);
    up.setLines({"delete from UNDO_ROWS"});
    up.execute();
    up.setLines({"delete from UNDO_WRITE"});
    up.execute();
    up.setLines({"insert into UNDO_WRITE (WHAT, WRITTEN_AT, ROWS_TOUCHED, TX, SHARED_DB)",
                 "values (:WHAT, :AT, :ROWS, :TX, :DB)"});
    up.bind("WHAT", what_);
    up.bind("AT", QDateTime::currentDateTime());
    up.bind("ROWS", rows);
    up.bind("TX", transaction.toLongLong());
    up.bind("DB", identity);
    up.execute();
    up.setLines({"insert into UNDO_ROWS (SEQ, KIND, TBL, BUI, BANGOU, ROWS_BEFORE, ROWS_AFTER, "
                 "COLS, DATA)",
                 "values (:SEQ, :KIND, :TBL, :BUI, :BANGOU, :BEFORE, :AFTER, :COLS, :DATA)"});
    int seq = 0;
    for (const auto& s : scopes_) {
        Packer columns;
        columns.count(s->columns.size());
        for (const Column& c : s->columns) {
            columns.text(c.name);
            columns.text(c.castBack);
        }
        up.bind("SEQ", ++seq);
        up.bind("KIND", 1);
        up.bind("TBL", s->table);
        up.bind("BUI", s->bui);
        up.bind("BANGOU", s->bangou);
        up.bind("BEFORE", s->before);
        up.bind("AFTER", s->after);
        up.bind("COLS", columns.data());
        up.bind("DATA", s->rows.data());
        up.execute();
    }
    for (const auto& c : changed_) {
        Packer columns;
        columns.count(c->columns.size());
        for (const auto& column : c->columns) {
            columns.text(column.name);
            columns.integer(static_cast<qint64>(column.type));
        }
        up.bind("SEQ", ++seq);
        up.bind("KIND", 2);
        up.bind("TBL", c->table);
        up.bind("BUI", 0);
        up.bind("BANGOU", 0);
        up.bind("BEFORE", c->rows.rows_);
        up.bind("AFTER", c->rows.rows_);
        up.bind("COLS", columns.data());
        up.bind("DATA", c->rows.packed_);
        up.execute();
    }
}

void KeptWrite::commit() {
    if (!gKeeping)
        return;
    if (!local_)
        return;
    try {
        local_->commit();
    } catch (const db::Error& e) {
        local_.reset();
        // The former kept write must not stay behind a newer write: it would be taken for the
        // last one. Should this fail as well, it refuses when its rows are no longer as it left
        // them.
        try {
            db::Connection& kept = KeptConnection(dm_);
            db::Statement up(kept);
            up.setLines({"delete from UNDO_WRITE"});
            up.execute();
        } catch (const db::Error&) {
        }
        throw db::Error(QStringLiteral("共有マスターへの書き込みは済みましたが、元に戻すための"
                                       "記録を作業用データベースに残せませんでした。\n\n") +
                        e.text());
    }
    local_.reset();
}

// --- taking back -----------------------------------------------------------------------------

namespace {

struct KeptScope {
    QString table;
    int bui = KeptWrite::kAny;
    int bangou = KeptWrite::kAny;
    int before = 0;
    int after = 0;
    QList<Column> columns;
    QByteArray data;
};

struct KeptChanged {
    QString table;
    QList<db::KeyedBatchUpdate::Column> columns;
    int rows = 0;
    QByteArray data;
};

struct Kept {
    QString what;
    QDateTime at;
    int rows = 0;
    qint64 transaction = 0;
    QString identity;
    std::vector<KeptScope> scopes;
    std::vector<KeptChanged> changed;
};

bool ReadKept(TDM2& dm, Kept& kept) {
    db::Connection& connection = KeptConnection(dm);
    db::Statement st(connection);
    st.setLines({"select WHAT, WRITTEN_AT, ROWS_TOUCHED, TX, SHARED_DB from UNDO_WRITE"});
    st.open();
    if (st.eof()) {
        st.close();
        return false;
    }
    kept.what = st.field(0).asString();
    kept.at = st.field(1).value().toDateTime();
    kept.rows = st.field(2).asInteger();
    kept.transaction = st.field(3).value().toLongLong();
    kept.identity = st.field(4).asString();
    st.setLines({"select KIND, TBL, BUI, BANGOU, ROWS_BEFORE, ROWS_AFTER, COLS, DATA",
                 "from UNDO_ROWS order by SEQ"});
    st.open();
    for (; !st.eof(); st.next()) {
        const QByteArray columns = st.field(6).value().toByteArray();
        Unpacker u(columns);
        if (st.field(0).asInteger() == 1) {
            KeptScope s;
            s.table = st.field(1).asString();
            s.bui = st.field(2).asInteger();
            s.bangou = st.field(3).asInteger();
            s.before = st.field(4).asInteger();
            s.after = st.field(5).asInteger();
            const qsizetype n = u.count();
            for (qsizetype i = 0; i < n; ++i) {
                Column c;
                c.name = u.text();
                c.castBack = u.text();
                s.columns << c;
            }
            s.data = st.field(7).value().toByteArray();
            kept.scopes.push_back(std::move(s));
        } else {
            KeptChanged c;
            c.table = st.field(1).asString();
            c.rows = st.field(4).asInteger();
            const qsizetype n = u.count();
            for (qsizetype i = 0; i < n; ++i) {
                const QString name = u.text();
                c.columns.append({name, static_cast<db::KeyedBatchUpdate::Type>(u.integer())});
            }
            c.data = st.field(7).value().toByteArray();
            kept.changed.push_back(std::move(c));
        }
    }
    st.close();
    return true;
}

QString Question(const Kept& kept) {
    return QStringLiteral("直前の%1 を取り消して、元の内容に戻しますか？").arg(kept.what) + kBreak +
           " " + kBreak +
           QStringLiteral("%1 の書き込み（%2 行）")
               .arg(kept.at.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")))
               .arg(kept.rows);
}

// Rows another terminal changed or deleted since the kept write, found before anything is
// written.
class Changes {
public:
    void named(const QString& text) {
        if (named_.size() < kNamedRows)
            named_ << text;
        ++changed_;
    }
    void missing(const QString& where, int n) {
        if (n > 0)
            missing_ << QStringLiteral("%1 から %2 行").arg(where).arg(n);
    }
    void added(int n) { changed_ += n; }
    bool any() const { return changed_ > 0 || !missing_.isEmpty(); }
    QString text() const {
        QString t = QStringLiteral("直前の書き込みのあとで、他の端末が同じ行を変更しているため、"
                                   "元に戻しませんでした。共有マスターは何も変わっていません。");
        if (changed_ > 0) {
            t += "\n\n" + QStringLiteral("変更された行（%1 行）:").arg(changed_);
            for (const QString& n : named_)
                t += "\n　" + n;
            if (changed_ > named_.size())
                t += "\n　" + QStringLiteral("ほか %1 行").arg(changed_ - named_.size());
        }
        if (!missing_.isEmpty()) {
            t += "\n\n" + QStringLiteral("削除された行:");
            for (const QString& m : missing_)
                t += "\n　" + m;
        }
        return t;
    }

private:
    QStringList named_;
    QStringList missing_;
    int changed_ = 0;
};

QString RowName(const QString& table, const db::Statement& st) {
    // CNT, BUI, BANGOU, NAME_01
    QString where = TableLabel(table);
    if (table != "MAS_BUI")
        where += QStringLiteral(" 区分番号 %1").arg(st.field(1).asString());
    if (table == "MAS_SIAGE02")
        where += QStringLiteral("・集計番号 %1").arg(st.field(2).asString());
    return where +
           QStringLiteral(" の %1 行目「%2」").arg(st.field(0).asString(), st.field(3).asString());
}

QString NameColumns(const QString& table) {
    return table == "MAS_BUI" ? QStringLiteral("CNT, BUI, 0, NAME_01")
                              : QStringLiteral("CNT, BUI, BANGOU, NAME_01");
}

// Every row of the scope must be one the kept write left, and none of them may be gone.
void CheckScope(db::Connection& shared, const KeptScope& s, qint64 transaction, Changes& changes) {
    db::Statement st(shared);
    const QString where = ScopeCondition(s.bui, s.bangou);
    st.setLines({"select count(*) from " + s.table, where,
                 QString(where.isEmpty() ? "where" : "and") + " rdb$record_version = :T"});
    BindScope(st, s.bui, s.bangou);
    st.bind("T", transaction);
    st.open();
    const int ours = st.field(0).asInteger();
    st.close();
    changes.missing(ScopeText(s.table, s.bui, s.bangou), s.after - ours);
    st.setLines({"select " + NameColumns(s.table) + " from " + s.table, where,
                 QString(where.isEmpty() ? "where" : "and") + " rdb$record_version <> :T",
                 "order by BUI, CNT"});
    BindScope(st, s.bui, s.bangou);
    st.bind("T", transaction);
    st.open();
    for (; !st.eof(); st.next())
        changes.named(RowName(s.table, st));
    st.close();
}

struct ChangedRow {
    QByteArray key;
    QVariantList before;
};

std::vector<ChangedRow> RowsOf(const KeptChanged& c) {
    std::vector<ChangedRow> rows;
    rows.reserve(c.rows);
    Unpacker u(c.data);
    for (int r = 0; r < c.rows; ++r) {
        ChangedRow row;
        row.key = u.bytes();
        for (qsizetype i = 0; i < c.columns.size(); ++i)
            row.before << u.value();
        rows.push_back(std::move(row));
    }
    return rows;
}

// At the end of a refused or failed undo, how long a check may take to see its stop.
constexpr std::chrono::milliseconds kCheckEndWait{1000};

// The keys of a table's rows that still carry the kept write's record version, read on an
// attachment of its own, on a thread of its own, while the shared connection writes the former
// values back: a long read then costs no time of its own. It starts after the shared
// transaction has locked the categories: it sees every change committed before the lock, and
// the lock keeps later ones out.
class VersionCheck {
public:
    VersionCheck(const db::ConnectionParams& params, const QString& table, qint64 transaction)
        : shared_(std::make_shared<Shared>()) {
        if (!kMasterTables.contains(table))
            throw db::Error(Unpacker::kDamaged);
        std::thread(Read, shared_, params.lines(), table, transaction).detach();
    }
    ~VersionCheck() {
        std::unique_lock lock(shared_->mutex);
        shared_->stop = true;
        shared_->changed.wait_for(lock, kCheckEndWait, [this] { return shared_->ended; });
    }
    VersionCheck(const VersionCheck&) = delete;
    VersionCheck& operator=(const VersionCheck&) = delete;

    // Waits with the window's events processed until the read has ended.
    QSet<QByteArray> keys() {
        db::Connection::WaitUntil([this] {
            std::lock_guard lock(shared_->mutex);
            return shared_->ended;
        });
        std::lock_guard lock(shared_->mutex);
        if (!shared_->error.isEmpty())
            throw db::Error(shared_->error);
        return std::move(shared_->keys);
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        QSet<QByteArray> keys;
        bool ended = false;
        QString error;
        std::atomic<bool> stop{false};
    };

    static void Read(const std::shared_ptr<Shared>& shared, const QStringList& params,
                     const QString& table, qint64 transaction) {
        QSet<QByteArray> keys;
        QString error;
        try {
            db::BulkRead::Run(db::ConnectionParams(params),
                              "select rdb$db_key, rdb$record_version from " + table,
                              [&](const db::BulkRead::Row& row) {
                                  if (row.integer(1) == transaction)
                                      keys.insert(row.bytes(0).toByteArray());
                                  return !shared->stop;
                              });
        } catch (const db::Error& e) {
            error = e.text();
        }
        std::lock_guard lock(shared->mutex);
        shared->keys = std::move(keys);
        shared->error = error;
        shared->ended = true;
        shared->changed.notify_all();
    }

    std::shared_ptr<Shared> shared_;
};

// Each kept row must still carry the kept write's record version: `still` holds the keys of
// those that do.
void CheckChanged(db::Connection& shared, const KeptChanged& c, const std::vector<ChangedRow>& rows,
                  const QSet<QByteArray>& still, Changes& changes) {
    db::Statement st(shared);
    int gone = 0;
    for (const ChangedRow& row : rows) {
        if (still.contains(row.key))
            continue;
        st.setLines({"select " + NameColumns(c.table) + " from " + c.table, "where " + kKeyMatch});
        st.bind("K", QString::fromLatin1(row.key));
        st.open();
        if (st.eof())
            ++gone;
        else
            changes.named(RowName(c.table, st));
        st.close();
    }
    changes.missing(TableLabel(c.table), gone);
}

void RestoreScope(db::Connection& shared, const KeptScope& s) {
    db::Statement st(shared);
    st.setLines({"delete from " + s.table, ScopeCondition(s.bui, s.bangou)});
    BindScope(st, s.bui, s.bangou);
    st.execute();
    QStringList names;
    QStringList values;
    for (int i = 0; i < s.columns.size(); ++i) {
        const Column& c = s.columns[i];
        names << Quoted(c.name);
        const QString p = QStringLiteral(":V%1").arg(i);
        values << (c.castBack.isEmpty() ? p : "cast(" + p + " as " + c.castBack + ")");
    }
    st.setLines({"insert into " + s.table + " (" + names.join(',') + ")",
                 "values (" + values.join(',') + ")"});
    Unpacker u(s.data);
    for (int r = 0; r < s.before; ++r) {
        for (int i = 0; i < s.columns.size(); ++i)
            st.bind(QStringLiteral("V%1").arg(i), u.value());
        st.execute();
    }
}

// The former values, written in batches by row key.
void RestoreChanged(db::Connection& shared, const KeptChanged& c,
                    const std::vector<ChangedRow>& rows) {
    db::KeyedBatchUpdate update(c.table, {{"KEY", db::KeyedBatchUpdate::Type::RowKey}}, c.columns);
    for (const ChangedRow& row : rows)
        update.add({row.key}, row.before);
    db::Statement st(shared);
    update.write(st);
}

const QString kUndoConflict =
    QStringLiteral("他の端末が同じマスターを同時に更新したため、元に戻す操作を取り消しました。"
                   "共有マスターは何も変わっていません。もう一度お試しください。\n\n");

struct Refused {
    QString text;
};

} // namespace

QString NothingToUndoText() {
    return QStringLiteral("元に戻せる書き込みはありません。\n"
                          "（元に戻した直後や、まだ何も登録・削除していないときです。）");
}

UndoOutcome UndoLastWrite(TDM2& dm, const MasterHost& host) {
    dm.FDConnection1.close();
    Kept kept;
    if (!ReadKept(dm, kept))
        return UndoOutcome::NothingKept;
    if (!host.confirm(Question(kept)))
        return UndoOutcome::Declined;

    std::vector<std::vector<ChangedRow>> changedRows;
    for (const KeptChanged& c : kept.changed)
        changedRows.push_back(RowsOf(c));

    db::Connection& keptConnection = KeptConnection(dm);
    db::Transaction local(keptConnection);
    db::Statement up(keptConnection);
    up.setLines({"delete from UNDO_ROWS"});
    up.execute();
    up.setLines({"delete from UNDO_WRITE"});
    up.execute();

    std::set<int> categories;
    bool wholeList = !kept.changed.empty();
    for (const KeptScope& s : kept.scopes) {
        if (s.table == "MAS_BUI" || s.bui == KeptWrite::kAny)
            wholeList = true;
        else
            categories.insert(s.bui);
    }
    db::Connection& shared = dm.FDConnection1;
    try {
        // Putting the category list back is a category command: MAS_BUI is reserved as theirs.
        const bool categoryList =
            std::any_of(kept.scopes.cbegin(), kept.scopes.cend(),
                        [](const KeptScope& s) { return s.table == "MAS_BUI"; });
        db::Transaction transaction(shared, categoryList ? QStringList{"MAS_BUI"} : QStringList{});
        db::Statement st(shared);
        if (SharedIdentity(dm, SelectOne(st, {"select " + kCreationDate + " from rdb$database"})) !=
            kept.identity)
            throw Refused{QStringLiteral(
                "直前の書き込みは別の共有データベースに対するものだったため、元に戻しません"
                "でした。接続先の設定を確かめてください。")};
        Changes changes;
        // The category rows carry the lock's own record version once it is taken: they are
        // checked first, which the lock then keeps true (a change committed since makes it
        // fail as a conflict).
        for (const KeptScope& s : kept.scopes)
            if (s.table == "MAS_BUI")
                CheckScope(shared, s, kept.transaction, changes);
        if (wholeList)
            LockAllCategories(st);
        else
            for (int bui : categories)
                LockCategory(st, bui);
        for (const KeptScope& s : kept.scopes)
            if (s.table != "MAS_BUI")
                CheckScope(shared, s, kept.transaction, changes);
        std::vector<std::unique_ptr<VersionCheck>> checks;
        for (const KeptChanged& c : kept.changed)
            checks.push_back(
                std::make_unique<VersionCheck>(shared.params(), c.table, kept.transaction));
        if (changes.any())
            throw Refused{changes.text()};
        for (auto s = kept.scopes.rbegin(); s != kept.scopes.rend(); ++s)
            RestoreScope(shared, *s);
        // Written before the rows' versions are known: a refusal rolls it back.
        for (size_t i = 0; i < kept.changed.size(); ++i)
            RestoreChanged(shared, kept.changed[i], changedRows[i]);
        for (size_t i = 0; i < kept.changed.size(); ++i)
            CheckChanged(shared, kept.changed[i], changedRows[i], checks[i]->keys(), changes);
        if (changes.any())
            throw Refused{changes.text()};
        transaction.commit();
    } catch (const Refused& r) {
        dm.FDConnection1.close();
        throw db::Error(r.text);
    } catch (const db::Error& e) {
        dm.FDConnection1.close();
        if (IsConflict(e))
            throw db::Error(kUndoConflict + e.text(), e.kind());
        throw;
    }
    dm.FDConnection1.close();
    local.commit();
    return UndoOutcome::Undone;
}

} // namespace master
