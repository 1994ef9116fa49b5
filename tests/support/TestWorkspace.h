#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A temporary folder laid out as the program expects: <root>/work is the working directory,
// LOCAL/ and the shared KORVANTE.FDB sit beside it in <root>.
class TestWorkspace {
public:
    TestWorkspace();
    bool isValid() const { return dir_.isValid(); }
    QString root() const { return dir_.path(); }
    QString workDir() const { return root() + "/work"; }
    QString localDir() const { return root() + "/LOCAL"; }
    QString localDatabase() const { return localDir() + "/MAS_MNT2.FDB"; }
    QString sharedDatabase() const { return root() + "/KORVANTE.FDB"; }
    // Writes a file into the working directory as raw bytes.
    void writeWorkFile(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir dir_;
};

// Embedded parameter list for a database file.
QStringList EmbeddedParams(const QString& path);

} // namespace testsupport
