#include "db/BulkRead.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/KeyedBatchUpdate.h"
#include "db/Statement.h"
#include "support/TestServer.h"
#include "support/TestWorkspace.h"

#include <QFileInfo>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

using namespace testsupport;

class TestDb : public QObject {
    Q_OBJECT

private slots:
    void createsMissingFileOnlyWhenAsked();
    void namedParametersRoundTripJapaneseAndNulls();
    void fieldConversions_data();
    void fieldConversions();
    void disconnectedReconnectsOnNextStatement();
    void replacingParamsClosesConnection();
    void errorsCarryEngineText();
    void closingEndsOpenSelects();
    void transactionRollsBackUnlessCommitted();
    void keyedBatchStoresExactValues_data();
    void keyedBatchStoresExactValues();
    void keyedBatchRefusesRecordsThatDoNotAddUp();
    void keyedBatchWrittenInPartsRefusesRowsGone();
    void bulkReadGivesWhatTheDriverGives();
    void serverOverTcpIp();
    void serverSjisDatabaseKeepsJapaneseText();
};

void TestDb::createsMissingFileOnlyWhenAsked() {
    TestWorkspace ws;
    const QString path = ws.root() + "/NEW.FDB";
    db::Connection conn("t");
    conn.setParams(EmbeddedParams(path));
    QVERIFY_THROWS_EXCEPTION(db::Error, conn.open());
    QVERIFY(!QFileInfo::exists(path));

    conn.setParams(QStringList{"CreateDatabase=true"} + EmbeddedParams(path));
    conn.open();
    QVERIFY(conn.isConnected());
    QVERIFY(QFileInfo::exists(path));

    // An existing file is opened, not created again.
    conn.close();
    conn.open();
    QVERIFY(conn.isConnected());
}

void TestDb::namedParametersRoundTripJapaneseAndNulls() {
    TestWorkspace ws;
    db::Connection conn("t");
    conn.setParams(QStringList{"CreateDatabase=true"} + EmbeddedParams(ws.root() + "/A.FDB"));
    db::Statement st(conn);
    st.add("create table T (CNT integer, NAME_01 varchar(40), KIN_01 double precision)");
    st.execute();

    const QString name = QStringLiteral("ﾎﾞﾙﾄ Ｍ１２ 型枠工（普通）O'Brien");
    for (int cnt = 1; cnt <= 3; ++cnt) {
        st.clear();
        st.add("Insert into T (CNT, NAME_01, KIN_01)");
        st.add("Values (:CNT, :NAME_01, :KIN_01)");
        st.bind("CNT", cnt);
        st.bind("NAME_01", cnt == 2 ? db::Statement::nullOf(QMetaType::QString) : QVariant(name));
        st.bind("KIN_01",
                cnt == 3 ? db::Statement::nullOf(QMetaType::Double) : QVariant(1.5 * cnt));
        QCOMPARE(st.execute(), 1);
    }

    st.clear();
    st.add("select * from T");
    st.add("order by CNT");
    st.open();
    QList<QStringList> rows;
    for (; !st.eof(); st.next())
        rows << QStringList{st.field("CNT").asString(), st.field("NAME_01").asString(),
                            st.field("NAME_01").isNull() ? "null" : "set",
                            st.field("KIN_01").isNull() ? "null" : st.field("KIN_01").asString()};
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], (QStringList{"1", name, "set", "1.5"}));
    QCOMPARE(rows[1], (QStringList{"2", "", "null", "3"}));
    QCOMPARE(rows[2], (QStringList{"3", name, "set", "null"}));
}

void TestDb::fieldConversions_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("integer");
    QTest::addColumn<double>("amount");
    QTest::newRow("int") << QVariant(42) << 42 << 42.0;
    QTest::newRow("text int") << QVariant("17") << 17 << 17.0;
    QTest::newRow("text not int") << QVariant("abc") << 0 << 0.0;
    QTest::newRow("empty text") << QVariant("") << 0 << 0.0;
    QTest::newRow("grouped amount") << QVariant("1,234.5") << 0 << 1234.5;
    QTest::newRow("negative mark") << QVariant(QStringLiteral("▲1,234")) << 0 << -1234.0;
    QTest::newRow("double") << QVariant(2.25) << 0 << 2.25;
    QTest::newRow("null") << QVariant(QMetaType(QMetaType::Int)) << 0 << 0.0;
}

