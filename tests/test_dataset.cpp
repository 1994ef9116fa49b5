#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Error.h"
#include "db/Statement.h"
#include "support/TestWorkspace.h"

#include <QSignalSpy>
#include <QtTest>

using namespace testsupport;

namespace {

struct LocalDb {
    TestWorkspace ws;
    db::Connection conn{"local"};
    LocalDb() {
        conn.setParams(QStringList{"CreateDatabase=true"} + EmbeddedParams(ws.root() + "/L.FDB"));
        run("create table T (CNT integer, NAME_01 varchar(40), TAN_SUU double precision)");
    }
    void run(const QString& sql) {
        db::Statement st(conn);
        st.add(sql);
        st.execute();
    }
    QStringList
    rows(const QString& sql = "select CNT, NAME_01, TAN_SUU from T order by CNT, NAME_01") {
        db::Statement st(conn);
        st.add(sql);
        st.open();
        QStringList out;
        for (; !st.eof(); st.next()) {
            QStringList values;
            for (int i = 0; i < st.fieldCount(); ++i)
                values << (st.field(i).isNull() ? "null" : st.field(i).asString());
            out << values.join('|');
        }
        return out;
    }
};

} // namespace

class TestDataset : public QObject {
    Q_OBJECT

private slots:
    void opensAndMoves();
    void editPostCancel();
    void calcFieldsSeeTheirOwnRow();
    void appliesCachedEditsToKeylessTable();
    void newRecordHandlerMayReopen();
    void deleteEvents();
    void typedTextIsChecked();
    void suspendedDisplay();
};

void TestDataset::opensAndMoves() {
    LocalDb db;
    db.run("insert into T values (1, 'a', 1.5)");
    db.run("insert into T values (2, 'b', null)");
    db.run("insert into T values (3, 'c', 3)");
    db::Dataset ds(db.conn, "FDQ");
    ds.setSql({"select * from T", "order by CNT"});
    ds.open();
    QCOMPARE(ds.recordCount(), 3);
    QCOMPARE(ds.recNo(), 1);
    QVERIFY(ds.bof() && !ds.eof());
    ds.next();
    ds.next();
    QCOMPARE(ds.field("NAME_01").asString(), QString("c"));
    ds.next();
    QVERIFY(ds.eof());
    QCOMPARE(ds.recNo(), 3);
    ds.moveTo(2);
    QCOMPARE(ds.field("CNT").asInteger(), 2);
    QVERIFY(ds.field("TAN_SUU").isNull());
    ds.moveTo(99);
    QCOMPARE(ds.recNo(), 3);
    ds.first();
    QCOMPARE(ds.recNo(), 1);
    ds.close();
    QVERIFY(!ds.isActive());

    db.run("delete from T");
    ds.open();
    QVERIFY(ds.isEmpty() && ds.eof());
    QCOMPARE(ds.recNo(), 0);
}

void TestDataset::editPostCancel() {
    LocalDb db;
    db.run("insert into T values (1, 'a', 1.5)");
    db::Dataset ds(db.conn, "FDQ");
    ds.setSql({"select * from T"});
    ds.open();
    QVERIFY_THROWS_EXCEPTION(db::Error, ds.setValue("NAME_01", "x"));
    ds.edit();
    ds.setValue("NAME_01", "x");
    ds.cancel();
    QCOMPARE(ds.field("NAME_01").asString(), QString("a"));
    QVERIFY(!ds.hasPendingUpdates());
    ds.edit();
    ds.setValue("NAME_01", "y");
    ds.post();
    QCOMPARE(ds.state(), db::Dataset::State::Browse);
    QVERIFY(ds.hasPendingUpdates());
    // Editing an empty list starts a new row.
    db::Dataset empty(db.conn, "E");
    empty.setSql({"select * from T where CNT < 0"});
    empty.open();
    empty.edit();
    QCOMPARE(empty.state(), db::Dataset::State::Insert);
    QCOMPARE(empty.recordCount(), 1);
    empty.cancel();
    QCOMPARE(empty.recordCount(), 0);
}

void TestDataset::calcFieldsSeeTheirOwnRow() {
    LocalDb db;
    for (int i = 1; i <= 5; ++i)
        db.run(QString("insert into T values (%1, 'n', %2)").arg(i).arg(i * 1.5));
    db::Dataset ds(db.conn, "FDQ");
    ds.setSql({"select * from T", "order by CNT"});
    ds.addCalcField("№", QMetaType::Int);
    ds.addCalcField("double", QMetaType::Double);
    ds.onCalcFields = [](db::Dataset& d) {
        d.setCalcValue("№", d.recNo() > 0 ? d.recNo() : 1);
        d.setCalcValue("double", d.field("TAN_SUU").asFloat() * 2);
    };
    ds.setDisplayFormat("TAN_SUU", "#,##0.0000;-#,##0.000;#");
    ds.open();
    ds.moveTo(2);
    const int number = ds.fieldIndex("№");
    QCOMPARE(ds.value(4, number).toInt(), 5);
    QCOMPARE(ds.value(0, ds.fieldIndex("double")).toDouble(), 3.0);
    QCOMPARE(ds.field("№").asInteger(), 2);
    QCOMPARE(ds.displayText(0, ds.fieldIndex("TAN_SUU")), QString("1.5000"));
    // Reading another row's values leaves the current row where it was.
    QCOMPARE(ds.recNo(), 2);
}

