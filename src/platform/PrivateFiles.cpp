#include "platform/PrivateFiles.h"

#include "platform/FileError.h"
#include "platform/WriteProgress.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(int error, const char* call, const QByteArray& path) {
    throw std::system_error(error, fileErrorCategory(), std::string(call) + ' ' + path.constData());
}

[[noreturn]] void fail(const char* call, const QByteArray& path) { fail(errno, call, path); }

// At most this much per call: a write into a share that answers slowly
// returns, and is noted as progress, every few seconds at worst, where one
// call for a whole image would return only at its end.
constexpr qsizetype writePart = 64 * 1024;

bool writeAll(int fd, const QByteArray& data, WriteProgress* progress = nullptr) {
    const char* cursor = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, cursor, size_t(std::min(left, writePart)));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        cursor += written;
        left -= written;
        if (progress) progress->advance(written);
    }
    return true;
}

// Opens a regular file. O_NONBLOCK keeps the open from waiting for a FIFO's
// other end (for writing, one nobody reads fails with ENXIO) or a device,
// and anything but a regular file then fails with EINVAL, before a byte is
// read or written.
int openRegularFile(const QByteArray& name, int flags) {
    const int fd = ::open(name.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fail("open", name);
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        error = EINVAL;
    }
    if (error != 0) {
        ::close(fd);
        fail(error, "open", name);
    }
    return fd;
}

} // namespace

namespace PrivateFiles {

void makeFolders(const QString& path) {
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    qsizetype end = 0;
    while (end < absolute.size()) {
        end = absolute.indexOf(u'/', end + 1);
        if (end < 0) end = absolute.size();
        const QByteArray folder = QFile::encodeName(absolute.left(end));
        struct stat status {};
        if (::stat(folder.constData(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) fail(ENOTDIR, "mkdir", folder);
            continue;
        }
        if (::mkdir(folder.constData(), 0700) != 0) {
            if (errno == EEXIST && ::stat(folder.constData(), &status) == 0 && S_ISDIR(status.st_mode)) continue;
            fail("mkdir", folder);
        }
        // The umask may have taken bits away; the folder is ours, so set them exactly.
        if (::chmod(folder.constData(), 0700) != 0) fail("chmod", folder);
    }
}

void createFile(const QString& path, const QByteArray& data, Mode mode, WriteProgress* progress) {
    const QByteArray name = QFile::encodeName(path);
    const bool ownerOnly = mode == Mode::ownerOnly;
    // open() applies the umask to the mode it is given.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ownerOnly ? 0600 : 0666);
    if (fd < 0) fail("open", name);
    int error = 0;
    if ((ownerOnly && ::fchmod(fd, 0600) != 0) || !writeAll(fd, data, progress) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(name.constData());
        fail(error, "write", name);
    }
}

void moveWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS) fail("rename", target);
    if (::link(source.constData(), target.constData()) != 0) fail("link", target);
    if (::unlink(source.constData()) != 0) fail("unlink", source);
}

void writeWithoutReplacing(const QString& temporaryPath, const QString& path, const QByteArray& data, Mode mode,
                           WriteProgress* progress) {
    createFile(temporaryPath, data, mode, progress);
    try {
        moveWithoutReplacing(temporaryPath, path);
    } catch (...) {
        ::unlink(QFile::encodeName(temporaryPath).constData());
        throw;
    }
}

void remove(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (::unlink(name.constData()) != 0) fail("unlink", name);
}

std::optional<Status> status(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return Status{qint64(info.st_size), QDateTime::fromMSecsSinceEpoch(modified, Qt::UTC), S_ISREG(info.st_mode)};
}

Tail readTail(const QString& path, qint64 limit) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = openRegularFile(name, O_RDONLY);
    Tail tail{{}, 0};
    int error = 0;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0) error = errno;
    if (error == 0) {
        tail.offset = size > limit ? size - limit : 0;
        if (::lseek(fd, tail.offset, SEEK_SET) < 0) error = errno;
    }
    while (error == 0 && tail.bytes.size() < limit) {
        char buffer[65536];
        const ssize_t count = ::read(fd, buffer, size_t(std::min<qint64>(sizeof buffer, limit - tail.bytes.size())));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) error = errno;
        if (count <= 0) break;
        tail.bytes.append(buffer, count);
    }
    ::close(fd);
    if (error != 0) fail(error, "read", name);
    return tail;
}

void append(const QString& path, const QByteArray& data) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = openRegularFile(name, O_WRONLY | O_APPEND | O_NOFOLLOW);
    int error = 0;
    if (::fchmod(fd, 0600) != 0 || !writeAll(fd, data)) error = errno;
    // An error of closing alone is not a failed append: the bytes were handed over.
    ::close(fd);
    if (error != 0) fail(error, "write", name);
}

std::optional<QString> ownedFileBehindLink(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
    std::unique_ptr<char, decltype(&std::free)> target(::realpath(name.constData(), nullptr), &std::free);
    if (!target || ::lstat(target.get(), &info) != 0) return std::nullopt;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return std::nullopt;
    // A path our file names cannot hold exactly would lead somewhere else.
    const QString resolved = QFile::decodeName(target.get());
    if (QFile::encodeName(resolved) != QByteArrayView(target.get())) return std::nullopt;
    return resolved;
}

QByteArray readRegularFile(const QString& path, qint64 limit, Links links) {
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer.
    const int fd = ::open(name.constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::refuse ? O_NOFOLLOW : 0));
    if (fd < 0) fail("open", name);
    QByteArray bytes;
    int error = 0;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        error = EINVAL;
    } else if (info.st_size > limit) {
        error = EFBIG;
    }
    // One byte beyond the limit tells a file that is too large, even one that
    // grows while it is read.
    while (error == 0 && bytes.size() <= limit) {
        char buffer[65536];
        const ssize_t count = ::read(fd, buffer, size_t(std::min<qint64>(sizeof buffer, limit + 1 - bytes.size())));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) error = errno;
        if (count <= 0) break;
        bytes.append(buffer, count);
    }
    ::close(fd);
    if (error == 0 && bytes.size() > limit) error = EFBIG;
    if (error != 0) fail(error, "read", name);
    return bytes;
}

QStringList listFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    DIR* folder = ::opendir(name.constData());
    if (!folder) fail("opendir", name);
    QStringList names;
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            error = errno;
            break;
        }
        const QByteArray entryName(entry->d_name);
        if (entryName != "." && entryName != "..") names.append(QFile::decodeName(entryName));
    }
    ::closedir(folder);
    if (error != 0) fail(error, "readdir", name);
    return names;
}

} // namespace PrivateFiles
