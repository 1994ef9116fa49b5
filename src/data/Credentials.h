#pragma once

#include <QString>

namespace data {

// The database user name and password of the installation, the same for both connections.
// The user name comes from ISC_USER (default "sysdba"); the password from ISC_PASSWORD, which
// is then removed from the environment, or from a password file that is the user's own and
// open to nobody else. The password is never logged or shown.
struct Credentials {
    QString user;
    QString password;
};

// The password file: $HOLTRANE_PASSWORD_FILE, else <user config folder>/holtrane/db-password.
QString PasswordFilePath();

// Throws db::Error when the password file exists but is not a regular file of the user's own
// with no permission for group or others, or cannot be read.
Credentials LoadCredentials();

} // namespace data
