#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "sampledb/SampleDb.h"
#include "support/TestServer.h"
#include "support/TestWorkspace.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QtTest>
#include <algorithm>
#include <memory>

using namespace testsupport;
using sampledb::SampleSize;

namespace {

int Count(db::Connection& connection, const QString& sql, const QString& text = {}) {
    db::Statement st(connection);
    st.add(sql);
    if (!text.isNull())
        st.bind("T", text);
    st.open();
    return st.field(0).asInteger();
}

// A table's whole content in key order. Each row comes as one text made by the database
// (nulls apart from empty texts), which reads far faster than field by field.
QByteArray Digest(db::Connection& connection, const QString& table, const QString& order) {
    QStringList columns;
    {
        db::Statement st(connection);
        st.add("select trim(rdb$field_name) from rdb$relation_fields");
        st.add("where rdb$relation_name = :T order by rdb$field_position");
        st.bind("T", table);
        for (st.open(); !st.eof(); st.next())
            columns << QString("iif(%1 is null, 'N', 'V' || cast(%1 as varchar(200)))")
                           .arg(st.field(0).asString());
    }
    db::Statement st(connection);
    st.add("select " + columns.join(" || '|' || ") + " from " + table);
    st.add("order by " + order);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    int rows = 0;
    for (st.open(); !st.eof(); st.next(), ++rows)
        hash.addData(st.field(0).asString().toUtf8() + '\n');
    return QByteArray::number(rows) + ':' + hash.result().toHex();
}

const QList<QPair<QString, QString>> kTables = {
    {"MAS_BUI", "CNT"},    {"MAS_SIAGE01", "BUI, CNT"}, {"MAS_SIAGE02", "BUI, BANGOU, CNT"},
    {"MAS_BUZAI", "M_NO"}, {"LOOK_TANI", "CD"},         {"LOOK_KAMOKU", "CD"},
};

QMap<QString, QByteArray> Digests(db::Connection& connection) {
    QMap<QString, QByteArray> digests;
    for (const auto& [table, order] : kTables)
        digests.insert(table, Digest(connection, table, order));
    return digests;
}

bool IsHalfWidthKana(QChar c) {
    return c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F;
}

int CountHalfWidthKana(db::Connection& connection, const QString& sql) {
    db::Statement st(connection);
    st.add(sql);
    st.open();
    int n = 0;
    for (; !st.eof(); st.next()) {
        const QString name = st.field(0).asString();
        n += std::any_of(name.begin(), name.end(), IsHalfWidthKana) ? 1 : 0;
    }
    return n;
}

} // namespace

class TestSampleDb : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rowCounts_data();
    void rowCounts();
    void noFaults_data();
    void noFaults();
    void membersCarryTheOddities_data();
    void membersCarryTheOddities();
    void halfWidthKatakanaInMembersAndDetails();
    void sameContentEveryTime();
    void jisOnlyContentFitsSjisDatabase();
    void refusesExistingFile();
    void sjisDatabaseOverServer();

private:
    TestWorkspace ws_;
    std::unique_ptr<db::Connection> demo_;
    std::unique_ptr<db::Connection> sjis_;
    sampledb::SampleCounts counts_;
    sampledb::SampleCounts sjisCounts_;
};

void TestSampleDb::initTestCase() {
    QVERIFY(ws_.isValid());
    counts_ = sampledb::CreateSampleDatabase(
        db::ConnectionParams(EmbeddedParams(ws_.sharedDatabase())), SampleSize::Demo);
    demo_ = std::make_unique<db::Connection>("demo");
    demo_->setParams(EmbeddedParams(ws_.sharedDatabase()));
    // The engine refuses characters outside JIS X 0208 here, so making it proves the content.
    const QString sjis = ws_.root() + "/SJIS.FDB";
    sjisCounts_ = sampledb::CreateSampleDatabase(db::ConnectionParams(EmbeddedParams(sjis)),
                                                 SampleSize::Demo, "SJIS_0208");
    sjis_ = std::make_unique<db::Connection>("sjis");
    sjis_->setParams(EmbeddedParams(sjis));
}

void TestSampleDb::rowCounts_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("reported");
    QTest::addColumn<int>("atLeast");
    QTest::addColumn<int>("atMost");
    QTest::newRow("categories") << "MAS_BUI" << counts_.categories << 30 << 30;
    QTest::newRow("summaries") << "MAS_SIAGE01" << counts_.summaries << 450 << 750;
    QTest::newRow("details") << "MAS_SIAGE02" << counts_.details << 7500 << 12500;
    QTest::newRow("members") << "MAS_BUZAI" << counts_.members << 4000 << 6000;
    QTest::newRow("units") << "LOOK_TANI" << counts_.units << 20 << 60;
    QTest::newRow("cost categories, seeded by the program") << "LOOK_KAMOKU" << 0 << 0 << 0;
}

void TestSampleDb::rowCounts() {
    QFETCH(QString, table);
    QFETCH(int, reported);
    QFETCH(int, atLeast);
    QFETCH(int, atMost);
    const int rows = Count(*demo_, "select count(*) from " + table);
    QCOMPARE(rows, reported);
    QVERIFY2(rows >= atLeast && rows <= atMost, qPrintable(QString::number(rows)));
}

