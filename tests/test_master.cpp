#include "app/Application.h"
#include "data/Loads.h"
#include "data/TableLayouts.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "master/MasterCommands.h"
#include "master/Undo.h"
#include "sampledb/SampleDb.h"
#include "support/ProgramRun.h"
#include "support/ServerSuite.h"
#include "support/TestServer.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <optional>
#include <thread>

using namespace testsupport;

namespace {

// Four categories; category 10 holds summaries 1 and 2, summary 1 with three details.
const QStringList kSuiteRows{
    "insert into MAS_BUI (CNT, BUI, NAME_01) values (1, 10, '土工事')",
    "insert into MAS_BUI (CNT, BUI, NAME_01) values (2, 20, 'コンクリート工事')",
    "insert into MAS_BUI (CNT, BUI, NAME_01) values (3, 30, '型枠工事')",
    "insert into MAS_BUI (CNT, BUI, NAME_01) values (4, 40, '鉄筋工事')",
    "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, KIN_01, KIN_02) values (1, 10, 1, "
    "'根切り', 7, 8)",
    "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, KIN_01, KIN_02) values (2, 10, 2, "
    "'埋戻し', 5, 6)",
    "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, KIN_01, KIN_02) values (1, 20, 1, "
    "'打設', 1, 2)",
    "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, TAN_SUU, KIN_01, KIN_02, "
    "TAN) "
    "values (1, 10, 1, 101, '砕石', 1.5, 1000, 1200, 'm3')",
    "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, TAN_SUU, KIN_01, KIN_02, "
    "TAN) "
    "values (2, 10, 1, 201, '普通作業員', 0.5, 18000, 21000, '人')",
    "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, TAN_SUU, KIN_01, KIN_02) "
    "values (3, 10, 1, 401, '運搬費', 1, 500, 600)",
    "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, KAMOKU, NAME_01, TAN_SUU, KIN_01) "
    "values (1, 20, 1, 101, '生コン', 1, 15000)"};

void FillSuite(const QString& shared, const QString& characterSet = QStringLiteral("UTF8")) {
    MakeEmptySuite(shared, characterSet);
    RunSql(shared, kSuiteRows);
}

// The engine's own recalculation: every detail amount, then the summaries that have details.
const QStringList kSetBasedRecalculation{
    "update MAS_SIAGE02 set KIN_03=FLOOR(TAN_SUU*KIN_01), KIN_04=FLOOR(TAN_SUU*KIN_02)",
    "update MAS_SIAGE01 s set"
    "  KIN_01=(select coalesce(sum(KIN_03), 0) from MAS_SIAGE02 d where d.BUI=s.BUI and "
    "d.BANGOU=s.BANGOU),"
    "  KIN_02=(select coalesce(sum(KIN_04), 0) from MAS_SIAGE02 d where d.BUI=s.BUI and "
    "d.BANGOU=s.BANGOU)"
    "  where exists (select 1 from MAS_SIAGE02 d where d.BUI=s.BUI and d.BANGOU=s.BANGOU)"};

// The amounts and prices of every stored row as exact doubles (the sign of zero included),
// and the record version of each row: it moves whenever the row is written.
struct StoredMaster {
    QStringList values;
    QStringList versions;
    explicit StoredMaster(const QString& path) {
        db::Connection conn("stored");
        conn.setParams(EmbeddedParams(path));
        db::Statement st(conn);
        st.setLines({"select 'S', BUI, BANGOU, CNT, KIN_01, KIN_02, rdb$record_version",
                     "from MAS_SIAGE01 union all",
                     "select 'D', BUI, BANGOU, CNT, KIN_03, KIN_04, rdb$record_version",
                     "from MAS_SIAGE02 order by 1, 2, 3, 4"});
        const auto exact = [](const db::Field& f) {
            if (f.isNull())
                return QStringLiteral("null");
            const double d = f.value().toDouble();
            return d == 0 && std::signbit(d) ? QStringLiteral("-0") : QString::number(d, 'g', 17);
        };
        for (st.open(); !st.eof(); st.next()) {
            values << QStringList{st.field(0).asString(), st.field(1).asString(),
                                  st.field(2).asString(), st.field(3).asString(),
                                  exact(st.field(4)),     exact(st.field(5))}
                          .join('|');
            versions << st.field(6).asString();
        }
    }
};

// A whole-database picture of the shared master, to show that nothing changed.
QStringList SharedSnapshot(const QString& shared) {
    return QueryRows(shared,
                     "select 'B', CNT, BUI, NAME_01, null, null, null, null, null from MAS_BUI "
                     "union all select 'S', CNT, BUI, BANGOU, NAME_01, KIN_01, KIN_02, null, null "
                     "from MAS_SIAGE01 union all select 'D', CNT, BUI, BANGOU, NAME_01, TAN_SUU, "
                     "KIN_01, KIN_03, KIN_04 from MAS_SIAGE02 order by 1, 3, 4, 2");
}

struct Host {
    bool answer = true;
    QStringList questions;
    int loads = 0;
    int progressMax = -1;
    int steps = 0;
    master::MasterHost host;
    explicit Host(TDM2& dm) {
        host.confirm = [this](const QString& q) {
            questions << q;
            return answer;
        };
        host.loadCategories = [this, &dm] {
            ++loads;
            data::LoadCategories(dm);
        };
        host.loadSummaries = [this, &dm] {
            ++loads;
            data::LoadSummaries(dm);
        };
        host.progressStart = [this](int max) { progressMax = max; };
        host.progressStep = [this] { ++steps; };
        host.progressEnd = [] {};
    }
};

// A data module opened on a workspace, as the start-up leaves it.
struct Module {
    TDM2 dm;
    explicit Module(const TestWorkspace& ws) {
        QDir().mkpath(ws.localDir());
        dm.DataModuleCreate(ws.workDir(), ws.root());
        dm.OpenDatabases(ws.root());
        data::RebuildWorkTables(dm.FDQ_UP);
        data::LoadCategories(dm);
    }
    void openDetails(int category, int summary) {
        dm.FDQ_1.moveTo(category);
        data::LoadSummaries(dm);
        dm.FDQ_2.moveTo(summary);
        data::LoadDetails(dm);
    }
};

QString ErrorOf(const std::function<void()>& command) {
    try {
        command();
    } catch (const db::Error& e) {
        return e.text();
    }
    return QString();
}

// A window that asks to be painted again and again, and counts how often it was.
class PaintCounter : public QWidget {
public:
    PaintCounter() {
        resize(80, 40);
        connect(&tick_, &QTimer::timeout, this, [this] { update(); });
        tick_.start(50);
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }

private:
    QTimer tick_;
};

// Every column of every master row, each value exactly (doubles to the last bit, text with its
// length, null apart from empty), in stored order: what an undo must give back byte for byte.
QStringList ExactMaster(const QString& shared) {
    db::Connection connection("exact");
    connection.setParams(EmbeddedParams(shared));
    db::Statement st(connection);
    QStringList rows;
    for (const QString table : {"MAS_BUI", "MAS_SIAGE01", "MAS_SIAGE02"}) {
        st.setLines({"select * from " + table + " order by BUI, " +
                     (table == "MAS_SIAGE02" ? "BANGOU, " : "") + "CNT"});
        st.open();
        for (; !st.eof(); st.next()) {
            QStringList values{table};
            for (int i = 0; i < st.fieldCount(); ++i) {
                const QVariant v = st.field(i).value();
                if (v.isNull())
                    values << "null";
                else if (v.typeId() == QMetaType::Double)
                    values << QString::number(v.toDouble(), 'g', 17);
                else
                    values << QStringLiteral("%1[%2]").arg(v.toString()).arg(v.toString().size());
            }
            rows << values.join('|');
        }
        st.close();
    }
    return rows;
}

// The suite of kSuiteRows with the detail columns this program never writes filled in, values
// whose decimal forms round, and text that is empty rather than null.
void FillSuiteForUndo(const QString& shared) {
    FillSuite(shared);
    RunSql(shared,
           {"update MAS_SIAGE02 set NAME_03 = '備考' || CNT, WHSUU = 0.1 + 0.2 * CNT, "
            "BL_KUBUN = 3, T_CD_2 = 700 + CNT where BUI = 10",
            "update MAS_SIAGE02 set NAME_02 = '', KIN_03 = 1e-300 where CNT = 2",
            "update MAS_SIAGE01 set NAME_02 = 'ｍ３当り', TAN = '' where BUI = 10 and BANGOU = 1",
            "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, NAME_01, TAN_SUU) values (1, 10, 2, "
            "'埋戻し土', 1.0 / 3)"});
}

// Runs one writer of the shared master on a module whose detail list is category 10,
// summary 1, with a change for the write to make.
void RunWriter(Module& m, master::MasterHost& host, const QString& writer) {
    if (writer == "details") {
        m.dm.FDQ_3.moveTo(2);
        m.dm.FDQ_3.edit();
        m.dm.FDQ_3.setValue("TAN_SUU", 2.5);
        m.dm.FDQ_3.post();
        m.dm.FDQ_3.moveTo(3);
        m.dm.FDQ_3.edit();
        m.dm.FDQ_3.setValue("NAME_01", QVariant());
        m.dm.FDQ_3.post();
        master::RegisterDetails(m.dm, host, true);
    } else if (writer == "summaries") {
        m.dm.FDQ_2.moveTo(1);
        m.dm.FDQ_2.edit();
        m.dm.FDQ_2.setValue("NAME_01", QStringLiteral("根切り（改）"));
        m.dm.FDQ_2.post();
        master::RegisterSummaries(m.dm, host, true);
    } else if (writer == "category") {
        master::RegisterCategory(m.dm, host, "2", QStringLiteral("防水工事"));
    } else if (writer == "deleteCategory") {
        m.dm.FDQ_1.moveTo(1);
        master::DeleteCategory(m.dm, host);
    } else if (writer == "deleteSummary") {
        master::DeleteSummary(m.dm, host);
    } else if (writer == "revision") {
        master::LoadRevisionList(m.dm, QStringLiteral("砕石"), QStringLiteral("運搬費"), 0);
        for (int row = 1; row <= m.dm.FDQ_0.recordCount(); ++row) {
            m.dm.FDQ_0.moveTo(row);
            m.dm.FDQ_0.edit();
            m.dm.FDQ_0.setValue("KIN_01", 1234.5);
            m.dm.FDQ_0.setValue("KAMOKU", 150);
            m.dm.FDQ_0.post();
        }
        master::WriteRevisedPrices(m.dm, host);
    } else {
        QFAIL(qPrintable("unknown writer " + writer));
    }
}

void AddWriters() {
    QTest::addColumn<QString>("writer");
    for (const char* writer :
         {"details", "summaries", "category", "deleteCategory", "deleteSummary", "revision"})
        QTest::newRow(writer) << QString(writer);
}

// F11 as a test runs it: yes to the question.
QString UndoError(Module& m, Host& h) {
    return ErrorOf(
        [&] { QCOMPARE(master::UndoLastWrite(m.dm, h.host), master::UndoOutcome::Undone); });
}

// A fresh suite on which one writer has run, and the master as it was before.
struct WrittenSuite {
    TestWorkspace ws;
    QStringList before;
    std::optional<Module> m;
    std::optional<Host> h;
    explicit WrittenSuite(const QString& writer) {
        FillSuiteForUndo(ws.sharedDatabase());
        m.emplace(ws);
        m->openDetails(1, 1);
        h.emplace(m->dm);
        before = master();
        RunWriter(*m, h->host, writer);
    }
    QStringList master() const { return ExactMaster(ws.sharedDatabase()); }
    QString undo() { return UndoError(*m, *h); }
};

} // namespace