void TestDataset::appliesCachedEditsToKeylessTable() {
    LocalDb db;
    // Two identical rows: the table has no key, only one of them may change.
    db.run("insert into T values (1, 'same', null)");
    db.run("insert into T values (1, 'same', null)");
    db.run("insert into T values (2, 'gone', 2)");
    db::Dataset ds(db.conn, "FDQ");
    ds.setSql({"select * from T", "order by CNT"});
    ds.open();
    ds.edit();
    ds.setValue("NAME_01", "changed");
    ds.setValue("TAN_SUU", 0.5);
    ds.post();
    ds.last();
    ds.remove();
    ds.append();
    ds.setValue("CNT", 9);
    ds.setValue("NAME_01", "ﾎﾞﾙﾄ");
    ds.post();
    {
        db::Transaction tx(db.conn);
        QCOMPARE(ds.applyUpdates(-1), 0);
        tx.commit();
    }
    ds.commitUpdates();
    QVERIFY(!ds.hasPendingUpdates());
    QCOMPARE(db.rows(), (QStringList{"1|changed|0.5", "1|same|null", "9|ﾎﾞﾙﾄ|null"}));

    // A row changed underneath is a failing row, and the caller can roll back.
    ds.first();
    ds.edit();
    ds.setValue("NAME_01", "again");
    ds.post();
    db.run("update T set NAME_01 = 'elsewhere' where NAME_01 = 'changed'");
    {
        db::Transaction tx(db.conn);
        QCOMPARE(ds.applyUpdates(-1), 1);
    }
    QVERIFY(ds.hasPendingUpdates());
    QCOMPARE(db.rows(), (QStringList{"1|elsewhere|0.5", "1|same|null", "9|ﾎﾞﾙﾄ|null"}));
}

void TestDataset::newRecordHandlerMayReopen() {
    LocalDb db;
    db.run("insert into T values (1, 'a', null)");
    db::Dataset ds(db.conn, "FDQ");
    ds.setSql({"select * from T", "order by CNT"});
    // As the row-order handlers do: give up the pending row, write the table, reopen.
    ds.onNewRecord = [&db](db::Dataset& d) {
        d.close();
        db.run("insert into T (CNT) values (2)");
        d.open();
        d.last();
    };
    ds.open();
    ds.append();
    QCOMPARE(ds.state(), db::Dataset::State::Browse);
    QCOMPARE(ds.recordCount(), 2);
    QCOMPARE(ds.recNo(), 2);
    QVERIFY(!ds.hasPendingUpdates());
}

void TestDataset::deleteEvents() {
    LocalDb db;
    for (int i = 1; i <= 4; ++i)
        db.run(QString("insert into T values (%1, 'r%1', null)").arg(i));
    db::Dataset ds(db.conn, "FDQ");
    ds.setSql({"select * from T", "order by CNT"});
    int before = 0;
    int afterCount = -1;
    ds.beforeDelete = [&](db::Dataset& d) { before = d.recNo(); };
    ds.afterDelete = [&](db::Dataset& d) { afterCount = d.recordCount(); };
    ds.open();
    ds.moveTo(2);
    ds.remove();
    QCOMPARE(before, 2);
    QCOMPARE(afterCount, 3);
    QCOMPARE(ds.field("NAME_01").asString(), QString("r3"));
    ds.last();
    ds.remove();
    QCOMPARE(ds.field("NAME_01").asString(), QString("r3"));
}

void TestDataset::typedTextIsChecked() {
    LocalDb db;
    db.run("insert into T values (1, 'a', 1)");
    db::Dataset ds(db.conn, "FDQ");
    ds.setSql({"select * from T"});
    ds.open();
    ds.edit();
    ds.setText("TAN_SUU", "1,234.5");
    QCOMPARE(ds.field("TAN_SUU").asFloat(), 1234.5);
    ds.setText("TAN_SUU", QStringLiteral("▲2"));
    QCOMPARE(ds.field("TAN_SUU").asFloat(), -2.0);
    QVERIFY_THROWS_EXCEPTION(db::Error, ds.setText("TAN_SUU", "abc"));
    QVERIFY_THROWS_EXCEPTION(db::Error, ds.setText("CNT", "1.5"));
    QCOMPARE(ds.field("TAN_SUU").asFloat(), -2.0);
    ds.setText("TAN_SUU", "");
    QVERIFY(ds.field("TAN_SUU").isNull());
}

void TestDataset::suspendedDisplay() {
    LocalDb db;
    db.run("insert into T values (1, 'a', 1)");
    db.run("insert into T values (2, 'b', 1)");
    db::Dataset ds(db.conn, "FDQ");
    ds.setSql({"select * from T"});
    ds.open();
    QSignalSpy resets(&ds, &db::Dataset::reset);
    QSignalSpy moves(&ds, &db::Dataset::currentChanged);
    ds.disableControls();
    ds.next();
    ds.first();
    ds.append();
    ds.cancel();
    QCOMPARE(resets.count(), 0);
    QCOMPARE(moves.count(), 0);
    ds.enableControls();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(moves.count(), 1);
}

QTEST_GUILESS_MAIN(TestDataset)
#include "test_dataset.moc"
