/*
 * replace does the work and lets the system's error through; write calls it without progress and
 * turns that error into a LabError that shows the file name without its folder.
 */
#include "platform/AtomicFile.h"

#include "document/LabError.h"
#include "platform/FileError.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <unistd.h>

namespace AtomicFile {

void replace(const QString& path, const QByteArray& data, PrivateFiles::Mode mode, WriteProgress* progress) {
    const QFileInfo target(path);
    // A rename cannot cross file systems, so this name stays in the target's folder: for /a/b.txt
    // it is /a/.b.txt. followed by a fresh UUID and .tmp, which keeps two writers of one file
    // apart.
    const QString temporary = target.absolutePath() + QStringLiteral("/.") + target.fileName() + u'.' +
                              QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp");
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
    PrivateFiles::createFile(temporary, data, mode, progress);
    if (std::rename(temporaryName.constData(), targetName.constData()) != 0) {
        // Read before unlink, which may set errno itself.
        const int error = errno;
        ::unlink(temporaryName.constData());
        throw std::system_error(error, fileErrorCategory(), "rename " + targetName.toStdString());
    }
}

void write(const QString& path, const QByteArray& data, PrivateFiles::Mode mode) {
    try {
        replace(path, data, mode);
    } catch (const std::system_error&) {
        throw LabError(QStringLiteral("Could not write %1.").arg(QDir::toNativeSeparators(QFileInfo(path).fileName())));
    }
}

} // namespace AtomicFile