// Each query counts rows that break a rule of the suite's master; all must find none.
void TestSampleDb::noFaults_data() {
    QTest::addColumn<QString>("sql");
    QTest::newRow("detail amounts are FLOOR(quantity x price)")
        << "select count(*) from MAS_SIAGE02 where KIN_03 is distinct from FLOOR(TAN_SUU*KIN_01) "
           "or KIN_04 is distinct from FLOOR(TAN_SUU*KIN_02)";
    // The program truncates with a tolerance of 0.0001; no product may sit where that and
    // FLOOR part ways, or registering and recalculating would disagree.
    QTest::newRow("amounts clear of the truncation tolerance")
        << "select count(*) from MAS_SIAGE02 where FLOOR(TAN_SUU*KIN_01 + 0.0001) <> "
           "FLOOR(TAN_SUU*KIN_01) or FLOOR(TAN_SUU*KIN_02 + 0.0001) <> FLOOR(TAN_SUU*KIN_02)";
    QTest::newRow("no missing or negative quantities and prices")
        << "select count(*) from MAS_SIAGE02 where not (TAN_SUU > 0 and KIN_01 >= 0 and "
           "KIN_02 >= 0)";
    QTest::newRow("quantities with at most four decimals")
        << "select count(*) from MAS_SIAGE02 where abs(TAN_SUU*10000 - round(TAN_SUU*10000)) > "
           "1e-6";
    QTest::newRow("summary prices are the sums of their details")
        << "select count(*) from MAS_SIAGE01 s where "
           "s.KIN_01 is distinct from (select coalesce(sum(d.KIN_03), 0) from MAS_SIAGE02 d "
           "where d.BUI = s.BUI and d.BANGOU = s.BANGOU) or "
           "s.KIN_02 is distinct from (select coalesce(sum(d.KIN_04), 0) from MAS_SIAGE02 d "
           "where d.BUI = s.BUI and d.BANGOU = s.BANGOU)";
    QTest::newRow("details without their summary")
        << "select count(*) from MAS_SIAGE02 d where not exists (select 1 from MAS_SIAGE01 s "
           "where s.BUI = d.BUI and s.BANGOU = d.BANGOU)";
    QTest::newRow("summaries without their category")
        << "select count(*) from MAS_SIAGE01 s where not exists (select 1 from MAS_BUI b "
           "where b.BUI = s.BUI)";
    QTest::newRow("summary numbers used twice in a category")
        << "select count(*) from (select BUI, BANGOU from MAS_SIAGE01 group by BUI, BANGOU "
           "having count(*) > 1)";
    QTest::newRow("categories not numbered 1..n, or numbered like their CNT")
        << "select count(*) from MAS_BUI b where b.CNT < 1 or b.CNT > (select count(*) from "
           "MAS_BUI) or b.BUI = b.CNT or exists (select 1 from MAS_BUI o where o.CNT = b.CNT "
           "and o.BUI <> b.BUI)";
    QTest::newRow("summaries not numbered 1..n per category")
        << "select count(*) from (select BUI from MAS_SIAGE01 group by BUI having min(CNT) <> 1 "
           "or max(CNT) <> count(*) or count(distinct CNT) <> count(*))";
    QTest::newRow("details not numbered 1..n per summary")
        << "select count(*) from (select BUI, BANGOU from MAS_SIAGE02 group by BUI, BANGOU "
           "having min(CNT) <> 1 or max(CNT) <> count(*) or count(distinct CNT) <> count(*))";
    QTest::newRow("lists already stored in cost-category order")
        << "select count(*) from MAS_SIAGE01 s where (select count(*) from MAS_SIAGE02 d where "
           "d.BUI = s.BUI and d.BANGOU = s.BANGOU) > 1 and not exists (select 1 from "
           "MAS_SIAGE02 a join MAS_SIAGE02 b on b.BUI = a.BUI and b.BANGOU = a.BANGOU and "
           "b.CNT > a.CNT and b.KAMOKU < a.KAMOKU where a.BUI = s.BUI and a.BANGOU = s.BANGOU)";
    QTest::newRow("cost categories outside 100..599")
        << "select count(*) from MAS_SIAGE02 where KAMOKU is null or KAMOKU < 100 or KAMOKU > 599";
    QTest::newRow("unit codes used twice")
        << "select count(*) from (select CD from LOOK_TANI group by CD having count(*) > 1)";
}

void TestSampleDb::noFaults() {
    QFETCH(QString, sql);
    QCOMPARE(Count(*demo_, sql), 0);
}

