#include "platform/AppPaths.h"

#include "document/LabError.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

QString madeFolder(QStandardPaths::StandardLocation location) {
    const QString path = QStandardPaths::writableLocation(location) + QStringLiteral("/Vantrel");
    AppPaths::ensurePrivateDirectory(path);
    return path;
}

} // namespace

namespace AppPaths {

QString dataDirectory() { return madeFolder(QStandardPaths::GenericDataLocation); }

QString configDirectory() { return madeFolder(QStandardPaths::GenericConfigLocation); }

QString temporaryDirectory() {
    // Qt's runtime location is owned by this user with mode 0700, and falls
    // back to a private folder of its own when $XDG_RUNTIME_DIR is unusable.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/vantrel");
    ensurePrivateDirectory(path);
    return path;
}

void ensurePrivateDirectory(const QString& path) {
    const QFileInfo info(path);
    if (!info.isDir() && !QDir().mkpath(path)) {
        throw LabError(QStringLiteral("Could not create the folder %1.").arg(QDir::toNativeSeparators(path)));
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace AppPaths
