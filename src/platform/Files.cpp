#include "Files.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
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
