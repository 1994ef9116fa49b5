// One terminal of the load test: the program's own commands, chosen at random, against the
// shared master named by NET.txt in its working directory, until its time is up. It prints
// how many commands it ran and how each ended; test_stress starts several and adds them up.
//
// Arguments: working directory, installation folder, seconds, seed.
#include "data/Loads.h"
#include "data/TDM2.h"
#include "data/TableLayouts.h"
#include "db/Error.h"
#include "master/MasterCommands.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMap>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>

namespace {

struct Terminal {
    TDM2 dm;
    master::MasterHost host;
    QRandomGenerator random;
    int names = 0;

    Terminal(const QString& workDir, const QString& root, quint32 seed) : random(seed) {
        QDir().mkpath(root + "/LOCAL");
        dm.DataModuleCreate(workDir, root);
        dm.OpenDatabases(root);
        data::RebuildWorkTables(dm.FDQ_UP);
        host.confirm = [](const QString&) { return true; };
        host.loadCategories = [this] { data::LoadCategories(dm); };
        host.loadSummaries = [this] { data::LoadSummaries(dm); };
        host.progressStart = [](int) {};
        host.progressStep = [] {};
        host.progressEnd = [] {};
    }

    int below(int n) { return static_cast<int>(random.bounded(n)); }
    QString name(const char* kind) {
        return QStringLiteral("%1%2-%3")
            .arg(QString::fromUtf8(kind))
            .arg(random.bounded(1000))
            .arg(++names);
    }

    // Stands on a random category, from the list as last loaded or loaded afresh, as a user
    // may work on a list another terminal has changed since. False when there is none.
    bool pickCategory() {
        if (!dm.FDQ_1.isActive() || below(3) == 0)
            data::LoadCategories(dm);
        if (dm.FDQ_1.recordCount() == 0)
            return false;
        dm.FDQ_1.moveTo(1 + below(dm.FDQ_1.recordCount()));
        return true;
    }
    bool pickSummary() {
        if (!pickCategory())
            return false;
        data::LoadSummaries(dm);
        if (dm.FDQ_2.recordCount() == 0)
            return false;
        dm.FDQ_2.moveTo(1 + below(dm.FDQ_2.recordCount()));
        return true;
    }

    // Runs one command; false when there was nothing to run it on.
    bool command() {
        const int pick = below(100);
        if (pick < 10) {
            if (!dm.FDQ_1.isActive())
                data::LoadCategories(dm);
            master::RegisterCategory(
                dm, host, QString::number(1 + below(dm.FDQ_1.recordCount() + 1)), name("区分"));
        } else if (pick < 15) {
            if (!pickCategory())
                return false;
            master::DeleteCategory(dm, host);
        } else if (pick < 40) {
            if (!pickCategory())
                return false;
            data::LoadSummaries(dm);
            db::Dataset& summaries = dm.FDQ_2;
            if (summaries.recordCount() == 0 || below(2) == 0) {
                summaries.append();
                summaries.edit();
                summaries.setValue("NAME_01", name("集計"));
                summaries.setValue("TAN", QStringLiteral("式"));
                summaries.post();
            } else if (below(4) == 0) {
                // A row deleted in the grid goes with the next registration.
                summaries.moveTo(1 + below(summaries.recordCount()));
                summaries.remove();
            } else {
                summaries.moveTo(1 + below(summaries.recordCount()));
                summaries.edit();
                summaries.setValue("NAME_02", name("摘要"));
                summaries.post();
            }
            master::RegisterSummaries(dm, host, true);
        } else if (pick < 50) {
            if (!pickSummary())
                return false;
            master::DeleteSummary(dm, host);
        } else if (pick < 80) {
            if (!pickSummary())
                return false;
            data::LoadDetails(dm);
            db::Dataset& details = dm.FDQ_3;
            for (int n = 1 + below(3); n > 0; --n) {
                details.append();
                details.edit();
                details.setValue("KAMOKU", 101 + 100 * below(4));
                details.setValue("NAME_01", name("部材"));
                details.setValue("TAN", QStringLiteral("本"));
                details.setValue("TAN_SUU", 0.25 * (1 + below(40)));
                details.setValue("KIN_01", 10 * (1 + below(500)));
                details.setValue("KIN_02", 12 * (1 + below(500)));
                details.post();
            }
            master::RegisterDetails(dm, host, true);
        } else if (pick < 90) {
            master::RecalculatePrices(dm, host);
        } else {
            master::LoadRevisionList(dm, QString(), QString(), 0);
            db::Dataset& list = dm.FDQ_0;
            if (list.recordCount() == 0)
                return false;
            list.moveTo(1 + below(list.recordCount()));
            list.edit();
            list.setValue("KIN_01", 10 * (1 + below(500)));
            list.post();
            master::WriteRevisedPrices(dm, host);
        }
        return true;
    }
};

// The first line of a message: what the user reads first, without the engine's details.
QString Reason(const QString& text) {
    return text.section('\n', 0, 0).left(60);
}

bool IsExplained(const QString& text) {
    // The program's own words are Japanese; an engine's bare text is not.
    const QString first = text.section('\n', 0, 0);
    return std::any_of(first.cbegin(), first.cend(), [](QChar c) { return c.unicode() > 0x2000; });
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: stress_terminal WORKDIR ROOT SECONDS SEED\n");
        return 2;
    }
    int run = 0, done = 0, refused = 0, failed = 0;
    QMap<QString, int> reasons;
    try {
        Terminal terminal(args[1], args[2], args[4].toUInt());
        QDeadlineTimer deadline(args[3].toInt() * 1000);
        while (!deadline.hasExpired()) {
            try {
                if (!terminal.command())
                    continue;
                ++run;
                ++done;
            } catch (const db::Error& e) {
                ++run;
                if (IsExplained(e.text())) {
                    ++refused;
                    ++reasons[Reason(e.text())];
                } else {
                    ++failed;
                    std::fprintf(stderr, "FAILED %s\n", qPrintable(e.text()));
                }
            } catch (const std::exception& e) {
                ++run;
                ++failed;
                std::fprintf(stderr, "FAILED %s\n", e.what());
            }
        }
    } catch (const db::Error& e) {
        std::fprintf(stderr, "FAILED to start: %s\n", qPrintable(e.text()));
        return 1;
    }
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        std::printf("REFUSED %d %s\n", it.value(), qPrintable(it.key()));
    std::printf("FIGURES %d %d %d %d\n", run, done, refused, failed);
    return 0;
}
