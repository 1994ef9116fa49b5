// Several terminals, each a process of its own running the program's commands at random,
// against one shared master on the test server; afterwards the master must still hold
// together. HRN_STRESS_SECONDS and HRN_STRESS_TERMINALS make the long form (a few minutes).
#include "data/Loads.h"
#include "data/TDM2.h"
#include "data/TableLayouts.h"
#include "master/MasterCommands.h"
#include "support/ProgramRun.h"
#include "support/ServerSuite.h"
#include "support/TestServer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <memory>
#include <vector>

using namespace testsupport;

namespace {

int Setting(const char* name, int fallback) {
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

struct Figures {
    int run = 0;
    int done = 0;
    int refused = 0;
    int failed = 0;
    QMap<QString, int> reasons;
    QStringList failures;
};

// Adds up what one terminal printed.
void Read(Figures& figures, const QString& out, const QString& err) {
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith("FIGURES ")) {
            const QStringList n = line.split(' ');
            figures.run += n.value(1).toInt();
            figures.done += n.value(2).toInt();
            figures.refused += n.value(3).toInt();
            figures.failed += n.value(4).toInt();
        } else if (line.startsWith("REFUSED ")) {
            figures.reasons[line.section(' ', 2)] += line.section(' ', 1, 1).toInt();
        }
    }
    for (const QString& line : err.split('\n', Qt::SkipEmptyParts))
        figures.failures << line;
}

} // namespace

class TestStress : public QObject {
    Q_OBJECT

private slots:
    void terminalsKeepTheMasterWhole();
};

void TestStress::terminalsKeepTheMasterWhole() {
    TestWorkspace ws;
    // An empty master: the first categories too are written by terminals at once.
    const auto suite = ServerSuite::make(ws, {});
    if (!suite)
        QSKIP(kNoServerMessage);
    const int seconds = Setting("HRN_STRESS_SECONDS", 20);
    const int count = Setting("HRN_STRESS_TERMINALS", 4);

    std::vector<std::unique_ptr<TestWorkspace>> places;
    std::vector<std::unique_ptr<QProcess>> terminals;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_USER", suite->server.user);
    env.insert("ISC_PASSWORD", suite->server.password);
    for (int i = 0; i < count; ++i) {
        places.push_back(std::make_unique<TestWorkspace>());
        const TestWorkspace& place = *places.back();
        QDir().mkpath(place.workDir());
        place.writeWorkFile("NET.txt", ("127.0.0.1:" + suite->path + "\n").toUtf8());
        auto terminal = std::make_unique<QProcess>();
        terminal->setProcessEnvironment(env);
        terminal->start(HRN_STRESS_TERMINAL, {place.workDir(), place.root(),
                                              QString::number(seconds), QString::number(i + 1)});
        QVERIFY(terminal->waitForStarted());
        terminals.push_back(std::move(terminal));
    }
    Figures figures;
    for (auto& terminal : terminals) {
        // A command in progress at the deadline finishes; a wait for another terminal is
        // bounded, so a minute more is plenty.
        QVERIFY(terminal->waitForFinished((seconds + 60) * 1000));
        QCOMPARE(terminal->exitStatus(), QProcess::NormalExit);
        QCOMPARE(terminal->exitCode(), 0);
        Read(figures, QString::fromUtf8(terminal->readAllStandardOutput()),
             QString::fromUtf8(terminal->readAllStandardError()));
    }

    // A final F7 from one more terminal.
    {
        TDM2 dm;
        QDir().mkpath(ws.localDir());
        dm.DataModuleCreate(ws.workDir(), ws.root());
        dm.OpenDatabases(ws.root());
        data::RebuildWorkTables(dm.FDQ_UP);
        master::MasterHost host;
        host.progressStart = [](int) {};
        host.progressStep = [] {};
        host.progressEnd = [] {};
        master::RecalculatePrices(dm, host);
    }

    const auto one = [&](const QString& sql) { return suite->rows(sql).value(0); };
    const QString categories = one("select count(*) from MAS_BUI");
    const QString summaries = one("select count(*) from MAS_SIAGE01");
    const QString details = one("select count(*) from MAS_SIAGE02");
    std::printf("stress: %d terminals for %d s: %d commands run, %d done, %d refused, %d failed; "
                "master now %s categories, %s summaries, %s details\n",
                count, seconds, figures.run, figures.done, figures.refused, figures.failed,
                qPrintable(categories), qPrintable(summaries), qPrintable(details));
    for (auto it = figures.reasons.cbegin(); it != figures.reasons.cend(); ++it)
        std::printf("  refused %5d  %s\n", it.value(), qPrintable(it.key()));
    std::fflush(stdout);

    QVERIFY2(figures.failed == 0 && figures.failures.isEmpty(),
             qPrintable(figures.failures.join('\n')));
    QVERIFY(figures.done > 0);
    // No detail without its summary, no summary without its category.
    QCOMPARE(one("select count(*) from MAS_SIAGE02 d where not exists (select 1 from "
                 "MAS_SIAGE01 s where s.BUI = d.BUI and s.BANGOU = d.BANGOU)"),
             QString("0"));
    QCOMPARE(one("select count(*) from MAS_SIAGE01 s where not exists (select 1 from MAS_BUI b "
                 "where b.BUI = s.BUI)"),
             QString("0"));
    // One row per category number, numbered 1..n; one summary per number in a category.
    QCOMPARE(one("select count(*) - count(distinct BUI) from MAS_BUI"), QString("0"));
    QCOMPARE(one("select count(*) from MAS_BUI b where CNT < 1 or CNT > (select count(*) from "
                 "MAS_BUI) or (select count(*) from MAS_BUI c where c.CNT = b.CNT) > 1"),
             QString("0"));
    QCOMPARE(one("select count(*) from (select BUI, BANGOU from MAS_SIAGE01 group by BUI, BANGOU "
                 "having count(*) > 1)"),
             QString("0"));
    // After F7 every amount and every summary total follows from the details.
    QCOMPARE(one("select count(*) from MAS_SIAGE02 where KIN_03 is distinct from "
                 "floor(TAN_SUU * KIN_01) or KIN_04 is distinct from floor(TAN_SUU * KIN_02)"),
             QString("0"));
    QCOMPARE(one("select count(*) from MAS_SIAGE01 s join (select BUI, BANGOU, "
                 "coalesce(sum(KIN_03), 0) as C, coalesce(sum(KIN_04), 0) as P from MAS_SIAGE02 "
                 "group by BUI, BANGOU) d on d.BUI = s.BUI and d.BANGOU = s.BANGOU "
                 "where s.KIN_01 is distinct from d.C or s.KIN_02 is distinct from d.P"),
             QString("0"));
}

QTEST_GUILESS_MAIN(TestStress)
#include "test_stress.moc"
