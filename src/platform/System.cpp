#include "System.h"

#include <QSysInfo>

namespace platform {

QString OsDescription() {
    // QSysInfo tells Windows 11 and the Server editions apart by build number, which the
    // version numbers alone (all 10.0) do not.
    return QStringLiteral("%1 (%2 %3)")
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion());
}

bool IsSupportedWindowsDescription(const QString& description) {
    const QString upper = description.toUpper();
    for (const char* name : {"WINDOWS 11", "WINDOWS SERVER 20", "WINDOWS 10"}) {
        if (upper.contains(QLatin1StringView(name)))
            return true;
    }
    return false;
}

bool IsSupportedSystem() {
#ifdef Q_OS_WIN
    return IsSupportedWindowsDescription(OsDescription());
#else
    return true;
#endif
}

} // namespace platform
