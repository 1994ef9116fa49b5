#include "util/DisplayFormat.h"

#include <QtTest>

class TestUtilFormat : public QObject {
    Q_OBJECT

private slots:
    void formatFloat_data();
    void formatFloat();
};

void TestUtilFormat::formatFloat_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    // Money columns.
    const QString money = "#,###";
    QTest::newRow("money zero is blank") << money << 0.0 << "";
    QTest::newRow("money below half is blank") << money << 0.4 << "";
    QTest::newRow("money negative below half has no lone sign") << money << -0.4 << "";
    QTest::newRow("money one") << money << 1.0 << "1";
    QTest::newRow("money three digits") << money << 999.0 << "999";
    QTest::newRow("money first group") << money << 1000.0 << "1,000";
    QTest::newRow("money half rounds up") << money << 1234.5 << "1,235";
    QTest::newRow("money negative half rounds away from zero") << money << -1234.5 << "-1,235";
    QTest::newRow("money rounding opens a group") << money << 999.5 << "1,000";
    QTest::newRow("money millions") << money << 1234567.891 << "1,234,568";

    // Quantities of the detail list: own sections for negatives and zero.
    const QString quantity = "#,##0.0000;-#,##0.000;#";
    QTest::newRow("quantity zero uses the zero section") << quantity << 0.0 << "";
    QTest::newRow("quantity below one keeps its zero") << quantity << 0.4 << "0.4000";
    QTest::newRow("quantity pads decimals") << quantity << 1.5 << "1.5000";
    QTest::newRow("quantity groups") << quantity << 1234.5 << "1,234.5000";
    QTest::newRow("quantity millions") << quantity << 1234567.891 << "1,234,567.8910";
    QTest::newRow("quantity negative section") << quantity << -1.23456 << "-1.235";
    QTest::newRow("quantity negative groups") << quantity << -1234.5 << "-1,234.500";
    QTest::newRow("quantity negative half away from zero") << quantity << -0.0005 << "-0.001";

    // Quantities of the revision list: two sections, so zero takes the positive one and a
    // negative value prints as the bare "#" section says, without a sign.
    const QString revision = "#,##0.000;#";
    QTest::newRow("revision zero uses the positive section") << revision << 0.0 << "0.000";
    QTest::newRow("revision half at the last decimal") << revision << 2.0005 << "2.001";
    QTest::newRow("revision groups") << revision << 1234.5 << "1,234.500";
    QTest::newRow("revision negative as its section") << revision << -1.5 << "2";
    QTest::newRow("revision negative rounding to zero") << revision << -0.4 << "";

    // Cost category codes and the edit form of money.
    const QString plain = "#";
    QTest::newRow("plain zero is blank") << plain << 0.0 << "";
    QTest::newRow("plain inner zero kept") << plain << 101.0 << "101";
    QTest::newRow("plain no grouping") << plain << 1234.5 << "1235";
    QTest::newRow("plain negative") << plain << -1234.5 << "-1235";
    QTest::newRow("plain below half") << plain << 0.4 << "";
    QTest::newRow("plain negative below half") << plain << -0.4 << "";
    QTest::newRow("plain millions") << plain << 1234567.891 << "1234568";
}

void TestUtilFormat::formatFloat() {
    QFETCH(QString, mask);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(util::FormatFloat(mask, value), expected);
}

QTEST_APPLESS_MAIN(TestUtilFormat)
#include "test_util_format.moc"