class TestMaster : public QObject {
    Q_OBJECT

private slots:
    void categoryRegistration_data();
    void categoryRegistration();
    void detailRegistration();
    void detailRegistrationOfUnnamedRowsOnly();
    void summaryRegistration();
    void summariesOfACategoryDeletedElsewhereAreRefused();
    void answeringNoChangesNothing();
    void recalculation();
    void deletion();
    void faultsLeaveEverythingAsItWas_data();
    void faultsLeaveEverythingAsItWas();
    void concurrentRegistrationsDoNotMix();
    void firstCategoriesFromTwoTerminalsExcludeEachOther();
    void sjisSharedDatabaseStoresCodePageForms();
    void sjisSharedDatabaseRefusesWhatItCannotHold_data();
    void sjisSharedDatabaseRefusesWhatItCannotHold();
    void categoryCommandsSeeTheSharedList();
    void detailsNeedTheirSummaryRegistered();
    void waitForAnotherTerminalIsBounded();
    void categoryListFollowsTheSharedMasterAfterItsCommit();
    void undoGivesBackEachWrite_data();
    void undoGivesBackEachWrite();
    void undoRefusesRowsAnotherTerminalChanged_data();
    void undoRefusesRowsAnotherTerminalChanged();
    void undoFaultsLeaveTheMasterAsItWas_data();
    void undoFaultsLeaveTheMasterAsItWas();
    void undoSurvivesARestart();
};

void TestMaster::categoryRegistration_data() {
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    const QStringList unchanged{"1|10|土工事", "2|20|コンクリート工事", "3|30|型枠工事",
                                "4|40|鉄筋工事"};
    QTest::newRow("position 3") << "3"
                                << "防水工事"
                                << QStringList{"1|10|土工事", "2|20|コンクリート工事",
                                               "3|41|防水工事", "4|30|型枠工事", "5|40|鉄筋工事"};
    QTest::newRow("position 99 goes last")
        << "99"
        << "土工事"
        << QStringList{"1|10|土工事", "2|20|コンクリート工事", "3|30|型枠工事", "4|40|鉄筋工事",
                       "5|41|土工事"};
    QTest::newRow("position 0") << "0"
                                << "X" << unchanged;
    QTest::newRow("position -1") << "-1"
                                 << "X" << unchanged;
    QTest::newRow("not a number") << "abc"
                                  << "X" << unchanged;
    QTest::newRow("empty name") << "2"
                                << "" << unchanged;
}

