#include "platform/AtomicFile.h"

#include "document/LabError.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>
#include <system_error>

#include <unistd.h>

namespace AtomicFile {

void write(const QString& path, const QByteArray& data, PrivateFiles::Mode mode) {
    const QFileInfo target(path);
    const QString temporary = target.absolutePath() + QStringLiteral("/.") + target.fileName() + u'.' +
                              QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp");
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
    const LabError failure(QStringLiteral("Could not write %1.").arg(QDir::toNativeSeparators(target.fileName())));

    try {
        PrivateFiles::createFile(temporary, data, mode);
    } catch (const std::system_error&) {
        throw failure;
    }
    if (std::rename(temporaryName.constData(), targetName.constData()) != 0) {
        ::unlink(temporaryName.constData());
        throw failure;
    }
}

} // namespace AtomicFile
