#include "Startup.h"

#include <QDir>

namespace {
int forceFolderDepth = 0;
}

int ForceFolder(const QString& path) {
    if (forceFolderDepth > 10)
        return 1;
    if (QDir().mkdir(path))
        return 0;
    const QString normalized = QDir::fromNativeSeparators(path);
    const qsizetype cut = normalized.lastIndexOf('/');
    if (cut < 0)
        return 1;
    const QString parent = path.left(cut);
    ++forceFolderDepth;
    int result = parent.isEmpty() ? 1 : ForceFolder(parent);
    --forceFolderDepth;
    if (result == 0 && !QDir().mkdir(path))
        result = 1;
    return result;
}

int StartupScalePercent(QSize workArea) {
    const int pw = workArea.width() * 100 / 1680;
    const int ph = workArea.height() * 100 / 900;
    return qMin(pw, ph);
}