void TestSampleDb::membersCarryTheOddities_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("text");
    const QString contains = "position(cast(:T as varchar(20)) in NAME01) > 0";
    QTest::newRow("end-dated") << "E_DATE04 is not null" << QString();
    QTest::newRow("name longer than a detail takes") << "char_length(NAME01) > 40" << QString();
    QTest::newRow("remark longer than a detail takes") << "char_length(NAME02) > 40" << QString();
    QTest::newRow("unit longer than a detail takes") << "char_length(TANI) > 6" << QString();
    QTest::newRow("no unit and no price") << "TANI is null and KIN_01 is null" << QString();
    QTest::newRow("only a remark") << "NAME01 is null and NAME02 is not null" << QString();
    QTest::newRow("price with sen") << "KIN_01 <> floor(KIN_01)" << QString();
    QTest::newRow("single quote") << contains << "'";
    QTest::newRow("percent sign") << contains << "%";
    QTest::newRow("underscore") << contains << "_";
    QTest::newRow("Latin form") << contains << "PVC pipe";
    QTest::newRow("full-width Latin") << contains << QStringLiteral("ＳＵＳ");
}

void TestSampleDb::membersCarryTheOddities() {
    QFETCH(QString, where);
    QFETCH(QString, text);
    QVERIFY(Count(*demo_, "select count(*) from MAS_BUZAI where " + where, text) > 0);
}

void TestSampleDb::halfWidthKatakanaInMembersAndDetails() {
    // Searches typed in hiragana must find these through the half-width form.
    QVERIFY(CountHalfWidthKana(*demo_, "select NAME01 from MAS_BUZAI") > 20);
    QVERIFY(CountHalfWidthKana(*demo_, "select NAME_01 from MAS_SIAGE02") > 20);
    QCOMPARE(Count(*demo_, "select count(*) from MAS_BUZAI where NAME01 = :T",
                   QStringLiteral("ﾎﾞﾙﾄ M12")),
             1);
}

void TestSampleDb::sameContentEveryTime() {
    const QString again = ws_.root() + "/AGAIN.FDB";
    sampledb::CreateSampleDatabase(db::ConnectionParams(EmbeddedParams(again)), SampleSize::Demo);
    db::Connection second("again");
    second.setParams(EmbeddedParams(again));
    const auto first = Digests(*demo_);
    const auto other = Digests(second);
    for (const auto& [table, order] : kTables)
        QCOMPARE(other.value(table), first.value(table));
}

void TestSampleDb::jisOnlyContentFitsSjisDatabase() {
    QCOMPARE(sjisCounts_.members, counts_.members);
    {
        db::Statement st(*sjis_);
        st.add("select rdb$character_set_name from rdb$database");
        st.open();
        QCOMPARE(st.field(0).asString().trimmed(), QString("SJIS_0208"));
    }
    // Only a few members with Unicode-only characters set the UTF8 sample apart.
    QCOMPARE(Digest(*sjis_, "MAS_SIAGE02", "BUI, BANGOU, CNT"),
             Digest(*demo_, "MAS_SIAGE02", "BUI, BANGOU, CNT"));
    // Filling the SJIS_0208 database proved the rest holds none of them.
    const QString sql = "select count(*) from MAS_BUZAI where position(cast(:T as varchar(4)) "
                        "in coalesce(NAME01, '') || coalesce(NAME02, '')) > 0";
    for (const char* extended : {"髙", "№", "①", "～", "－", "∥", "￢"})
        QVERIFY2(Count(*demo_, sql, QString::fromUtf8(extended)) > 0, extended);
}

void TestSampleDb::refusesExistingFile() {
    const qint64 size = QFileInfo(ws_.sharedDatabase()).size();
    try {
        sampledb::CreateSampleDatabase(db::ConnectionParams(EmbeddedParams(ws_.sharedDatabase())),
                                       SampleSize::Demo);
        QFAIL("an existing file must be refused");
    } catch (const db::Error& e) {
        QVERIFY2(e.text().contains(ws_.sharedDatabase()), qPrintable(e.text()));
    }
    QCOMPARE(QFileInfo(ws_.sharedDatabase()).size(), size);
    QCOMPARE(Count(*demo_, "select count(*) from MAS_BUI"), 30);
}

void TestSampleDb::sjisDatabaseOverServer() {
    const auto server = TestServer::fromEnvironment();
    if (!server)
        QSKIP(kNoServerMessage);
    TestWorkspace ws;
    const QString path = TestServer::makeServerFolder(ws.root()) + "/SJIS.FDB";
    const db::ConnectionParams params(server->params(path));
    sampledb::CreateSampleDatabase(params, SampleSize::Demo, "SJIS_0208");
    db::Connection remote("tcp");
    remote.setParams(params.lines());
    {
        db::Statement st(remote);
        st.add("select rdb$character_set_name from rdb$database");
        st.open();
        QCOMPARE(st.field(0).asString().trimmed(), QString("SJIS_0208"));
    }
    // Through the server the content arrives as it does embedded.
    QCOMPARE(Digest(remote, "MAS_BUZAI", "M_NO"), Digest(*sjis_, "MAS_BUZAI", "M_NO"));
    QCOMPARE(Digest(remote, "MAS_SIAGE02", "BUI, BANGOU, CNT"),
             Digest(*sjis_, "MAS_SIAGE02", "BUI, BANGOU, CNT"));
}

QTEST_GUILESS_MAIN(TestSampleDb)
#include "test_sampledb.moc"