void TestDb::fieldConversions() {
    QFETCH(QVariant, value);
    QFETCH(int, integer);
    QFETCH(double, amount);
    const db::Field field(value);
    QCOMPARE(field.asInteger(), integer);
    QCOMPARE(field.asFloat(), amount);
}

void TestDb::disconnectedReconnectsOnNextStatement() {
    TestWorkspace ws;
    db::Connection conn("t");
    conn.setParams(QStringList{"CreateDatabase=true"} + EmbeddedParams(ws.root() + "/A.FDB"));
    db::Statement st(conn);
    st.add("create table T (X integer)");
    st.execute();
    st.clear();
    st.add("insert into T values (1)");
    st.execute();
    conn.close();
    QVERIFY(!conn.isConnected());
    // The same prepared text runs again on the new attachment.
    st.execute();
    QVERIFY(conn.isConnected());
    st.clear();
    st.add("select count(*) from T");
    st.open();
    QCOMPARE(st.field(0).asInteger(), 2);
}

void TestDb::replacingParamsClosesConnection() {
    TestWorkspace ws;
    db::Connection conn("t");
    conn.setParams(QStringList{"CreateDatabase=true"} + EmbeddedParams(ws.root() + "/A.FDB"));
    conn.open();
    QVERIFY(conn.isConnected());
    conn.setParams(EmbeddedParams(ws.root() + "/A.FDB"));
    QVERIFY(!conn.isConnected());
    QCOMPARE(conn.params().createDatabase(), false);
}

void TestDb::errorsCarryEngineText() {
    TestWorkspace ws;
    db::Connection conn("t");
    conn.setParams(EmbeddedParams(ws.root() + "/MISSING.FDB"));
    db::Statement st(conn);
    st.add("select * from RDB$DATABASE");
    try {
        st.open();
        QFAIL("opening a missing database must fail");
    } catch (const db::Error& e) {
        QVERIFY2(e.text().contains("MISSING.FDB"), qPrintable(e.text()));
    }

    conn.setParams(QStringList{"CreateDatabase=true"} + EmbeddedParams(ws.root() + "/A.FDB"));
    st.clear();
    st.add("select * from NO_SUCH_TABLE");
    try {
        st.open();
        QFAIL("a missing table must fail");
    } catch (const db::Error& e) {
        QVERIFY2(e.text().contains("NO_SUCH_TABLE"), qPrintable(e.text()));
    }
    st.clear();
    st.add("create table T (N varchar(4))");
    st.execute();
    st.clear();
    st.add("insert into T values (:N)");
    st.bind("N", "12345");
    try {
        st.execute();
        QFAIL("too long a text must fail");
    } catch (const db::Error& e) {
        QVERIFY2(e.text().contains("truncation"), qPrintable(e.text()));
    }
}

void TestDb::closingEndsOpenSelects() {
    TestWorkspace ws;
    db::Connection conn("t");
    conn.setParams(QStringList{"CreateDatabase=true"} + EmbeddedParams(ws.root() + "/A.FDB"));
    db::Statement st(conn);
    st.add("select * from RDB$RELATIONS");
    st.open();
    QVERIFY(!st.eof());
    // A select still holding its transaction must not keep the attachment alive.
    conn.close();
    QVERIFY(!st.isOpen());
    db::Connection other("o");
    other.setParams(EmbeddedParams(ws.root() + "/A.FDB"));
    db::Statement count(other);
    count.add("select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0");
    count.open();
    QCOMPARE(count.field(0).asInteger(), 1);
    // The statement runs again on a new attachment.
    st.open();
    QVERIFY(!st.eof());
}

