#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Copies a file. With failIfExists an existing target makes the copy fail; without it the
// target is overwritten in place.
bool CopyFile(const QString& from, const QString& to, bool failIfExists);

// Opens a document with the program registered for its type (on Linux through xdg-open).
// False when the file does not exist or no program could be started.
bool OpenDocument(const QString& path);

// A file that holds a secret, read only when it is a regular file owned by the user running the
// program with no permission at all for group or others. The checks are made on the opened
// file, so it cannot be swapped between the check and the read. On Windows, where Qt cannot
// tell owners and permissions reliably, only the kind of file is checked.
struct PrivateFile {
    enum class Status { Read, Missing, NotRegular, NotOwned, OpenToOthers, Unreadable };
    Status status = Status::Missing;
    QByteArray contents;
    // The system's reason when the file could not be opened or read.
    QString error;
};
PrivateFile ReadPrivateFile(const QString& path);

} // namespace platform
