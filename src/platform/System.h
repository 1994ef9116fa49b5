#pragma once

#include <QString>

namespace platform {

// The running operating system: product name followed by kernel type, version and build,
// e.g. "Windows 11 Version 23H2 (winnt 10.0.22631)".
QString OsDescription();

// True when an operating-system description names a supported Windows generation. The
// product name is matched as text after upper-casing: "WINDOWS 11", "WINDOWS SERVER 20" or
// "WINDOWS 10" anywhere in it, so any Windows Server 20xx passes.
bool IsSupportedWindowsDescription(const QString& description);

// On Windows the description check; a build for any other system supports that system.
bool IsSupportedSystem();

} // namespace platform