void TestMaster::categoryRegistration() {
    QFETCH(QString, position);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    Module m(ws);
    Host h(m.dm);
    master::RegisterCategory(m.dm, h.host, position, name);
    QCOMPARE(QueryRows(ws.sharedDatabase(), "select CNT, BUI, NAME_01 from MAS_BUI order by CNT"),
             expected);
    QVERIFY(h.questions.isEmpty());
    QCOMPARE(m.dm.FDQ_1.recordCount(), expected.size());
}

void TestMaster::detailRegistration() {
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    Module m(ws);
    m.openDetails(1, 1);
    db::Dataset& details = m.dm.FDQ_3;
    QCOMPARE(details.recordCount(), 3);
    // Appending rewrites the list from the table, so the cached edits come after it.
    details.append();
    details.append();
    auto set = [&](int recNo, const char* field, const QVariant& value) {
        details.moveTo(recNo);
        details.edit();
        details.setValue(field, value);
        details.post();
    };
    // Quantities to round, an unnamed row between named ones and unnamed rows at the end; the
    // edits stay in the cache, unsaved, and are registered all the same.
    set(1, "TAN_SUU", 1.23455);
    set(2, "NAME_01", QVariant());
    set(3, "TAN_SUU", -1.23455);
    set(3, "KIN_02", 1001.0);
    set(5, "NAME_01", QStringLiteral("追加"));
    set(5, "TAN_SUU", 2.0);
    set(5, "KIN_01", 100.0);
    // Texts are stored as held: an empty text stays empty, a null stays null.
    set(1, "NAME_02", QStringLiteral(""));
    set(5, "TAN", QStringLiteral(""));
    QCOMPARE(details.recordCount(), 5);

    Host h(m.dm);
    master::RegisterDetails(m.dm, h.host, true);
    QCOMPARE(h.questions,
             QStringList{QStringLiteral("根切り\n\r \n\r指定区分の歩掛マスターを登録しますか？")});
    QCOMPARE(QueryRows(ws.sharedDatabase(),
                       "select CNT, BUI, BANGOU, KAMOKU, NAME_01, NAME_02, TAN_SUU, KIN_03, "
                       "KIN_04, TAN from MAS_SIAGE02 where BUI = 10 and BANGOU = 1 order by CNT"),
             (QStringList{"1|10|1|101|砕石||1.2346|1234|1481|m3",
                          "2|10|1|401|運搬費|null|-1.2346|-617|-1235|null",
                          "3|10|1|null|追加|null|2|200|0|"}));
    QCOMPARE(QueryRows(ws.sharedDatabase(),
                       "select KIN_01, KIN_02 from MAS_SIAGE01 where BUI = 10 and BANGOU = 1"),
             QStringList{"817|246"});
    // Other summaries untouched.
    QCOMPARE(QueryRows(ws.sharedDatabase(), "select count(*) from MAS_SIAGE02 where BUI = 20"),
             QStringList{"1"});
    QCOMPARE(details.recNo(), 1);
}

void TestMaster::detailRegistrationOfUnnamedRowsOnly() {
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    Module m(ws);
    m.openDetails(1, 1);
    db::Dataset& details = m.dm.FDQ_3;
    for (int i = 0; i < 3; ++i) {
        details.first();
        details.edit();
        details.setValue("NAME_01", QVariant());
        details.post();
        details.next();
    }
    for (int r = 1; r <= 3; ++r) {
        details.moveTo(r);
        details.edit();
        details.setValue("NAME_01", QVariant());
        details.post();
    }
    Host h(m.dm);
    master::RegisterDetails(m.dm, h.host, true);
    QCOMPARE(QueryRows(ws.sharedDatabase(),
                       "select count(*) from MAS_SIAGE02 where BUI = 10 and BANGOU = 1"),
             QStringList{"0"});
    QCOMPARE(QueryRows(ws.sharedDatabase(),
                       "select KIN_01, KIN_02 from MAS_SIAGE01 where BUI = 10 and BANGOU = 1"),
             QStringList{"0|0"});
}

void TestMaster::summaryRegistration() {
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    Module m(ws);
    m.openDetails(1, 1);
    m.dm.FDQ_2.append();
    m.dm.FDQ_2.edit();
    m.dm.FDQ_2.setValue("NAME_01", "床付け");
    m.dm.FDQ_2.post();
    Host h(m.dm);
    master::RegisterSummaries(m.dm, h.host, true);
    QCOMPARE(h.questions,
             QStringList{QStringLiteral("土工事\n\r \n\r指定区分の集計マスターを登録しますか？")});
    QCOMPARE(QueryRows(ws.sharedDatabase(),
                       "select CNT, BUI, BANGOU, NAME_01 from MAS_SIAGE01 order by BUI, CNT"),
             (QStringList{"1|10|1|根切り", "2|10|2|埋戻し", "3|10|3|床付け", "1|20|1|打設"}));
    // Without a selected category nothing is asked or written.
    master::RegisterSummaries(m.dm, h.host, false);
    QCOMPARE(h.questions.size(), 1);

    // A summary deleted from the list leaves with its details; the others keep theirs.
    m.dm.FDQ_2.moveTo(1);
    m.dm.FDQ_2.remove();
    master::RegisterSummaries(m.dm, h.host, true);
    QCOMPARE(QueryRows(ws.sharedDatabase(), "select BUI, BANGOU, count(*) from MAS_SIAGE02 "
                                            "group by BUI, BANGOU order by BUI, BANGOU"),
             QStringList{"20|1|1"});
    QCOMPARE(
        QueryRows(ws.sharedDatabase(), "select BUI, BANGOU from MAS_SIAGE01 order by BUI, CNT"),
        (QStringList{"10|2", "10|3", "20|1"}));
}

void TestMaster::summariesOfACategoryDeletedElsewhereAreRefused() {
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    Module m(ws);
    m.openDetails(1, 1);
    m.dm.FDQ_2.edit();
    m.dm.FDQ_2.setValue("NAME_01", QStringLiteral("根切り２"));
    m.dm.FDQ_2.post();
    // Another terminal deletes category 10 with everything below it.
    RunSql(ws.sharedDatabase(),
           {"delete from MAS_SIAGE02 where BUI = 10", "delete from MAS_SIAGE01 where BUI = 10",
            "delete from MAS_BUI where BUI = 10"});
    const QStringList before = SharedSnapshot(ws.sharedDatabase());

    Host h(m.dm);
    const QString error = ErrorOf([&] { master::RegisterSummaries(m.dm, h.host, true); });
    QVERIFY2(error.contains(QStringLiteral("他の端末で削除")), qPrintable(error));
    QCOMPARE(SharedSnapshot(ws.sharedDatabase()), before);
    // The lists now show what the shared master holds: three categories, the first one's
    // summaries below them, so that a second F3 cannot store these rows under it.
    QCOMPARE(m.dm.FDQ_1.recordCount(), 3);
    QCOMPARE(m.dm.FDQ_1.field("BUI").asInteger(), 20);
    QCOMPARE(m.dm.FDQ_2.recordCount(), 1);
    QCOMPARE(m.dm.FDQ_2.field("NAME_01").asString(), QStringLiteral("打設"));
}

