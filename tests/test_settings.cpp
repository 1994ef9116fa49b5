#include "data/Credentials.h"
#include "data/SettingsFile.h"
#include "data/TDM2.h"
#include "data/TableLayouts.h"
#include "db/Error.h"
#include "support/TestWorkspace.h"

#include <QFile>
#include <QtTest>

using namespace testsupport;

namespace {

// "NET.txt line 1" written in code page 932 bytes (サーバ１:/共有/KORVANTE.FDB).
const QByteArray kSjisLine =
    QByteArray::fromHex("8354815b836f82503a2f8ba4974c2f4b4f5256414e54452e464442");

QStringList TableColumns(db::Connection& conn, const QString& table) {
    db::Statement st(conn);
    st.add("select trim(f.rdb$field_name) || ' ' || trim(t.rdb$type_name) ||");
    st.add("  coalesce('(' || fl.rdb$character_length || ')', '')");
    st.add("from rdb$relation_fields f");
    st.add("join rdb$fields fl on fl.rdb$field_name = f.rdb$field_source");
    st.add("join rdb$types t on t.rdb$field_name = 'RDB$FIELD_TYPE' and t.rdb$type = "
           "fl.rdb$field_type");
    st.add("where f.rdb$relation_name = :T order by f.rdb$field_position");
    st.bind("T", table);
    st.open();
    QStringList columns;
    for (; !st.eof(); st.next())
        columns << st.field(0).asString().trimmed();
    return columns;
}

int RowCount(db::Connection& conn, const QString& table) {
    db::Statement st(conn);
    st.add("select count(*) from " + table);
    st.open();
    return st.field(0).asInteger();
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void networkSettings_data();
    void networkSettings();
    void defaultsWithoutSettingsFiles();
    void lineSplitting_data();
    void lineSplitting();
    void commaText_data();
    void commaText();
    void credentials();
    void openingCreatesLocalDatabaseOnlyOnce();
    void rebuildCreatesAndRecreatesWorkTables();
};

void TestSettings::init() {
    qputenv("ISC_USER", "sysdba");
    qputenv("ISC_PASSWORD", "pw");
    qunsetenv("HOLTRANE_PASSWORD_FILE");
}

void TestSettings::networkSettings_data() {
    QTest::addColumn<QByteArray>("netInf");
    QTest::addColumn<QByteArray>("netTxt");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("suiteFolder");
    QTest::addColumn<QString>("error");

    const QByteArray none;
    QTest::newRow("inf: server and path")
        << QByteArray("S\r\nP\r\n") << none
        << QStringList{"Database=P",     "User_Name=sysdba", "Password=pw", "Server=S",
                       "Protocol=TCPIP", "Port=3050",        "DriverID=FB"}
        << ""
        << "";
    QTest::newRow("inf wins over txt")
        << QByteArray("S\nP") << QByteArray("X:/y.fdb\n\n\\\\PC1\\c\\SUITE\n")
        << QStringList{"Database=P",     "User_Name=sysdba", "Password=pw", "Server=S",
                       "Protocol=TCPIP", "Port=3050",        "DriverID=FB"}
        << ""
        << "";
    QTest::newRow("inf with one line") << QByteArray("S\n") << none << QStringList() << ""
                                       << "NET.inf に 2 行目";
    QTest::newRow("txt: server:/path, line 2 ignored")
        << none << QByteArray("S:/opt/db/MASTER.FDB\nOTHER\n")
        << QStringList{"Database=/opt/db/MASTER.FDB",
                       "User_Name=sysdba",
                       "Password=pw",
                       "Server=S",
                       "Protocol=TCPIP",
                       "Port=3050",
                       "DriverID=FB"}
        << ""
        << "";
    QTest::newRow("txt: a blank splits the path")
        << none << QByteArray("S:/data/my file.fdb")
        << QStringList{"Database=/data/my", "User_Name=sysdba", "Password=pw", "Server=S",
                       "Protocol=TCPIP",    "Port=3050",        "DriverID=FB"}
        << ""
        << "";
    QTest::newRow("txt: local path only") << none << QByteArray("/srv/KORVANTE.FDB\r\n")
                                          << QStringList{"Database=/srv/KORVANTE.FDB",
                                                         "User_Name=sysdba",
                                                         "Password=pw",
                                                         "Server=",
                                                         "Protocol=LOCAL",
                                                         "DriverID=FB"}
                                          << ""
                                          << "";
    QTest::newRow("txt: path and server")
        << none << QByteArray("/srv/K.FDB\rSRV01\r")
        << QStringList{"Database=/srv/K.FDB", "User_Name=sysdba", "Password=pw", "Server=SRV01",
                       "Protocol=TCPIP",      "Port=3050",        "DriverID=FB"}
        << ""
        << "";
    QTest::newRow("txt: suite folder drive rewritten")
        << none << QByteArray("/srv/K.FDB\n\n\\\\PC1\\c\\SUITE\n")
        << QStringList{"Database=/srv/K.FDB", "User_Name=sysdba", "Password=pw", "Server=",
                       "Protocol=LOCAL",      "DriverID=FB"}
        << "\\\\PC1\\SUITE"
        << "";
    QTest::newRow("txt: suite folder unchanged")
        << none << QByteArray("/srv/K.FDB\n\n\\\\PC1\\X\\SUITE")
        << QStringList{"Database=/srv/K.FDB", "User_Name=sysdba", "Password=pw", "Server=",
                       "Protocol=LOCAL",      "DriverID=FB"}
        << "\\\\PC1\\X\\SUITE"
        << "";
    QTest::newRow("txt: utf-8 with byte-order mark")
        << none << QByteArray("\xEF\xBB\xBF") + QString("サーバ１:/共有/KORVANTE.FDB").toUtf8()
        << QStringList{"Database=/共有/KORVANTE.FDB",
                       "User_Name=sysdba",
                       "Password=pw",
                       "Server=サーバ１",
                       "Protocol=TCPIP",
                       "Port=3050",
                       "DriverID=FB"}
        << ""
        << "";
    QTest::newRow("txt: code page 932") << none << kSjisLine + "\r\n"
                                        << QStringList{"Database=/共有/KORVANTE.FDB",
                                                       "User_Name=sysdba",
                                                       "Password=pw",
                                                       "Server=サーバ１",
                                                       "Protocol=TCPIP",
                                                       "Port=3050",
                                                       "DriverID=FB"}
                                        << ""
                                        << "";
    // The comma that replaces ":/" always yields a second item, empty here.
    QTest::newRow("txt: server without path")
        << none << QByteArray("S:/")
        << QStringList{"Database=/",     "User_Name=sysdba", "Password=pw", "Server=S",
                       "Protocol=TCPIP", "Port=3050",        "DriverID=FB"}
        << ""
        << "";
    QTest::newRow("txt: empty") << none << QByteArray("") << QStringList() << ""
                                << "NET.txt に 1 行目";
    QTest::newRow("txt: garbage bytes")
        << none << QByteArray("\x81\x20\xff\xfe\x80", 5) << QStringList() << ""
        << "文字コード";
}

void TestSettings::networkSettings() {
    QFETCH(QByteArray, netInf);
    QFETCH(QByteArray, netTxt);
    QFETCH(QStringList, expected);
    QFETCH(QString, suiteFolder);
    QFETCH(QString, error);

    TestWorkspace ws;
    if (!netInf.isNull())
        ws.writeWorkFile("NET.inf", netInf);
    if (!netTxt.isNull())
        ws.writeWorkFile("NET.txt", netTxt);
    TDM2 dm;
    try {
        dm.DataModuleCreate(ws.workDir(), ws.root());
        QVERIFY2(error.isEmpty(), "an error was expected");
    } catch (const db::Error& e) {
        QVERIFY2(!error.isEmpty() && e.text().contains(error), qPrintable(e.text()));
        QVERIFY(!e.text().contains("pw"));
        return;
    }
    QCOMPARE(dm.FDConnection1.params().lines(), expected);
    QCOMPARE(dm.SuiteFolder, suiteFolder);
    // The local database stays where it was designed to be, relative to the working folder.
    QCOMPARE(dm.FDConnection_L.params().database(),
             QDir::toNativeSeparators("../LOCAL/MAS_MNT2.FDB"));
}

void TestSettings::defaultsWithoutSettingsFiles() {
    TestWorkspace ws;
    TDM2 dm;
    dm.DataModuleCreate(ws.workDir(), ws.root());
    QCOMPARE(dm.FDConnection1.params().lines(),
             (QStringList{"Database=" + QDir::toNativeSeparators(ws.sharedDatabase()),
                          "User_Name=sysdba", "Password=pw", "Protocol=Local", "Port=0",
                          "DriverID=FB"}));
    QCOMPARE(
        dm.FDConnection_L.params().lines(),
        (QStringList{"Database=" + QDir::toNativeSeparators(ws.localDatabase()), "User_Name=sysdba",
                     "Password=pw", "Protocol=Local", "Port=0", "DriverID=FB"}));
    QCOMPARE(dm.SuiteFolder, QString());
}

void TestSettings::lineSplitting_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    QTest::newRow("CR") << QByteArray("a\rb") << QStringList{"a", "b"};
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("empty middle line") << QByteArray("a\r\n\r\nc") << QStringList{"a", "", "c"};
    QTest::newRow("blanks kept") << QByteArray(" a \n") << QStringList{" a "};
    QTest::newRow("empty file") << QByteArray("") << QStringList{};
}