void TestDb::transactionRollsBackUnlessCommitted() {
    TestWorkspace ws;
    db::Connection conn("t");
    conn.setParams(QStringList{"CreateDatabase=true"} + EmbeddedParams(ws.root() + "/A.FDB"));
    db::Statement st(conn);
    st.add("create table T (X integer)");
    st.execute();
    auto count = [&] {
        db::Statement q(conn);
        q.add("select count(*) from T");
        q.open();
        return q.field(0).asInteger();
    };
    {
        db::Transaction tx(conn);
        st.clear();
        st.add("insert into T values (1)");
        st.execute();
        st.execute();
    }
    QCOMPARE(count(), 0);
    {
        db::Transaction tx(conn);
        st.execute();
        tx.commit();
    }
    QCOMPARE(count(), 1);
}

namespace {

// A scratch table of `rows` rows with ID 1..n and K = ID mod 7; the other columns are null.
void MakeScratchTable(db::Connection& conn, int rows) {
    db::Statement st(conn);
    st.add("create table T (ID integer, K smallint, A double precision, S smallint, C integer)");
    st.execute();
    st.setLines({"execute block (N integer = ?) as declare i integer = 1; begin",
                 "while (i <= N) do begin insert into T (ID, K) values (:i, mod(:i, 7));",
                 "i = i + 1; end end"});
    st.bindInOrder({rows});
    st.execute();
}

bool SameDouble(const QVariant& stored, const QVariant& expected) {
    if (stored.isNull() || expected.isNull())
        return stored.isNull() == expected.isNull();
    const double a = stored.toDouble();
    const double b = expected.toDouble();
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// Values that a decimal text would round, the sign of zero, subnormals and the extremes
// arrive bit for bit; nulls as nulls; rows not queued keep what they held.
void TestDb::keyedBatchStoresExactValues_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("slice");
    QTest::addColumn<int>("perStatement");
    QTest::addColumn<bool>("byRowKey");
    QTest::newRow("a few rows") << 5 << 500 << 5000 << true;
    QTest::newRow("many slices and statements") << 301 << 7 << 40 << true;
    QTest::newRow("two integer key columns") << 301 << 7 << 40 << false;
    QTest::newRow("more than one statement, full size") << 12001 << 500 << 5000 << true;
}

void TestDb::keyedBatchStoresExactValues() {
    QFETCH(int, rows);
    QFETCH(int, slice);
    QFETCH(int, perStatement);
    QFETCH(bool, byRowKey);
    TestWorkspace ws;
    db::Connection conn("t");
    conn.setParams(QStringList{"CreateDatabase=true"} + EmbeddedParams(ws.root() + "/A.FDB"));
    MakeScratchTable(conn, rows);

    const QVariant null = db::Statement::nullOf(QMetaType::Double);
    const QVariantList doubles{0.1,
                               1.0 / 3,
                               -0.0,
                               0.0,
                               5e-324,
                               1e-310,
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::min(),
                               -123456.789,
                               9007199254740991.0,
                               1e22,
                               null};
    const QVariantList smallints{db::Statement::nullOf(QMetaType::Int), -32768, 32767, 5};
    using Type = db::KeyedBatchUpdate::Type;
    const QList<db::KeyedBatchUpdate::Column> keys =
        byRowKey
            ? QList<db::KeyedBatchUpdate::Column>{{"T", Type::RowKey}}
            : QList<db::KeyedBatchUpdate::Column>{{"K", Type::SmallInt}, {"ID", Type::Integer}};
    db::KeyedBatchUpdate batch("T", keys, {{"A", Type::Double}, {"S", Type::SmallInt}},
                               {"C = :NEW_S + ID"});
    batch.setRecordsPerSlice(slice);
    batch.setRowsPerStatement(perStatement);

    db::Transaction tx(conn);
    db::Statement read(conn);
    read.setLines({"select " + db::KeyedBatchUpdate::RowKeySelect() + ", ID, K from T"});
    std::map<int, QVariantList> expected;
    for (read.open(); !read.eof(); read.next()) {
        const int id = read.field(1).asInteger();
        if (id % 3 == 0)
            continue;
        const QVariantList values{doubles[id % doubles.size()],
                                  smallints[(id / 2) % smallints.size()]};
        batch.add(byRowKey ? QVariantList{db::KeyedBatchUpdate::RowKey(read.field(0))}
                           : QVariantList{read.field(2).value(), id},
                  values);
        expected[id] = values;
    }
    read.close();
    QCOMPARE(batch.size(), static_cast<qsizetype>(expected.size()));
    qsizetype reported = 0;
    db::Statement write(conn);
    batch.write(write, [&](qsizetype written) { reported = written; });
    QCOMPARE(reported, static_cast<qsizetype>(expected.size()));
    QVERIFY(batch.isEmpty());
    tx.commit();

    read.setLines({"select ID, A, S, C from T order by ID"});
    int seen = 0;
    for (read.open(); !read.eof(); read.next(), ++seen) {
        const int id = read.field(0).asInteger();
        const QVariantList want = expected.count(id)
                                      ? expected[id]
                                      : QVariantList{null, db::Statement::nullOf(QMetaType::Int)};
        const QVariant a = read.field(1).value();
        QVERIFY2(SameDouble(a, want[0]), qPrintable(QStringLiteral("ID %1: A %2, expected %3")
                                                        .arg(id)
                                                        .arg(a.toDouble(), 0, 'g', 17)
                                                        .arg(want[0].toDouble(), 0, 'g', 17)));
        QCOMPARE(read.field(2).value().isNull(), want[1].isNull());
        if (!want[1].isNull()) {
            QCOMPARE(read.field(2).asInteger(), want[1].toInt());
            QCOMPARE(read.field(3).asInteger(), want[1].toInt() + id);
        } else {
            QVERIFY(read.field(3).isNull());
        }
    }
    QCOMPARE(seen, rows);
}

// The statement refuses key and group records that disagree, and writes nothing then;
// values a column cannot hold are refused before anything is sent.
void TestDb::keyedBatchRefusesRecordsThatDoNotAddUp() {
    TestWorkspace ws;
    db::Connection conn("t");
    conn.setParams(QStringList{"CreateDatabase=true"} + EmbeddedParams(ws.root() + "/A.FDB"));
    MakeScratchTable(conn, 3);
    using Type = db::KeyedBatchUpdate::Type;
    db::KeyedBatchUpdate batch("T", {{"T", Type::RowKey}}, {{"A", Type::Double}});
    db::Statement read(conn);
    read.setLines({"select " + db::KeyedBatchUpdate::RowKeySelect() + ", ID from T"});
    for (read.open(); !read.eof(); read.next())
        batch.add({db::KeyedBatchUpdate::RowKey(read.field(0))}, {read.field(1).asInteger() % 2});
    read.close();
    const std::vector<db::KeyedBatchUpdate::Records> records = batch.records();
    QCOMPARE(records.size(), size_t(1));
    const QByteArray keys = records[0].keys;
    const int keyBytes = 8;
    QCOMPARE(keys.size(), 3 * keyBytes);
    // In the caller's transaction: a refused statement undoes its own updates only.
    db::Transaction tx(conn);
    const auto written = [&] {
        db::Statement count(conn);
        count.add("select count(A) from T");
        count.open();
        return count.field(0).asInteger();
    };
    db::Statement write(conn);
    for (const QByteArray& tampered : {keys.left(2 * keyBytes), keys + keys.left(keyBytes)}) {
        write.setLines(batch.statementLines());
        write.bindInOrder({tampered, records[0].groups});
        QVERIFY_THROWS_EXCEPTION(db::Error, write.execute());
        QCOMPARE(written(), 0);
    }
    // The records as made are sound.
    write.setLines(batch.statementLines());
    write.bindInOrder({keys, records[0].groups});
    write.execute();
    QCOMPARE(written(), 3);
    tx.commit();

    db::KeyedBatchUpdate ranges("T", {{"ID", Type::Integer}},
                                {{"S", Type::SmallInt}, {"A", Type::Double}});
    QVERIFY_THROWS_EXCEPTION(db::Error, ranges.add({1}, {40000, 1.0}));
    QVERIFY_THROWS_EXCEPTION(db::Error, ranges.add({1}, {1, qInf()}));
    QVERIFY_THROWS_EXCEPTION(db::Error, ranges.add({QVariant()}, {1, 1.0}));
    QVERIFY(ranges.isEmpty());
}

// Rows found while earlier ones are written: groups encoded once serve every part. A key
// whose row another attachment deleted meanwhile makes its statement write nothing.
void TestDb::keyedBatchWrittenInPartsRefusesRowsGone() {
    TestWorkspace ws;
    db::Connection conn("t");
    conn.setParams(QStringList{"CreateDatabase=true"} + EmbeddedParams(ws.root() + "/A.FDB"));
    MakeScratchTable(conn, 20);
    using Type = db::KeyedBatchUpdate::Type;
    db::KeyedBatchUpdate batch("T", {{"T", Type::RowKey}}, {{"A", Type::Double}});
    const int odd = batch.group({0.5});
    const int even = batch.group({-2.0});
    db::Statement read(conn);
    read.setLines({"select " + db::KeyedBatchUpdate::RowKeySelect() + ", ID from T order by ID"});
    std::vector<QVariant> keys;
    for (read.open(); !read.eof(); read.next())
        keys.push_back(db::KeyedBatchUpdate::RowKey(read.field(0)));
    read.close();
    db::Statement write(conn);
    {
        db::Transaction tx(conn);
        for (size_t i = 0; i < keys.size(); ++i) {
            batch.addToGroup({keys[i]}, (i + 1) % 2 ? odd : even);
            if (i % 7 == 6)
                for (const auto& records : batch.take())
                    batch.execute(write, records);
        }
        for (const auto& records : batch.take())
            batch.execute(write, records);
        QVERIFY(batch.isEmpty());
        tx.commit();
    }
    read.setLines({"select count(*) from T where A = case when mod(ID, 2) = 1 then 0.5 "
                   "else -2 end"});
    read.open();
    QCOMPARE(read.field(0).asInteger(), 20);
    read.close();
    QVERIFY_THROWS_EXCEPTION(db::Error, batch.addToGroup({keys[0]}, 2));

    {
        db::Connection other("other");
        other.setParams(EmbeddedParams(ws.root() + "/A.FDB"));
        db::Statement remove(other);
        remove.setLines({"delete from T where ID = 3"});
        remove.execute();
    }
    batch.addToGroup({keys[1]}, odd);
    batch.addToGroup({keys[2]}, odd);
    db::Transaction tx(conn);
    try {
        for (const auto& records : batch.take())
            batch.execute(write, records);
        QFAIL("a key without its row was written");
    } catch (const db::Error& e) {
        QVERIFY2(db::KeyedBatchUpdate::RowsGone(e), qPrintable(e.text()));
    }
    read.setLines({"select A from T where ID = 2"});
    read.open();
    QCOMPARE(read.field(0).value().toDouble(), -2.0);
}

// Types, nulls, Japanese text and row keys as the driver gives them; the reader stops when
// told; a statement the engine refuses comes with the engine's text.
void TestDb::bulkReadGivesWhatTheDriverGives() {
    TestWorkspace ws;
    const QStringList params = EmbeddedParams(ws.root() + "/A.FDB");
    db::Connection conn("t");
    conn.setParams(QStringList{"CreateDatabase=true"} + params);
    db::Statement st(conn);
    st.setLines({"create table B (S smallint, I integer, D double precision, "
                 "N varchar(40), C char(4))"});
    st.execute();
    st.setLines({"insert into B values (-3, 70000, 0.1, '型枠工（普通） ', 'ab')"});
    st.execute();
    st.setLines({"insert into B values (null, null, null, null, null)"});
    st.execute();
    st.setLines({"insert into B values (5, -1, -0e0, '', 'ｱｲｳｴ')"});
    st.execute();

    const QString select = "select rdb$db_key, S, I, D, N, C from B";
    st.setLines({"select " + db::KeyedBatchUpdate::RowKeySelect() + ", S, I, D, N, C from B"});
    std::vector<QVariantList> driver;
    for (st.open(); !st.eof(); st.next()) {
        QVariantList row{db::KeyedBatchUpdate::RowKey(st.field(0))};
        for (int c = 1; c < 6; ++c)
            row << st.field(c).value();
        driver.push_back(row);
    }
    st.close();
    conn.close();

    std::vector<QVariantList> bulk;
    db::BulkRead::Run(db::ConnectionParams(params), select, [&](const db::BulkRead::Row& row) {
        QVariantList values{row.bytes(0).toByteArray()};
        for (int c = 1; c < 6; ++c)
            values << row.value(c);
        if (!row.isNull(4))
            values << QString::fromUtf8(row.bytes(4)) << row.integer(1) << row.real(3);
        bulk.push_back(values);
        return true;
    });
    QCOMPARE(bulk.size(), driver.size());
    for (size_t r = 0; r < bulk.size(); ++r) {
        for (int c = 0; c < 6; ++c) {
            QCOMPARE(bulk[r][c].metaType(), driver[r][c].metaType());
            QCOMPARE(bulk[r][c].isNull(), driver[r][c].isNull());
            QCOMPARE(bulk[r][c], driver[r][c]);
        }
        if (!driver[r][4].isNull()) {
            QCOMPARE(bulk[r][6], driver[r][4]);
            QCOMPARE(bulk[r][7].toLongLong(), driver[r][1].toLongLong());
            QVERIFY(SameDouble(bulk[r][8], driver[r][3]));
        }
    }

    int seen = 0;
    db::BulkRead::Run(db::ConnectionParams(params), select,
                      [&](const db::BulkRead::Row&) { return ++seen < 2; });
    QCOMPARE(seen, 2);
    try {
        db::BulkRead::Run(db::ConnectionParams(params), "select X from NO_SUCH_TABLE",
                          [](const db::BulkRead::Row&) { return true; });
        QFAIL("an unknown table was read");
    } catch (const db::Error& e) {
        QVERIFY2(e.text().contains("NO_SUCH_TABLE"), qPrintable(e.text()));
    }
}

void TestDb::serverOverTcpIp() {
    const auto server = TestServer::fromEnvironment();
    if (!server)
        QSKIP(kNoServerMessage);
    TestWorkspace ws;
    const QString path = TestServer::makeServerFolder(ws.root()) + "/TCP.FDB";
    db::CreateDatabase(db::ConnectionParams(server->params(path)));
    db::Connection conn("tcp");
    conn.setParams(server->params(path));
    db::Statement st(conn);
    st.add("select mon$remote_protocol from mon$attachments where mon$attachment_id = "
           "current_connection");
    st.open();
    QCOMPARE(st.field(0).asString().trimmed(), QString("TCPv4"));

    db::Connection wrong("tcp");
    QStringList bad = server->params(path);
    bad.replaceInStrings(QRegularExpression("^Password=.*"), "Password=wrong-password");
    wrong.setParams(bad);
    QVERIFY_THROWS_EXCEPTION(db::Error, wrong.open());
}

void TestDb::serverSjisDatabaseKeepsJapaneseText() {
    const auto server = TestServer::fromEnvironment();
    if (!server)
        QSKIP(kNoServerMessage);
    TestWorkspace ws;
    const QString path = TestServer::makeServerFolder(ws.root()) + "/SJIS.FDB";
    db::CreateDatabase(db::ConnectionParams(server->params(path)), "SJIS_0208");
    db::Connection conn("sjis");
    conn.setParams(server->params(path));
    db::Statement st(conn);
    st.add("create table T (NAME_01 varchar(40))");
    st.execute();
    const QString text = QStringLiteral("コンクリート打設工 ▲ ﾎﾞﾙﾄ 〜 ￥");
    st.clear();
    st.add("insert into T values (:NAME_01)");
    st.bind("NAME_01", text);
    st.execute();
    st.clear();
    st.add("select NAME_01, (select rdb$character_set_name from rdb$database) from T");
    st.open();
    QCOMPARE(st.field(0).asString(), text);
    QCOMPARE(st.field(1).asString().trimmed(), QString("SJIS_0208"));
}

QTEST_GUILESS_MAIN(TestDb)
#include "test_db.moc"