void TestMaster::answeringNoChangesNothing() {
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    Module m(ws);
    m.openDetails(1, 1);
    const QStringList shared = SharedSnapshot(ws.sharedDatabase());
    const QStringList local = QueryRows(ws.localDatabase(), "select * from MAS_01W order by CNT");
    Host h(m.dm);
    h.answer = false;
    master::RegisterDetails(m.dm, h.host, true);
    master::RegisterSummaries(m.dm, h.host, true);
    master::DeleteSummary(m.dm, h.host);
    master::DeleteCategory(m.dm, h.host);
    QCOMPARE(h.questions.size(), 4);
    QCOMPARE(SharedSnapshot(ws.sharedDatabase()), shared);
    QCOMPARE(QueryRows(ws.localDatabase(), "select * from MAS_01W order by CNT"), local);
}

void TestMaster::recalculation() {
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    RunSql(
        ws.sharedDatabase(),
        {"update MAS_SIAGE02 set TAN_SUU = 1.5, KIN_01 = 1001, KIN_02 = -1001 where NAME_01 = "
         "'砕石'",
         "update MAS_SIAGE02 set TAN_SUU = null where NAME_01 = '運搬費'",
         "update MAS_SIAGE02 set KIN_03 = 99, KIN_04 = 99",
         "update MAS_SIAGE02 set KIN_03 = 9000, KIN_04 = 10500 where NAME_01 = '普通作業員'",
         "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, KIN_01, KIN_02) values (3, 10, 3, "
         "'詳細なし', 77, 88)",
         "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, KIN_01, KIN_02) values (1, 30, 1, 5, 5)",
         "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, NAME_01) values (1, 30, 1, '金額なし')",
         // Up to date already, but for the sign of a zero amount: -0 is what FLOOR gives.
         "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, KIN_01, KIN_02) values (1, 40, 1, 200, 300)",
         "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, NAME_01, TAN_SUU, KIN_01, KIN_02, KIN_03, "
         "KIN_04) values (1, 40, 1, '済み', 2, 100, 150, 200, 300)",
         "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, NAME_01, TAN_SUU, KIN_01, KIN_02, KIN_03, "
         "KIN_04) values (2, 40, 1, '数量ゼロ', 0, -5, 5, 0, 0)",
         // No summary of its own: counted nowhere.
         "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, NAME_01, TAN_SUU, KIN_01) values (1, 10, "
         "null, '番号なし', 1, 7)"});
    // The engine's own set-based statements, on a copy, give the result F7 must store.
    const QString reference = ws.root() + "/REFERENCE.FDB";
    QVERIFY(QFile::copy(ws.sharedDatabase(), reference));
    RunSql(reference, kSetBasedRecalculation);
    const StoredMaster before(ws.sharedDatabase());

    Module m(ws);
    Host h(m.dm);
    master::RecalculatePrices(m.dm, h.host);
    QCOMPARE(QueryRows(ws.sharedDatabase(), "select NAME_01, KIN_03, KIN_04 from MAS_SIAGE02 "
                                            "where BUI < 40 order by BUI, BANGOU, CNT"),
             (QStringList{"番号なし|7|null", "砕石|1501|-1502", "普通作業員|9000|10500",
                          "運搬費|null|null", "生コン|15000|null", "金額なし|null|null"}));
    QCOMPARE(QueryRows(ws.sharedDatabase(),
                       "select BUI, BANGOU, KIN_01, KIN_02 from MAS_SIAGE01 order by BUI, BANGOU"),
             (QStringList{"10|1|10501|8998", "10|2|5|6", "10|3|77|88", "20|1|15000|0", "30|1|0|0",
                          "40|1|200|300"}));
    const StoredMaster after(ws.sharedDatabase());
    QCOMPARE(after.values, StoredMaster(reference).values);
    // A row gets a new record version exactly when its values change.
    int unchanged = 0;
    for (int i = 0; i < after.values.size(); ++i) {
        const bool changed = after.values[i] != before.values[i];
        QVERIFY2((after.versions[i] != before.versions[i]) == changed,
                 qPrintable(before.values[i] + " -> " + after.values[i]));
        unchanged += changed ? 0 : 1;
    }
    QVERIFY(unchanged >= 5);

    // Nothing is stale now: running again writes no row at all.
    master::RecalculatePrices(m.dm, h.host);
    const StoredMaster again(ws.sharedDatabase());
    QCOMPARE(again.values, after.values);
    QCOMPARE(again.versions, after.versions);
}

void TestMaster::deletion() {
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    RunSql(ws.sharedDatabase(),
           {"insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01) values (1, 30, 2, '同番号')",
            "insert into MAS_SIAGE02 (CNT, BUI, BANGOU, NAME_01) values (1, 30, 2, '残る明細')"});
    Module m(ws);
    Host h(m.dm);
    // The second of four categories, with everything below it.
    m.dm.FDQ_1.moveTo(2);
    master::DeleteCategory(m.dm, h.host);
    QCOMPARE(h.questions[0],
             QStringLiteral("コンクリート工事\n\r \n\r指定の区分マスターを削除しますか？\n\r"
                            "関連の歩掛マスターもすべて削除されます。"));
    QCOMPARE(QueryRows(ws.sharedDatabase(), "select CNT, BUI from MAS_BUI order by CNT"),
             (QStringList{"1|10", "2|30", "3|40"}));
    QCOMPARE(QueryRows(ws.sharedDatabase(), "select count(*) from MAS_SIAGE01 where BUI = 20"),
             QStringList{"0"});
    QCOMPARE(QueryRows(ws.sharedDatabase(), "select count(*) from MAS_SIAGE02 where BUI = 20"),
             QStringList{"0"});
    QCOMPARE(m.dm.FDQ_1.recordCount(), 3);

    // The last summary of category 10: exactly its rows go; the list stands on the new last row.
    m.openDetails(1, 2);
    master::DeleteSummary(m.dm, h.host);
    QCOMPARE(
        QueryRows(ws.sharedDatabase(), "select BUI, BANGOU from MAS_SIAGE01 order by BUI, BANGOU"),
        (QStringList{"10|1", "30|2"}));
    QCOMPARE(QueryRows(ws.sharedDatabase(),
                       "select BUI, BANGOU, NAME_01 from MAS_SIAGE02 where BUI = 30"),
             QStringList{"30|2|残る明細"});
    QCOMPARE(m.dm.FDQ_1.recNo(), 1);
    QCOMPARE(m.dm.FDQ_2.recordCount(), 1);
    QCOMPARE(m.dm.FDQ_2.recNo(), 1);
}

