#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Statement.h"
#include "support/TestWorkspace.h"
#include "ui/AdvanceGridColumn.h"
#include "ui/DataGrid.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace testsupport;

class TestGrid : public QObject {
    Q_OBJECT

private slots:
    void advanceGridColumn_data();
    void advanceGridColumn();
    void modelStaysConsistent();
};

void TestGrid::advanceGridColumn_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("skipReadOnly");
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("to");
    // Columns: 0 A, 1 B read-only, 2 C read-only, 3 D, 4 E hidden, 5 F read-only (last).
    QTest::newRow("over two read-only columns") << 0 << true << true << 3;
    QTest::newRow("read-only entered without skipping") << 0 << false << true << 1;
    QTest::newRow("over a hidden column to the last, read-only or not") << 3 << true << true << 5;
    QTest::newRow("last column wraps to the first") << 5 << true << true << 0;
    QTest::newRow("a refused post keeps the column") << 3 << true << false << 3;
}

void TestGrid::advanceGridColumn() {
    QFETCH(int, from);
    QFETCH(bool, skipReadOnly);
    QFETCH(bool, open);
    QFETCH(int, to);
    TestWorkspace ws;
    db::Connection conn("local");
    conn.setParams(QStringList{"CreateDatabase=true"} + EmbeddedParams(ws.root() + "/G.FDB"));
    db::Statement st(conn);
    st.add("create table G (A integer, B integer, C integer, D integer, E integer, F integer)");
    st.execute();
    st.clear();
    st.add("insert into G values (1, 2, 3, 4, 5, 6)");
    st.execute();

    db::Dataset dataset(conn, "G");
    dataset.setSql({"select * from G"});
    dataset.open();
    ui::DataGrid grid;
    grid.setDataset(dataset, {{"A", "A", 40},
                              {"B", "B", 40, true},
                              {"C", "C", 40, true},
                              {"D", "D", 40},
                              {"E", "E", 40, false, true},
                              {"F", "F", 40, true}});
    grid.setSelectedIndex(from);
    if (!open)
        dataset.close();
    ui::AdvanceGridColumn(grid, skipReadOnly);
    QCOMPARE(grid.selectedIndex(), to);
}

void TestGrid::modelStaysConsistent() {
    TestWorkspace ws;
    db::Connection conn("local");
    conn.setParams(QStringList{"CreateDatabase=true"} + EmbeddedParams(ws.root() + "/M.FDB"));
    db::Statement st(conn);
    st.add("create table M (CNT integer, NAME_01 varchar(40), KIN_01 double precision)");
    st.execute();
    for (int i = 1; i <= 3; ++i) {
        st.clear();
        st.add(QString("insert into M values (%1, 'n%1', %2)").arg(i).arg(i * 1000 + 0.5));
        st.execute();
    }
    db::Dataset dataset(conn, "M");
    dataset.setSql({"select * from M order by CNT"});
    dataset.setDisplayFormat("KIN_01", "#,###");
    ui::DatasetModel model(
        dataset, {{"CNT", "№", 40, true}, {"NAME_01", "名称", 100}, {"KIN_01", "原価", 80}});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    dataset.open();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(1, 2), Qt::DisplayRole).toString(), QString("2,001"));
    QCOMPARE(model.data(model.index(1, 2), Qt::EditRole).toString(), QString("2000.5"));
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(model.setData(model.index(2, 1), "ﾎﾞﾙﾄ", Qt::EditRole));
    QCOMPARE(dataset.recNo(), 3);
    QCOMPARE(dataset.field("NAME_01").asString(), QString("ﾎﾞﾙﾄ"));
    QSignalSpy rejected(&model, &ui::DatasetModel::editRejected);
    QVERIFY(!model.setData(model.index(2, 2), "abc", Qt::EditRole));
    QCOMPARE(rejected.count(), 1);
    dataset.append();
    dataset.remove();
    dataset.first();
    dataset.remove();
    dataset.close();
    QCOMPARE(model.rowCount(), 0);
}

QTEST_MAIN(TestGrid)
#include "test_grid.moc"
