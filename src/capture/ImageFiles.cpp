/*
 * Names saved images and gets their bytes onto disk, leaving the actual writing to PrivateFiles
 * and AtomicFile. Both ways of saving, write under a fresh name and replace at a chosen path, run
 * through saving, which turns a file-system failure into a FileError. write pairs a hidden
 * temporary name with the final one in the same folder, and a std::system_error on the way makes
 * it sweep old temporaries before passing the error on. The sweep depends on its name pattern
 * matching the names write makes.
 */
#include "capture/ImageFiles.h"

#include "platform/AtomicFile.h"
#include "platform/FileError.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString uuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// The extensions a file of format is known by, in lower case.
QStringList extensionsOf(CaptureFileFormat format) {
    if (format == CaptureFileFormat::jpeg) return {format.fileExtension(), QStringLiteral("jpeg")};
    return {format.fileExtension()};
}

// Runs a write into folder; a file-system failure becomes the sentence a
// user reads, with its errno kept for analytics.
template <typename Write>
void saving(const QString& folder, const QString& fileName, Write write) {
    try {
        write();
    } catch (const std::system_error& failure) {
        // Only an errno can be put into the sentence, so an error of another category goes on
        // unchanged.
        if (failure.code().category() != fileErrorCategory()) throw;
        throw FileError::whileSaving(failure.code().value(), folder, fileName);
    }
}

} // namespace

namespace ImageFiles {

QString fileName(const QDateTime& date, CaptureFileFormat format) {
    // The C locale keeps the digits and separators the same in every user language. The six
    // characters come from the UUID's first group of eight, so they hold no hyphen.
    return QStringLiteral("Vantrel ") + QLocale::c().toString(date.toLocalTime(), u"yyyy-MM-dd HH.mm.ss") + u' ' +
           uuidText().left(6) + u'.' + format.fileExtension();
}

QString fileName(CaptureFileFormat format) { return fileName(QDateTime::currentDateTime(), format); }

QString withExtension(const QString& path, CaptureFileFormat format) {
    // Only the last path component is searched, so a dot in a folder's name is not taken for an
    // extension.
    const QString name = QFileInfo(path).fileName();
    // A name that starts with its only dot (".png") has no extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    if (extensionsOf(format).contains(extension)) return path;
    // Chopping the extension alone leaves the dot in place: for PNG, "shot.jpeg" loses four
    // characters to become "shot." and then gets "png".
    for (const CaptureFileFormat other : CaptureFileFormat::allCases())
        if (extensionsOf(other).contains(extension)) return path.chopped(extension.size()) + format.fileExtension();
    return path + u'.' + format.fileExtension();
}

QString write(const QByteArray& data, const QString& folder, CaptureFileFormat format, WriteProgress* progress) {
    // Taken before the temporary file exists, so the sweep after a failure spares temporaries
    // changed since this save began.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    const QDir directory(folder);
    const QString destination = directory.filePath(fileName(format));
    // In the destination's own folder, because a file can be moved into place in one step only
    // within one file system. The pattern in removeTemporaries must follow a change to this name.
    const QString temporary =
        directory.filePath(QStringLiteral(".vantrel-") + uuidText() + u'.' + format.fileExtension());
    // A saved screenshot is the user's document, not one of our private files.
    try {
        saving(folder, QFileInfo(destination).fileName(), [&] {
            PrivateFiles::writeWithoutReplacing(temporary, destination, data, PrivateFiles::Mode::fromUmask, progress);
        });
    } catch (const std::system_error&) {
        // The sweep ignores its own errors, so the caller still gets the failure that stopped the
        // save.
        removeTemporaries(folder, started);
        throw;
    }
    return destination;
}

void removeTemporaries(const QString& folder, const QDateTime& changedBefore) {
    static const QRegularExpression temporaryName(
        QStringLiteral("^\\.vantrel-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.(png|jpg)$"));
    const QByteArray folderName = QFile::encodeName(folder);
    // The check and the removal below both go through this descriptor, so they act on the same
    // folder even if its path is renamed meanwhile.
    const int directory = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return;
    const qint64 before = changedBefore.toMSecsSinceEpoch();
    QStringList names;
    // A failed listing leaves names empty; the loop then does nothing and the descriptor is still
    // closed.
    try {
        names = PrivateFiles::listFolder(folder);
    } catch (const std::system_error&) {
    }
    for (const QString& name : names) {
        if (!temporaryName.match(name).hasMatch()) continue;
        const QByteArray entry = QFile::encodeName(name);
        // A symbolic link is examined itself, not its target, and so fails the regular-file test.
        // Times are compared in milliseconds: 5 s and 250000000 ns make 5250, and a file changed
        // exactly at the limit stays.
        struct stat info {};
        if (::fstatat(directory, entry.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid() || qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000 >= before)
            continue;
        ::unlinkat(directory, entry.constData(), 0);
    }
    ::close(directory);
}

void makeFolder(const QString& folder) {
    // With an error code given, a folder that already exists is no error.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (error) throw FileError::whileSaving(error.value(), folder, QString());
}

void replace(const QByteArray& data, const QString& path, WriteProgress* progress) {
    const QFileInfo file(path);
    saving(file.absolutePath(), file.fileName(),
           [&] { AtomicFile::replace(path, data, PrivateFiles::Mode::fromUmask, progress); });
}

void discard(const QString& path) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), ignored);
}

} // namespace ImageFiles