void TestMaster::faultsLeaveEverythingAsItWas_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("condition");
    // The first, a middle and the last statement of each command.
    QTest::newRow("details: delete") << "details"
                                     << "MAS_SIAGE02"
                                     << "deleting";
    QTest::newRow("details: middle insert") << "details"
                                            << "MAS_SIAGE02"
                                            << "inserting and new.CNT = 2";
    QTest::newRow("details: summary update") << "details"
                                             << "MAS_SIAGE01"
                                             << "updating";
    QTest::newRow("summaries: delete") << "summaries"
                                       << "MAS_SIAGE01"
                                       << "deleting";
    QTest::newRow("summaries: last insert") << "summaries"
                                            << "MAS_SIAGE01"
                                            << "inserting and new.CNT = 2";
    QTest::newRow("category: delete") << "category"
                                      << "MAS_BUI"
                                      << "deleting";
    QTest::newRow("category: last insert") << "category"
                                           << "MAS_BUI"
                                           << "inserting and new.CNT = 5";
    QTest::newRow("recalculation: details") << "recalculation"
                                            << "MAS_SIAGE02"
                                            << "updating and old.CNT = 1";
    QTest::newRow("recalculation: last summary") << "recalculation"
                                                 << "MAS_SIAGE01"
                                                 << "updating and old.BUI = 20";
    QTest::newRow("delete category: first") << "deleteCategory"
                                            << "MAS_SIAGE01"
                                            << "deleting";
    QTest::newRow("delete category: last insert") << "deleteCategory"
                                                  << "MAS_BUI"
                                                  << "inserting and new.CNT = 3";
    QTest::newRow("delete summary: details") << "deleteSummary"
                                             << "MAS_SIAGE02"
                                             << "deleting";
}

void TestMaster::faultsLeaveEverythingAsItWas() {
    QFETCH(QString, command);
    QFETCH(QString, table);
    QFETCH(QString, condition);
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    Module m(ws);
    m.openDetails(1, 1);
    InjectFault(ws.sharedDatabase(), table, condition);
    const QStringList shared = SharedSnapshot(ws.sharedDatabase());
    const QStringList local = QueryRows(
        ws.localDatabase(), "select 'C', CNT, BUI, NAME_01 from MAS_01W "
                            "union all select 'D', CNT, BUI, NAME_01 from MAS_03 order by 1, 2");
    Host h(m.dm);
    try {
        if (command == "details")
            master::RegisterDetails(m.dm, h.host, true);
        else if (command == "summaries")
            master::RegisterSummaries(m.dm, h.host, true);
        else if (command == "category")
            master::RegisterCategory(m.dm, h.host, "2", "新区分");
        else if (command == "recalculation")
            master::RecalculatePrices(m.dm, h.host);
        else if (command == "deleteCategory")
            master::DeleteCategory(m.dm, h.host);
        else
            master::DeleteSummary(m.dm, h.host);
        QFAIL("the injected fault must stop the command");
    } catch (const db::Error& e) {
        QVERIFY2(e.text().contains("injected fault"), qPrintable(e.text()));
    }
    QCOMPARE(SharedSnapshot(ws.sharedDatabase()), shared);
    QCOMPARE(QueryRows(ws.localDatabase(),
                       "select 'C', CNT, BUI, NAME_01 from MAS_01W "
                       "union all select 'D', CNT, BUI, NAME_01 from MAS_03 order by 1, 2"),
             local);
    QVERIFY(m.dm.FDQ_1.isActive());
}

void TestMaster::concurrentRegistrationsDoNotMix() {
    TestWorkspace ws;
    const auto server = TestServer::fromEnvironment();
    QString sharedPath = ws.sharedDatabase();
    if (server) {
        sharedPath = TestServer::makeServerFolder(ws.root()) + "/KORVANTE.FDB";
        db::CreateDatabase(db::ConnectionParams(server->params(sharedPath)));
        db::Connection conn("make");
        conn.setParams(server->params(sharedPath));
        sampledb::CreateSuiteTables(conn);
    }
    auto runShared = [&](const QStringList& sql) {
        db::Connection conn("sql");
        conn.setParams(server ? server->params(sharedPath) : EmbeddedParams(sharedPath));
        db::Statement st(conn);
        for (const QString& s : sql) {
            st.clear();
            st.add(s);
            st.execute();
        }
    };
    if (!server)
        FillSuite(sharedPath);
    else
        runShared(
            {"insert into MAS_BUI (CNT, BUI, NAME_01) values (1, 10, '土工事')",
             "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01) values (1, 10, 1, '根切り')",
             "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01) values (2, 10, 2, '埋戻し')"});
    if (server)
        ws.writeWorkFile("NET.txt", ("127.0.0.1:" + sharedPath + "\n").toUtf8());
    if (server)
        qputenv("ISC_PASSWORD", server->password.toUtf8());

    // Program A holds its registration of a summary without details open when program B
    // registers the same: B must not add its rows to A's.
    db::Connection a("A");
    a.setParams(server ? server->params(sharedPath) : EmbeddedParams(sharedPath));
    db::Transaction txA(a);
    db::Statement st(a);
    for (const QString& sql :
         {QString("update MAS_BUI set BUI = BUI where BUI=10"),
          QString("delete from MAS_SIAGE02 where BUI=10 and BANGOU=2"),
          QString("insert into MAS_SIAGE02 (CNT, BUI, BANGOU, NAME_01) values (1, 10, 2, 'A1')"),
          QString("insert into MAS_SIAGE02 (CNT, BUI, BANGOU, NAME_01) values (2, 10, 2, 'A2')")}) {
        st.clear();
        st.add(sql);
        st.execute();
    }

    QString errorOfB;
    std::atomic<bool> registering{false};
    std::thread b([&] {
        Module m(ws);
        m.openDetails(1, 2);
        m.dm.FDQ_3.append();
        m.dm.FDQ_3.edit();
        m.dm.FDQ_3.setValue("NAME_01", "B1");
        m.dm.FDQ_3.post();
        Host h(m.dm);
        registering = true;
        try {
            master::RegisterDetails(m.dm, h.host, true);
        } catch (const db::Error& e) {
            errorOfB = e.text();
        }
    });
    // Let B reach the lock and wait on it, then A finishes. B's start-up may take seconds on a
    // busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(registering, 60000);
    QTest::qWait(1500);
    st.close();
    txA.commit();
    b.join();
    qunsetenv("ISC_PASSWORD");

    QVERIFY2(errorOfB.contains(QStringLiteral("同時に更新")), qPrintable(errorOfB));
    const QStringList stored =
        server ? QStringList()
               : QueryRows(
                     sharedPath,
                     "select NAME_01 from MAS_SIAGE02 where BUI = 10 and BANGOU = 2 order by CNT");
    if (!server)
        QCOMPARE(stored, (QStringList{"A1", "A2"}));
    else {
        db::Connection check("check");
        check.setParams(server->params(sharedPath));
        db::Statement q(check);
        q.add("select NAME_01 from MAS_SIAGE02 where BUI = 10 and BANGOU = 2 order by CNT");
        q.open();
        QStringList names;
        for (; !q.eof(); q.next())
            names << q.field(0).asString();
        QCOMPARE(names, (QStringList{"A1", "A2"}));
    }
}

