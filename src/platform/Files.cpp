#include "Files.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <filesystem>
#include <system_error>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

PrivateFile ReadPrivateFile(const QString& path) {
    PrivateFile result;
    QFile file;
#ifdef Q_OS_WIN
    if (!QFileInfo::exists(path))
        return result;
    if (!QFileInfo(path).isFile()) {
        result.status = PrivateFile::Status::NotRegular;
        return result;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = PrivateFile::Status::Unreadable;
        result.error = file.errorString();
        return result;
    }
#else
    // Non-blocking, so that a FIFO put in the file's place cannot stall the start-up.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return result;
        result.status = PrivateFile::Status::Unreadable;
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.status = PrivateFile::Status::Unreadable;
        result.error = QString::fromLocal8Bit(std::strerror(errno));
    } else if (!S_ISREG(info.st_mode)) {
        result.status = PrivateFile::Status::NotRegular;
    } else if (info.st_uid != ::geteuid()) {
        result.status = PrivateFile::Status::NotOwned;
    } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        result.status = PrivateFile::Status::OpenToOthers;
    } else {
        result.status = PrivateFile::Status::Read;
    }
    if (result.status != PrivateFile::Status::Read) {
        ::close(fd);
        return result;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        result.status = PrivateFile::Status::Unreadable;
        result.error = file.errorString();
        return result;
    }
#endif
    result.contents = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.status = PrivateFile::Status::Unreadable;
        result.error = file.errorString();
        result.contents.clear();
        return result;
    }
    result.status = PrivateFile::Status::Read;
    return result;
}

} // namespace platform