void TestSettings::lineSplitting() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    TestWorkspace ws;
    ws.writeWorkFile("NET.txt", bytes);
    QCOMPARE(data::ReadSettingsLines(ws.workDir() + "/NET.txt"), lines);
}

void TestSettings::commaText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("comma") << "S,/data/x.fdb" << QStringList{"S", "/data/x.fdb"};
    QTest::newRow("blank separates")
        << "S,/data/my file.fdb" << QStringList{"S", "/data/my", "file.fdb"};
    QTest::newRow("quoted keeps blank")
        << "S,\"/data/my file.fdb\"" << QStringList{"S", "/data/my file.fdb"};
    QTest::newRow("empty item") << "a,,b" << QStringList{"a", "", "b"};
    QTest::newRow("trailing comma") << "a," << QStringList{"a", ""};
    QTest::newRow("leading blanks") << "  a" << QStringList{"a"};
    QTest::newRow("NUL ends the text") << QString("a,b") + QChar(0) + ",c" << QStringList{"a", "b"};
}

void TestSettings::commaText() {
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(data::SplitCommaText(text), items);
}

void TestSettings::credentials() {
    TestWorkspace ws;
    qunsetenv("ISC_USER");
    qunsetenv("ISC_PASSWORD");
    const QString path = ws.root() + "/db-password";
    qputenv("HOLTRANE_PASSWORD_FILE", path.toLocal8Bit());

    data::Credentials none = data::LoadCredentials();
    QCOMPARE(none.user, QString("sysdba"));
    QCOMPARE(none.password, QString());

    // The first line whole, however it ends: editors and `echo -n` leave out the last break.
    for (const QByteArray& contents :
         {QByteArray("s3cret\n"), QByteArray("s3cret"), QByteArray("s3cret\r\n"),
          QByteArray("s3cret\r\nsecond\n"), QByteArray("s3cret\nsecond")}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        file.close();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(data::LoadCredentials().password, QString("s3cret"));
    }

    // Others may read it, or only write it: either way it is not the owner's secret alone.
    for (const QFileDevice::Permissions others :
         {QFileDevice::ReadGroup | QFileDevice::ReadOther,
          QFileDevice::Permissions(QFileDevice::WriteGroup),
          QFileDevice::Permissions(QFileDevice::WriteOther)}) {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | others);
        try {
            data::LoadCredentials();
            QFAIL("a password file open to others must be refused");
        } catch (const db::Error& e) {
            QVERIFY2(e.text().contains("所有者以外にも") && e.text().contains(path),
                     qPrintable(e.text()));
            QVERIFY(!e.text().contains("s3cret"));
        }
    }

    qputenv("ISC_USER", "estimator");
    qputenv("ISC_PASSWORD", "from-env");
    const data::Credentials env = data::LoadCredentials();
    QCOMPARE(env.user, QString("estimator"));
    QCOMPARE(env.password, QString("from-env"));
    // Read once, then gone: programs started later do not inherit it.
    QVERIFY(!qEnvironmentVariableIsSet("ISC_PASSWORD"));
    QVERIFY(!QProcessEnvironment::systemEnvironment().contains("ISC_PASSWORD"));
}