void TestMaster::firstCategoriesFromTwoTerminalsExcludeEachOther() {
    // On the test server when there is one, as terminals meet there; else embedded.
    TestWorkspace ws;
    const auto suite = ServerSuite::make(ws, {});
    if (!suite)
        MakeEmptySuite(ws.sharedDatabase());
    const QStringList params = suite ? suite->params() : EmbeddedParams(ws.sharedDatabase());

    // Terminal A writes the first category of the empty master and has not committed yet.
    db::Connection a("A");
    a.setParams(params);
    db::Transaction txA(a);
    db::Statement st(a);
    st.add("insert into MAS_BUI (CNT, BUI, NAME_01) values (1, 1, 'A区分')");
    st.execute();

    // Terminal B, shown the empty list, registers its own first category meanwhile.
    QString errorOfB;
    std::atomic<bool> registering{false};
    std::thread b([&] {
        Module m(ws);
        Host h(m.dm);
        registering = true;
        errorOfB = ErrorOf([&] { master::RegisterCategory(m.dm, h.host, "1", "B区分"); });
    });
    QTRY_VERIFY_WITH_TIMEOUT(registering, 60000);
    QTest::qWait(1500);
    txA.commit();
    b.join();

    // B waited for A and then saw A's category: it wrote nothing and said why.
    QVERIFY2(errorOfB.contains(QStringLiteral("他の端末で区分マスターが変更されていた")),
             qPrintable(errorOfB));
    QCOMPARE(QueryRowsOn(params, "select CNT, BUI, NAME_01 from MAS_BUI order by CNT"),
             QStringList{"1|1|A区分"});
}

void TestMaster::sjisSharedDatabaseStoresCodePageForms() {
    // Each form a Windows Japanese input types, its JIS X 0208 equivalent, and the Shift-JIS
    // code both stand for.
    const struct {
        QChar typed;
        QChar jis;
        const char* code;
    } pairs[] = {{u'\uFF5E', u'\u301C', "8160"}, {u'\uFF0D', u'\u2212', "817c"},
                 {u'\u2225', u'\u2016', "8161"}, {u'\uFFE0', u'\u00A2', "8191"},
                 {u'\uFFE1', u'\u00A3', "8192"}, {u'\uFFE2', u'\u00AC', "81ca"}};
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase(), "SJIS_0208");
    db::Connection engine("engine");
    engine.setParams(EmbeddedParams(ws.sharedDatabase()));
    db::Statement st(engine);
    QString typed;
    QString jis;
    QByteArray codes;
    for (const auto& pair : pairs) {
        // The engine refuses the typed form as such.
        st.clear();
        st.add("update MAS_SIAGE02 set NAME_02 = :T where BUI = 10 and BANGOU = 1 and CNT = 2");
        st.bind("T", QString(pair.typed));
        QVERIFY_THROWS_EXCEPTION(db::Error, st.execute());
        typed += pair.typed;
        jis += pair.jis;
        codes += QByteArray::fromHex(pair.code);
    }
    st.close();

    {
        Module m(ws);
        m.openDetails(1, 1);
        m.dm.FDQ_3.moveTo(2);
        m.dm.FDQ_3.edit();
        m.dm.FDQ_3.setValue("NAME_01", QStringLiteral("10～20"));
        m.dm.FDQ_3.setValue("NAME_02", typed);
        m.dm.FDQ_3.post();
        Host h(m.dm);
        master::RegisterDetails(m.dm, h.host, true);
    }
    const QString row = "from MAS_SIAGE02 where BUI = 10 and BANGOU = 1 and CNT = 2";
    st.clear();
    st.add("select NAME_01, NAME_02, octet_length(NAME_02) " + row);
    st.open();
    QCOMPARE(st.field(0).asString(), QStringLiteral("10〜20"));
    QCOMPARE(st.field(1).asString(), jis);
    const int length = st.field(2).asInteger();
    // The bytes as stored, one by one (the driver would read octets as text).
    QByteArray stored;
    for (int i = 1; i <= length; ++i) {
        st.clear();
        st.add("select ascii_val(substring(cast(NAME_02 as varchar(40) character set octets)");
        st.add("from " + QString::number(i) + " for 1)) " + row);
        st.open();
        stored += static_cast<char>(st.field(0).asInteger());
    }
    st.close();
    QCOMPARE(stored.toHex(), codes.toHex());
}

void TestMaster::sjisSharedDatabaseRefusesWhatItCannotHold_data() {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("column");
    QTest::newRow("detail remark mapped") << "details"
                                          << "M－12"
                                          << "M−12"
                                          << ""
                                          << "";
    QTest::newRow("detail remark refused") << "details"
                                           << "丸①"
                                           << ""
                                           << "①"
                                           << "摘要";
    QTest::newRow("summary unit mapped") << "summaries"
                                         << "～5t"
                                         << "〜5t"
                                         << ""
                                         << "";
    QTest::newRow("summary unit refused") << "summaries"
                                          << "№"
                                          << ""
                                          << "№"
                                          << "単位";
    QTest::newRow("category name mapped") << "category"
                                          << "10～20工事"
                                          << "10〜20工事"
                                          << ""
                                          << "";
    QTest::newRow("category name refused") << "category"
                                           << "髙橋工事"
                                           << ""
                                           << "髙"
                                           << "区分名";
}

void TestMaster::sjisSharedDatabaseRefusesWhatItCannotHold() {
    QFETCH(QString, writer);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, refused);
    QFETCH(QString, column);
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase(), "SJIS_0208");
    const QStringList before = SharedSnapshot(ws.sharedDatabase());
    Module m(ws);
    Host h(m.dm);
    // Each writer with the text on its second row.
    QString query;
    try {
        if (writer == "details") {
            m.openDetails(1, 1);
            m.dm.FDQ_3.moveTo(2);
            m.dm.FDQ_3.edit();
            m.dm.FDQ_3.setValue("NAME_02", typed);
            m.dm.FDQ_3.post();
            query = "select NAME_02 from MAS_SIAGE02 where BUI = 10 and BANGOU = 1 and CNT = 2";
            master::RegisterDetails(m.dm, h.host, true);
        } else if (writer == "summaries") {
            m.dm.FDQ_1.moveTo(1);
            data::LoadSummaries(m.dm);
            m.dm.FDQ_2.moveTo(2);
            m.dm.FDQ_2.edit();
            m.dm.FDQ_2.setValue("TAN", typed);
            m.dm.FDQ_2.post();
            query = "select TAN from MAS_SIAGE01 where BUI = 10 and CNT = 2";
            master::RegisterSummaries(m.dm, h.host, true);
        } else {
            query = "select NAME_01 from MAS_BUI where CNT = 2";
            master::RegisterCategory(m.dm, h.host, "2", typed);
        }
        QVERIFY2(refused.isEmpty(), "the text was taken");
    } catch (const db::Error& e) {
        QVERIFY2(!refused.isEmpty(), qPrintable(e.text()));
        // The program's words first, naming row, column and character; the engine's below.
        const QString ours = e.text().section("\n\n", 0, 0);
        QVERIFY2(ours.contains("2 行目") && ours.contains("「" + column + "」") &&
                     ours.contains("「" + refused + "」"),
                 qPrintable(e.text()));
        QVERIFY2(e.text().section("\n\n", 1).contains("transliterate"), qPrintable(e.text()));
        QCOMPARE(SharedSnapshot(ws.sharedDatabase()), before);
        return;
    }
    QCOMPARE(QueryRows(ws.sharedDatabase(), query), QStringList{stored});
}

