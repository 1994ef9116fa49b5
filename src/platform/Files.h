#pragma once

#include <QString>

namespace platform {

// Copies a file. With failIfExists an existing target makes the copy fail; without it the
// target is overwritten in place.
bool CopyFile(const QString& from, const QString& to, bool failIfExists);

// Opens a document with the program registered for its type (on Linux through xdg-open).
// False when the file does not exist or no program could be started.
bool OpenDocument(const QString& path);

// True when the file's permissions let users other than its owner read it. Always false on
// Windows, where Qt cannot tell this reliably.
bool IsReadableByOthers(const QString& path);

} // namespace platform
