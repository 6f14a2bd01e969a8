#include "capture/ImageFiles.h"

#include "platform/AtomicFile.h"
#include "platform/FileError.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace {

QString uuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// Runs a write into folder; a file-system failure becomes the sentence a
// user reads, with its errno kept for analytics.
template <typename Write>
void saving(const QString& folder, const QString& fileName, Write write) {
    try {
        write();
    } catch (const std::system_error& failure) {
        if (failure.code().category() != fileErrorCategory()) throw;
        throw FileError::whileSaving(failure.code().value(), folder, fileName);
    }
}

} // namespace

namespace ImageFiles {

QString fileName(const QDateTime& date, CaptureFileFormat format) {
    return QStringLiteral("Vantrel ") + QLocale::c().toString(date.toLocalTime(), u"yyyy-MM-dd HH.mm.ss") + u' ' +
           uuidText().left(6) + u'.' + format.fileExtension();
}

QString fileName(CaptureFileFormat format) { return fileName(QDateTime::currentDateTime(), format); }

QString write(const QByteArray& data, const QString& folder, CaptureFileFormat format) {
    const QDir directory(folder);
    const QString destination = directory.filePath(fileName(format));
    const QString temporary =
        directory.filePath(QStringLiteral(".vantrel-") + uuidText() + u'.' + format.fileExtension());
    // A saved screenshot is the user's document, not one of our private files.
    saving(folder, QFileInfo(destination).fileName(),
           [&] { PrivateFiles::writeWithoutReplacing(temporary, destination, data, PrivateFiles::Mode::fromUmask); });
    return destination;
}

void replace(const QByteArray& data, const QString& path) {
    const QFileInfo file(path);
    saving(file.absolutePath(), file.fileName(),
           [&] { AtomicFile::replace(path, data, PrivateFiles::Mode::fromUmask); });
}

void discard(const QString& path) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), ignored);
}

} // namespace ImageFiles
