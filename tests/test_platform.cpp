#include "platform/AnsiText.h"
#include "platform/Files.h"
#include "platform/InputMethod.h"
#include "platform/Screen.h"
#include "platform/SingleInstanceGuard.h"
#include "platform/System.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QOperatingSystemVersion>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <cstdlib>

// The test program doubles as a second process for the checks that need one; these modes
// are chosen by the first argument and handled before QtTest runs.
namespace child {

// Tries the guard and ends with 0 when it was acquired, 1 when another process holds it.
const char* const kSecondInstance = "--child-second-instance";
// Takes the guard and ends without releasing anything, as a crash would.
const char* const kCrashHolding = "--child-crash-holding";
// Prints the primary work area as "WxH"; with "core" it runs without a GUI application.
const char* const kWorkArea = "--child-work-area";

int run(int argc, char** argv) {
    const QByteArray mode = argv[1];
    if (mode == kWorkArea && argc > 2 && QByteArray(argv[2]) == "core") {
        QCoreApplication app(argc, argv);
        const QSize size = platform::PrimaryWorkArea();
        std::printf("%dx%d\n", size.width(), size.height());
        return 0;
    }
    if (mode == kWorkArea) {
        QGuiApplication app(argc, argv);
        const QSize size = platform::PrimaryWorkArea();
        std::printf("%dx%d\n", size.width(), size.height());
        return 0;
    }
    QCoreApplication app(argc, argv);
    platform::SingleInstanceGuard guard(QString::fromLocal8Bit(argv[2]));
    const bool acquired = guard.tryAcquire();
    if (mode == kCrashHolding) {
        std::fflush(stdout);
        std::_Exit(acquired ? 3 : 4);
    }
    return acquired ? 0 : 1;
}

bool isChildMode(int argc, char** argv) {
    if (argc < 2)
        return false;
    const QByteArray mode = argv[1];
    return mode == kSecondInstance || mode == kCrashHolding || mode == kWorkArea;
}

} // namespace child

class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void supportedWindows_data();
    void supportedWindows();
    void osDescriptionNamesTheSystem();

    void cp932RoundTrip_data();
    void cp932RoundTrip();
    void cp932JisFormsTakeCodePageBytes_data();
    void cp932JisFormsTakeCodePageBytes();
    void cp932Unconvertible();
    void cp932InvalidBytes_data();
    void cp932InvalidBytes();

    void secondInstanceRaisesFirstAndEnds();
    void oldLockOfRunningInstanceStillHolds();
    void crashedInstanceDoesNotBlockNextStart();
    void guardIsFreeAfterFirstInstanceEnds();

    void workArea_data();
    void workArea();

    void privateFileOnlyWhenOwnerOnly_data();
    void privateFileOnlyWhenOwnerOnly();
    void copyFile();
    void openDocumentRefusesMissingFile();

    void ibusAddress_data();
    void ibusAddress();

private:
    QString uniqueKey(const char* name) const;
};

namespace {

bool isWindows() {
    return QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows;
}

struct ChildResult {
    int exitCode = -1;
    QString output;
};

ChildResult runChild(const QStringList& args, const QProcessEnvironment& env = {}) {
    QProcess process;
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(), args);
    // Keep this process's event loop running: the first instance has to answer the child.
    QDeadlineTimer deadline(20000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(10);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed()};
}

} // namespace

QString TestPlatform::uniqueKey(const char* name) const {
    // Never the real program's key, and never one a parallel test run could share.
    return QStringLiteral("HOLTRANE-test-%1-%2").arg(name).arg(QCoreApplication::applicationPid());
}

void TestPlatform::supportedWindows_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("supported");
    QTest::newRow("10 Pro") << "Windows 10 Pro 22H2 (winnt 10.0.19045)" << true;
    QTest::newRow("11 Home") << "Windows 11 Home (winnt 10.0.22631)" << true;
    QTest::newRow("Server 2016") << "Windows Server 2016 Standard (winnt 10.0.14393)" << true;
    QTest::newRow("Server 2019") << "Windows Server 2019 Version 1809" << true;
    QTest::newRow("Server 2022") << "Windows Server 2022 Datacenter" << true;
    QTest::newRow("lower case") << "microsoft windows 11 pro" << true;
    QTest::newRow("8.1") << "Windows 8.1 Pro (winnt 6.3.9600)" << false;
    QTest::newRow("7") << "Windows 7 Professional Service Pack 1" << false;
    // The name is matched as text, so older Server editions pass as well.
    QTest::newRow("Server 2012 R2") << "Windows Server 2012 R2" << true;
    QTest::newRow("Server 2008") << "Windows Server 2008 R2" << true;
    QTest::newRow("Vista") << "Windows Vista" << false;
    QTest::newRow("without the blank") << "Windows10" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("Linux") << "Debian GNU/Linux 12 (bookworm) (linux 6.1.0)" << false;
}

