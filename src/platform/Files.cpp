#include "Files.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

std::filesystem::path toPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

} // namespace

bool CopyFile(const QString& from, const QString& to, bool failIfExists) {
    if (from.isEmpty() || to.isEmpty())
        return false;
    // std::filesystem overwrites the target's contents in place: unlike QFile::copy it
    // needs no removal first, so a failed copy cannot lose the old target.
    const auto options = failIfExists ? std::filesystem::copy_options::none
                                      : std::filesystem::copy_options::overwrite_existing;
    std::error_code error;
    return std::filesystem::copy_file(toPath(from), toPath(to), options, error) && !error;
}

bool OpenDocument(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop's own opener, whichever platform plugin runs the window: not every plugin
    // offers the toolkit's document services.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty())
        return QProcess::startDetached(opener, {info.absoluteFilePath()});
#endif
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool IsReadableByOthers(const QString& path) {
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return false;
#else
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    return permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther);
#endif
}

} // namespace platform