void TestSettings::openingCreatesLocalDatabaseOnlyOnce() {
    TestWorkspace ws;
    QDir().mkpath(ws.localDir());
    // A shared database to open.
    {
        db::Connection shared("make");
        shared.setParams(QStringList{"CreateDatabase=true"} + EmbeddedParams(ws.sharedDatabase()));
        shared.open();
    }
    TDM2 dm;
    dm.DataModuleCreate(ws.workDir(), ws.root());
    dm.OpenDatabases(ws.root());
    QVERIFY(QFileInfo::exists(ws.localDatabase()));
    QVERIFY(dm.FDConnection1.isConnected());
    // The list now forbids creating: a lost file is reported, not silently made anew.
    QCOMPARE(dm.FDConnection_L.params().createDatabase(), false);
    QVERIFY(dm.FDConnection_L.params().has("CreateDatabase"));

    TestWorkspace missingLocal;
    TDM2 dm2;
    dm2.DataModuleCreate(missingLocal.workDir(), missingLocal.root());
    try {
        dm2.OpenDatabases(missingLocal.root());
        QFAIL("a missing LOCAL folder must be reported");
    } catch (const db::Error& e) {
        QVERIFY2(e.text().contains("LOCAL"), qPrintable(e.text()));
    }
}

void TestSettings::rebuildCreatesAndRecreatesWorkTables() {
    TestWorkspace ws;
    db::Connection conn("local");
    conn.setParams(QStringList{"CreateDatabase=true"} + EmbeddedParams(ws.root() + "/L.FDB"));
    db::Statement up(conn);
    data::RebuildWorkTables(up);

    const QStringList detailColumns{"CNT LONG",
                                    "BUI LONG",
                                    "BANGOU LONG",
                                    "KAMOKU SHORT",
                                    "NAME_01 VARYING(40)",
                                    "NAME_02 VARYING(40)",
                                    "TAN_SUU DOUBLE",
                                    "KIN_01 DOUBLE",
                                    "KIN_02 DOUBLE",
                                    "KIN_03 DOUBLE",
                                    "KIN_04 DOUBLE",
                                    "TAN VARYING(6)"};
    QCOMPARE(TableColumns(conn, "MAS_03"), detailColumns);
    QCOMPARE(TableColumns(conn, "MAS_03W"), detailColumns);
    QCOMPARE(TableColumns(conn, "MAS_01W"),
             (QStringList{"CNT LONG", "BUI LONG", "NAME_01 VARYING(40)"}));
    QCOMPARE(TableColumns(conn, "MAS_01"), TableColumns(conn, "MAS_01W"));
    QCOMPARE(
        TableColumns(conn, "MAS_02"),
        (QStringList{"CNT LONG", "BUI LONG", "BANGOU LONG", "NAME_01 VARYING(40)",
                     "NAME_02 VARYING(40)", "KIN_01 DOUBLE", "KIN_02 DOUBLE", "TAN VARYING(6)"}));
    QCOMPARE(TableColumns(conn, "MAS_02W"), TableColumns(conn, "MAS_02"));
    const QStringList busai = TableColumns(conn, "BUSAI_SEL");
    QCOMPARE(busai.size(), 36);
    QCOMPARE(busai[13], QString("TAN VARYING(12)"));
    QCOMPARE(busai[35], QString("PC_NAME VARYING(40)"));

    // Rows left from a run: the next rebuild empties everything and keeps BUSAI_SEL's definition.
    for (const char* table : {"MAS_01W", "MAS_02", "MAS_03W", "BUSAI_SEL"}) {
        up.clear();
        up.add(QString("insert into ") + table + " (CNT) values (1)");
        up.execute();
    }
    data::RebuildWorkTables(up);
    for (const char* table :
         {"MAS_01W", "MAS_01", "MAS_02", "MAS_02W", "MAS_03", "MAS_03W", "BUSAI_SEL"})
        QCOMPARE(RowCount(conn, QString(table)), 0);
    QCOMPARE(TableColumns(conn, "BUSAI_SEL"), busai);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