void TestPlatform::supportedWindows() {
    QFETCH(QString, description);
    QFETCH(bool, supported);
    QCOMPARE(platform::IsSupportedWindowsDescription(description), supported);
}

void TestPlatform::osDescriptionNamesTheSystem() {
    const QString description = platform::OsDescription();
    QVERIFY(description.contains(QSysInfo::kernelVersion()));
    // Any system but Windows runs the build made for it.
    if (!isWindows())
        QVERIFY(platform::IsSupportedSystem());
}

void TestPlatform::cp932RoundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("ascii keeps backslash and tilde") << "C:\\A~1" << QByteArray("C:\\A~1");
    QTest::newRow("negative mark") << "▲" << QByteArray("\x81\xA3");
    QTest::newRow("numero") << "№" << QByteArray("\x87\x82");
    QTest::newRow("full-width tilde") << "～" << QByteArray("\x81\x60");
    QTest::newRow("circled one") << "①" << QByteArray("\x87\x40");
    QTest::newRow("vendor kanji") << "髙" << QByteArray("\xFB\xFC");
    QTest::newRow("parenthesised kabu") << "㈱" << QByteArray("\x87\x8A");
    QTest::newRow("half-width kana") << "ﾎﾞﾙﾄ" << QByteArray("\xCE\xDE\xD9\xC4");
    QTest::newRow("mixed") << "型枠 M12" << QByteArray("\x8C\x5E\x98\x67\x20M12");
}

void TestPlatform::cp932RoundTrip() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    bool ok = false;
    QCOMPARE(platform::ToCp932(text, &ok), bytes);
    QVERIFY(ok);
    ok = false;
    QCOMPARE(platform::FromCp932(bytes, &ok), text);
    QVERIFY(ok);
}

void TestPlatform::cp932JisFormsTakeCodePageBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("wave dash") << "〜" << QByteArray("\x81\x60") << "～";
    QTest::newRow("minus sign") << "−" << QByteArray("\x81\x7C") << "－";
    QTest::newRow("double vertical line") << "‖" << QByteArray("\x81\x61") << "∥";
    QTest::newRow("not sign") << "¬" << QByteArray("\x81\xCA") << "￢";
}

void TestPlatform::cp932JisFormsTakeCodePageBytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, readBack);
    bool ok = false;
    QCOMPARE(platform::ToCp932(text, &ok), bytes);
    QVERIFY(ok);
    QCOMPARE(platform::FromCp932(bytes), readBack);
}

void TestPlatform::cp932Unconvertible() {
    bool ok = true;
    // The characters around the one without a code page 932 form still come through.
    QCOMPARE(platform::ToCp932(QStringLiteral("A😀é型"), &ok), QByteArray("A??\x8C\x5E"));
    QVERIFY(!ok);

    ok = true;
    const QString loneSurrogate = QStringLiteral("A") + QChar(0xD800) + QStringLiteral("B");
    platform::ToCp932(loneSurrogate, &ok);
    QVERIFY(!ok);

    QCOMPARE(platform::ToCp932(QStringLiteral("型")), QByteArray("\x8C\x5E"));
}

void TestPlatform::cp932InvalidBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("lead byte cut off") << QByteArray("A\x81") << "A\uFFFD";
    QTest::newRow("bad trail byte") << QByteArray("\x81\x20Z") << "\uFFFD Z";
    QTest::newRow("undefined byte") << QByteArray("\xA0") << "\uFFFD";
}

void TestPlatform::cp932InvalidBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    bool ok = true;
    QCOMPARE(platform::FromCp932(bytes, &ok), text);
    QVERIFY(!ok);
}

void TestPlatform::secondInstanceRaisesFirstAndEnds() {
    const QString key = uniqueKey("second");
    platform::SingleInstanceGuard first(key);
    QVERIFY(first.tryAcquire());
    QSignalSpy raised(&first, &platform::SingleInstanceGuard::raiseRequested);

    const ChildResult second = runChild({child::kSecondInstance, key});
    QCOMPARE(second.exitCode, 1);
    QTRY_COMPARE(raised.count(), 1);

    // The first instance stays the holder and answers every later start.
    QCOMPARE(runChild({child::kSecondInstance, key}).exitCode, 1);
    QTRY_COMPARE(raised.count(), 2);
}

