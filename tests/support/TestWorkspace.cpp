#include "TestWorkspace.h"

#include <QDir>
#include <QFile>

namespace testsupport {

TestWorkspace::TestWorkspace() {
    QDir(dir_.path()).mkpath("work");
}

void TestWorkspace::writeWorkFile(const QString& name, const QByteArray& bytes) const {
    QFile file(workDir() + "/" + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(file.fileName()));
    file.write(bytes);
}

QStringList EmbeddedParams(const QString& path) {
    return {"Database=" + path, "User_Name=SYSDBA", "Password=",
            "Protocol=Local",   "Port=0",           "DriverID=FB"};
}

} // namespace testsupport
