#include "WindowBench.h"

#include "app/Application.h"
#include "ui/ErrorBox.h"

#include <QFileInfo>
#include <cstdio>

namespace bench {

int RunWindowBench(int argc, char** argv, const QString& description, int defaultRuns,
                   const std::function<int(const Options&)>& bench) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    ui::SetErrorBoxHandler([](const QString& text) { throw Failure(text); });
    const Options options = ParseOptions(description, defaultRuns);
    if (!QFileInfo::exists(options.large)) {
        std::printf("no sample at %s (make it with make_sample_db --size large)\n",
                    qUtf8Printable(options.large));
        return 1;
    }
    return Reported([&] { return bench(options); });
}

} // namespace bench