void TestPlatform::oldLockOfRunningInstanceStillHolds() {
    if (isWindows())
        QSKIP("The holder keeps the lock file open exclusively on Windows");
    const QString key = uniqueKey("old");
    platform::SingleInstanceGuard first(key);
    QVERIFY(first.tryAcquire());
    // A long session leaves an old lock file; its age alone must not free it.
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-2);
    QFile lock(first.lockFilePath());
    QVERIFY(lock.open(QIODevice::ReadWrite));
    QVERIFY(lock.setFileTime(longAgo, QFileDevice::FileModificationTime));
    lock.close();

    QCOMPARE(runChild({child::kSecondInstance, key}).exitCode, 1);
}

void TestPlatform::crashedInstanceDoesNotBlockNextStart() {
    const QString key = uniqueKey("crash");
    QCOMPARE(runChild({child::kCrashHolding, key}).exitCode, 3);
    platform::SingleInstanceGuard guard(key);
    QVERIFY(QFile::exists(guard.lockFilePath()));

    QVERIFY(guard.tryAcquire());
    // The new holder listens in place of the dead one's leftover socket.
    QSignalSpy raised(&guard, &platform::SingleInstanceGuard::raiseRequested);
    QCOMPARE(runChild({child::kSecondInstance, key}).exitCode, 1);
    QTRY_COMPARE(raised.count(), 1);
}

void TestPlatform::guardIsFreeAfterFirstInstanceEnds() {
    const QString key = uniqueKey("free");
    {
        platform::SingleInstanceGuard first(key);
        QVERIFY(first.tryAcquire());
        QVERIFY(first.tryAcquire());
    }
    QCOMPARE(runChild({child::kSecondInstance, key}).exitCode, 0);
}

void TestPlatform::workArea_data() {
    QTest::addColumn<QString>("screens");
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("expected");
    // The offscreen platform adds its screens in the order of their names; the first is primary.
    const QString two = QStringLiteral(
        R"({"screens": [{"name": "a", "x": 0, "y": 0, "width": 1920, "height": 1040},
                        {"name": "b", "x": 1920, "y": 0, "width": 2560, "height": 1400}]})");
    QTest::newRow("primary of two") << two << "gui"
                                    << "1920x1040";
    QTest::newRow("no gui application") << two << "core"
                                        << "800x600";
}

void TestPlatform::workArea() {
    QFETCH(QString, screens);
    QFETCH(QString, app);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath("screens.json");
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(screens.toUtf8());
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
    const ChildResult result = runChild({child::kWorkArea, app}, env);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, expected);
}

void TestPlatform::privateFileOnlyWhenOwnerOnly_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("status");
    using Status = platform::PrivateFile::Status;
    const auto s = [](Status status) { return static_cast<int>(status); };
    QTest::newRow("owner read-write") << "file" << 0600 << s(Status::Read);
    QTest::newRow("owner read only") << "file" << 0400 << s(Status::Read);
    QTest::newRow("readable by all") << "file" << 0644 << s(Status::OpenToOthers);
    QTest::newRow("readable by group") << "file" << 0640 << s(Status::OpenToOthers);
    QTest::newRow("writable by group") << "file" << 0620 << s(Status::OpenToOthers);
    QTest::newRow("writable by others") << "file" << 0602 << s(Status::OpenToOthers);
    QTest::newRow("executable by others") << "file" << 0601 << s(Status::OpenToOthers);
    QTest::newRow("another user's") << "foreign" << 0600 << s(Status::NotOwned);
    QTest::newRow("directory") << "directory" << 0700 << s(Status::NotRegular);
    QTest::newRow("fifo, without waiting for a writer") << "fifo" << 0600 << s(Status::NotRegular);
    QTest::newRow("link to an owner-only file") << "link" << 0600 << s(Status::Read);
    QTest::newRow("missing") << "missing" << 0600 << s(Status::Missing);
}