void TestMaster::categoryCommandsSeeTheSharedList() {
    TestWorkspace ws;
    const auto suite = ServerSuite::make(ws, kSuiteRows);
    if (!suite)
        QSKIP(kNoServerMessage);
    Module m(ws);
    Host h(m.dm);
    const QString listChanged = QStringLiteral("他の端末で区分マスターが変更されていた");
    const QString bui = "select CNT, BUI, NAME_01 from MAS_BUI order by CNT";

    // Another terminal registers a category; summaries of a number MAS_BUI no longer lists
    // are left in the shared master.
    suite->run({"insert into MAS_BUI (CNT, BUI, NAME_01) values (5, 50, '左官工事')",
                "insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01) values (1, 60, 1, '残り')"});
    const QStringList theirs = suite->rows(bui);
    QString error = ErrorOf([&] { master::RegisterCategory(m.dm, h.host, "2", "新区分"); });
    QVERIFY2(error.startsWith(listChanged), qPrintable(error));
    QCOMPARE(suite->rows(bui), theirs);
    QCOMPARE(m.dm.FDQ_1.recordCount(), 5);

    // From the list as it now stands: a number nothing in the shared master holds.
    error = ErrorOf([&] { master::RegisterCategory(m.dm, h.host, "2", "新区分"); });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(suite->rows(bui), (QStringList{"1|10|土工事", "2|61|新区分", "3|20|コンクリート工事",
                                            "4|30|型枠工事", "5|40|鉄筋工事", "6|50|左官工事"}));

    // Deletion likewise: a category renamed elsewhere stops it, whichever is to go.
    suite->run({"update MAS_BUI set NAME_01 = '鉄筋' where BUI = 40"});
    const QStringList renamed = suite->rows(bui);
    m.dm.FDQ_1.moveTo(2);
    error = ErrorOf([&] { master::DeleteCategory(m.dm, h.host); });
    QVERIFY2(error.startsWith(listChanged), qPrintable(error));
    QCOMPARE(suite->rows(bui), renamed);
    QCOMPARE(suite->rows("select count(*) from MAS_SIAGE01 where BUI = 10"), QStringList{"2"});
    QCOMPARE(m.dm.FDQ_1.value(4, m.dm.FDQ_1.fieldIndex("NAME_01")).toString(),
             QStringLiteral("鉄筋"));
}

void TestMaster::detailsNeedTheirSummaryRegistered() {
    TestWorkspace ws;
    const auto suite = ServerSuite::make(ws, kSuiteRows);
    if (!suite)
        QSKIP(kNoServerMessage);
    Module m(ws);
    m.openDetails(1, 1);
    // A summary typed into the local list only, with a detail row.
    db::Dataset& summaries = m.dm.FDQ_2;
    summaries.append();
    summaries.edit();
    summaries.setValue("BUI", 10);
    summaries.setValue("BANGOU", 7);
    summaries.setValue("NAME_01", QStringLiteral("床付け"));
    summaries.post();
    summaries.moveTo(summaries.recordCount());
    data::LoadDetails(m.dm);
    m.dm.FDQ_3.append();
    m.dm.FDQ_3.edit();
    m.dm.FDQ_3.setValue("NAME_01", QStringLiteral("普通作業員"));
    m.dm.FDQ_3.setValue("TAN_SUU", 1.0);
    m.dm.FDQ_3.post();
    const QString everything =
        "select 'S', BUI, BANGOU, NAME_01 from MAS_SIAGE01 union all "
        "select 'D', BUI, BANGOU, NAME_01 from MAS_SIAGE02 order by 1, 2, 3, 4";
    const QStringList before = suite->rows(everything);

    Host h(m.dm);
    const QString error = ErrorOf([&] { master::RegisterDetails(m.dm, h.host, true); });
    QVERIFY2(error.contains(QStringLiteral("先に「歩掛集計」のタブで集計を登録してください")),
             qPrintable(error));
    QCOMPARE(suite->rows(everything), before);
}

void TestMaster::waitForAnotherTerminalIsBounded() {
    TestWorkspace ws;
    const auto suite = ServerSuite::make(ws, kSuiteRows);
    if (!suite)
        QSKIP(kNoServerMessage);
    Module m(ws);
    m.openDetails(1, 1);
    suite->run({"create sequence HRN_HELD"});
    const QString details = "select CNT, NAME_01 from MAS_SIAGE02 order by BUI, BANGOU, CNT";
    const QStringList before = suite->rows(details);

    // Another program holds category 10 in a transaction it keeps open for half a minute.
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_USER", suite->server.user);
    env.insert("ISC_PASSWORD", suite->server.password);
    other.setProcessEnvironment(env);
    other.start("isql-fb", {"-q", suite->server.host + "/" + QString::number(suite->server.port) +
                                      ":" + suite->path});
    QVERIFY(other.waitForStarted());
    other.write("update MAS_BUI set BUI = BUI where BUI = 10;\n"
                "select gen_id(HRN_HELD, 1) from rdb$database;\n"
                "shell sleep 30;\nrollback;\nquit;\n");
    other.closeWriteChannel();
    const auto end = qScopeGuard([&] {
        other.kill();
        other.waitForFinished();
    });
    QTRY_COMPARE_WITH_TIMEOUT(suite->rows("select gen_id(HRN_HELD, 0) from rdb$database"),
                              QStringList{"1"}, 20000);

    PaintCounter window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int paintsBefore = window.paints;
    Host h(m.dm);
    QElapsedTimer clock;
    clock.start();
    const QString error = ErrorOf([&] { master::RegisterDetails(m.dm, h.host, true); });
    const qint64 waited = clock.elapsed();

    QVERIFY2(error.contains(QStringLiteral("他の端末が同じマスターを同時に更新したため")),
             qPrintable(error));
    QVERIFY2(waited >= 9000 && waited < 20000, qPrintable(QString::number(waited)));
    // About one paint per tick of 50 ms; far fewer would show a frozen window.
    QVERIFY2(window.paints - paintsBefore >= 50,
             qPrintable(QString::number(window.paints - paintsBefore)));
    QCOMPARE(suite->rows(details), before);
}

void TestMaster::categoryListFollowsTheSharedMasterAfterItsCommit() {
    TestWorkspace ws;
    FillSuite(ws.sharedDatabase());
    Module m(ws);
    Host h(m.dm);
    // The first write of the local list after the shared commit fails.
    RunSql(ws.localDatabase(),
           {"create exception HRN_FAULT 'injected fault'", "create sequence HRN_ONCE",
            "create trigger HRN_ONCE_AT for MAS_01W before insert as begin "
            "if (gen_id(HRN_ONCE, 1) = 1) then exception HRN_FAULT; end"});
    m.dm.FDQ_1.moveTo(2);
    const QString error = ErrorOf([&] { master::DeleteCategory(m.dm, h.host); });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QStringList shared =
        QueryRows(ws.sharedDatabase(), "select CNT, BUI, NAME_01 from MAS_BUI order by CNT");
    QCOMPARE(shared.size(), 3);
    QCOMPARE(QueryRows(ws.localDatabase(), "select CNT, BUI, NAME_01 from MAS_01W order by CNT"),
             shared);
    QVERIFY(m.dm.FDQ_1.isActive());
    QCOMPARE(m.dm.FDQ_1.recordCount(), 3);
}

