#include "capture/ImageFiles.h"

#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace {

QString uuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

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
    PrivateFiles::writeWithoutReplacing(temporary, destination, data, PrivateFiles::Mode::fromUmask);
    return destination;
}

void discard(const QString& path) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), ignored);
}

} // namespace ImageFiles