void TestPlatform::privateFileOnlyWhenOwnerOnly() {
    if (isWindows())
        QSKIP("Owners and permissions are not checked on Windows");
    QFETCH(QString, kind);
    QFETCH(int, mode);
    QFETCH(int, status);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("secret");
    const QString target = dir.filePath("target");
    // Octal mode bits as Qt's permissions.
    const auto permissions = [mode] {
        QFileDevice::Permissions p;
        const QFileDevice::Permission bits[] = {
            QFileDevice::ExeOther, QFileDevice::WriteOther, QFileDevice::ReadOther,
            QFileDevice::ExeGroup, QFileDevice::WriteGroup, QFileDevice::ReadGroup,
            QFileDevice::ExeOwner, QFileDevice::WriteOwner, QFileDevice::ReadOwner};
        for (int i = 0; i < 9; ++i)
            if (mode & (1 << i))
                p |= bits[i];
        return p;
    }();
    const auto run = [](const QString& program, const QStringList& args) {
        return QProcess::execute(program, args) == 0;
    };
    if (kind == "file" || kind == "foreign" || kind == "link") {
        const QString written = kind == "link" ? target : path;
        QFile file(written);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("pw\n");
        file.close();
        QVERIFY(QFile::setPermissions(written, permissions));
        if (kind == "link")
            QVERIFY(QFile::link(target, path));
        if (kind == "foreign" && !run("chown", {"65534:65534", path}))
            QSKIP("giving a file to another user needs root");
    } else if (kind == "directory") {
        QVERIFY(QDir().mkdir(path));
        QVERIFY(QFile::setPermissions(path, permissions));
    } else if (kind == "fifo") {
        QVERIFY(run("mkfifo", {"-m", QString::number(mode, 8), path}));
    }
    const platform::PrivateFile file = platform::ReadPrivateFile(path);
    QCOMPARE(static_cast<int>(file.status), status);
    QCOMPARE(file.contents, status == static_cast<int>(platform::PrivateFile::Status::Read)
                                ? QByteArray("pw\n")
                                : QByteArray());
}

void TestPlatform::copyFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto write = [](const QString& path, const QByteArray& data) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    };
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    const QString source = dir.filePath("ソース.txt");
    const QString target = dir.filePath("コピー.txt");
    QVERIFY(write(source, "new"));

    QVERIFY(platform::CopyFile(source, target, true));
    QCOMPARE(read(target), QByteArray("new"));

    QVERIFY(write(target, "old and longer"));
    QVERIFY(!platform::CopyFile(source, target, true));
    QCOMPARE(read(target), QByteArray("old and longer"));

    QVERIFY(platform::CopyFile(source, target, false));
    QCOMPARE(read(target), QByteArray("new"));

    QVERIFY(!platform::CopyFile(dir.filePath("missing.txt"), target, false));
    QCOMPARE(read(target), QByteArray("new"));
    QVERIFY(!platform::CopyFile(source, source, false));
    QCOMPARE(read(source), QByteArray("new"));
    QVERIFY(!platform::CopyFile(source, dir.filePath("no-such-folder/x.txt"), false));
}

void TestPlatform::openDocumentRefusesMissingFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(!platform::OpenDocument(dir.filePath("HOLTRANE.PDF")));
    QVERIFY(!platform::OpenDocument(dir.path()));
}

void TestPlatform::ibusAddress_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("expected");
    const QString x11 = QStringLiteral("unix:path=/tmp/ibus-x11,guid=1");
    QTest::newRow("display :0") << ":0"
                                << "" << x11;
    QTest::newRow("display :0.0") << ":0.0"
                                  << "" << x11;
    QTest::newRow("display unix:0") << "unix:0"
                                    << "" << x11;
    QTest::newRow("Wayland") << "wayland-0"
                             << ""
                             << "unix:path=/tmp/ibus-wl";
    QTest::newRow("no file for the display") << ":1"
                                             << ""
                                             << "";
    QTest::newRow("no display") << ""
                                << ""
                                << "";
    QTest::newRow("IBUS_ADDRESS wins") << ":0"
                                       << "unix:abstract=/x"
                                       << "unix:abstract=/x";
}

void TestPlatform::ibusAddress() {
    QFETCH(QString, display);
    QFETCH(QString, environment);
    QFETCH(QString, expected);
    QTemporaryDir config;
    QVERIFY(QDir().mkpath(config.filePath("ibus/bus")));
    const QList<std::pair<QString, QByteArray>> files = {
        {"m1-unix-0",
         "# written by ibus\nIBUS_ADDRESS=unix:path=/tmp/ibus-x11,guid=1\nIBUS_DAEMON_PID=7\n"},
        {"m1-unix-wayland-0", "IBUS_ADDRESS=unix:path=/tmp/ibus-wl\n"},
        {"m2-unix-1", "IBUS_ADDRESS=unix:path=/tmp/other-machine\n"}};
    for (const auto& [name, text] : files) {
        QFile file(config.filePath("ibus/bus/" + name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    const QByteArray before = qgetenv("IBUS_ADDRESS");
    const auto restore = qScopeGuard([&] {
        if (before.isEmpty())
            qunsetenv("IBUS_ADDRESS");
        else
            qputenv("IBUS_ADDRESS", before);
    });
    if (environment.isEmpty())
        qunsetenv("IBUS_ADDRESS");
    else
        qputenv("IBUS_ADDRESS", environment.toUtf8());
    QCOMPARE(platform::IbusAddress(config.path(), "m1", display), expected);
}

int main(int argc, char** argv) {
    if (child::isChildMode(argc, argv))
        return child::run(argc, argv);
    QApplication app(argc, argv);
    TestPlatform test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_platform.moc"