void TestMaster::undoGivesBackEachWrite_data() {
    AddWriters();
}

void TestMaster::undoGivesBackEachWrite() {
    QFETCH(QString, writer);
    {
        // Nothing to take back before the first write.
        TestWorkspace ws;
        FillSuite(ws.sharedDatabase());
        Module m(ws);
        Host h(m.dm);
        QCOMPARE(master::UndoLastWrite(m.dm, h.host), master::UndoOutcome::NothingKept);
        QVERIFY(h.questions.isEmpty());
    }
    WrittenSuite s(writer);
    Host& h = *s.h;
    const QStringList written = s.master();
    QVERIFY(written != s.before);

    // No changes nothing, and the write stays kept.
    h.answer = false;
    h.questions.clear();
    QCOMPARE(master::UndoLastWrite(s.m->dm, h.host), master::UndoOutcome::Declined);
    QCOMPARE(s.master(), written);
    QCOMPARE(h.questions.size(), 1);
    QVERIFY2(h.questions[0].startsWith(QStringLiteral("直前の")) &&
                 h.questions[0].contains(QStringLiteral(" を取り消して、元の内容に戻しますか？")) &&
                 h.questions[0].contains(QDate::currentDate().toString("yyyy/MM/dd")) &&
                 h.questions[0].contains(QStringLiteral(" 行")),
             qPrintable(h.questions[0]));

    h.answer = true;
    const QString error = s.undo();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(s.master(), s.before);
    // Taken back once: no redo, nothing left to take back.
    QCOMPARE(master::UndoLastWrite(s.m->dm, h.host), master::UndoOutcome::NothingKept);
}

void TestMaster::undoRefusesRowsAnotherTerminalChanged_data() {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QStringList>("theirs");
    QTest::addColumn<QString>("named");
    QTest::newRow("detail changed")
        << "details"
        << QStringList{"update MAS_SIAGE02 set NAME_02 = '他端末' where BUI = 10 and BANGOU = 1 "
                       "and CNT = 2"}
        << QStringLiteral("歩掛明細 区分番号 10・集計番号 1 の 2 行目「普通作業員」");
    QTest::newRow("detail added in its place")
        << "details"
        << QStringList{"insert into MAS_SIAGE02 (CNT, BUI, BANGOU, NAME_01) values (9, 10, 1, "
                       "'追加明細')"}
        << QStringLiteral("9 行目「追加明細」");
    QTest::newRow("summary price changed")
        << "details"
        << QStringList{"update MAS_SIAGE01 set KIN_01 = 1 where BUI = 10 and BANGOU = 1"}
        << QStringLiteral("歩掛集計 区分番号 10 の 1 行目「根切り」");
    QTest::newRow("detail deleted")
        << "details"
        << QStringList{"delete from MAS_SIAGE02 where BUI = 10 and BANGOU = 1 and CNT = 1"}
        << QStringLiteral("歩掛明細 区分番号 10・集計番号 1 から 1 行");
    QTest::newRow("category renamed")
        << "deleteCategory" << QStringList{"update MAS_BUI set NAME_01 = '型枠' where BUI = 30"}
        << QStringLiteral("区分 の 2 行目「型枠」");
    QTest::newRow("summary added to a deleted category")
        << "deleteCategory"
        << QStringList{"insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01) values (1, 10, 5, "
                       "'新集計')"}
        << QStringLiteral("「新集計」");
    QTest::newRow("revised detail changed")
        << "revision"
        << QStringList{"update MAS_SIAGE02 set KIN_02 = 5 where BUI = 10 and BANGOU = 1 and "
                       "CNT = 1"}
        << QStringLiteral("歩掛明細 区分番号 10・集計番号 1 の 1 行目「砕石」");
}

void TestMaster::undoRefusesRowsAnotherTerminalChanged() {
    QFETCH(QString, writer);
    QFETCH(QStringList, theirs);
    QFETCH(QString, named);
    WrittenSuite s(writer);
    RunSql(s.ws.sharedDatabase(), theirs);
    const QStringList now = s.master();

    const QString error = s.undo();
    QVERIFY2(error.startsWith(QStringLiteral("直前の書き込みのあとで、他の端末が同じ行を変更")) &&
                 error.contains(named),
             qPrintable(error));
    QCOMPARE(s.master(), now);
    // The kept write stays, and a second try refuses again rather than mix the two terminals'
    // rows.
    QVERIFY(!s.undo().isEmpty());
    QCOMPARE(s.master(), now);
}

void TestMaster::undoFaultsLeaveTheMasterAsItWas_data() {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("condition");
    // The first, a middle and the last statement that writes.
    const struct {
        const char* name;
        const char* writer;
        const char* table;
        const char* condition;
    } rows[] = {
        {"details: first", "details", "MAS_SIAGE01", "deleting"},
        {"details: middle", "details", "MAS_SIAGE02", "inserting and new.CNT = 2"},
        {"details: last", "details", "MAS_SIAGE02", "inserting and new.CNT = 3"},
        {"delete category: details", "deleteCategory", "MAS_SIAGE02", "inserting and new.CNT = 1"},
        {"delete category: last", "deleteCategory", "MAS_BUI", "inserting and new.CNT = 4"},
        {"revision: last", "revision", "MAS_SIAGE01", "updating and old.BUI = 20"}};
    for (const auto& row : rows)
        QTest::newRow(row.name) << QString(row.writer) << QString(row.table)
                                << QString(row.condition);
}

void TestMaster::undoFaultsLeaveTheMasterAsItWas() {
    QFETCH(QString, writer);
    QFETCH(QString, table);
    QFETCH(QString, condition);
    WrittenSuite s(writer);
    const QStringList written = s.master();
    InjectFault(s.ws.sharedDatabase(), table, condition);

    const QString error = s.undo();
    QVERIFY2(error.contains("injected fault"), qPrintable(error));
    QCOMPARE(s.master(), written);
    // The kept write stays for another try.
    RunSql(s.ws.sharedDatabase(), {"drop trigger HRN_FAULT_AT"});
    const QString again = s.undo();
    QVERIFY2(again.isEmpty(), qPrintable(again));
    QCOMPARE(s.master(), s.before);
}

void TestMaster::undoSurvivesARestart() {
    TestWorkspace ws;
    FillSuiteForUndo(ws.sharedDatabase());
    const QStringList before = ExactMaster(ws.sharedDatabase());
    {
        Module m(ws);
        m.openDetails(1, 1);
        Host h(m.dm);
        RunWriter(m, h.host, "deleteSummary");
    }
    // An outside look at the work database between the runs: one kept write, naming itself.
    QCOMPARE(QueryRows(ws.localDatabase(), "select WHAT, ROWS_TOUCHED from UNDO_WRITE"),
             QStringList{QStringLiteral("歩掛集計の削除「根切り」|4")});
    Module m(ws);
    Host h(m.dm);
    const QString error = UndoError(m, h);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(ExactMaster(ws.sharedDatabase()), before);
    QCOMPARE(QueryRows(ws.localDatabase(), "select count(*) from UNDO_WRITE"), QStringList{"0"});
}

int main(int argc, char** argv) {
    Application app(argc, argv);
    TestMaster test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_master.moc"
