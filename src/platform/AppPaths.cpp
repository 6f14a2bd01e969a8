#include "platform/AppPaths.h"

#include "document/LabError.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

QString ourFolder(QStandardPaths::StandardLocation location) {
    return QStandardPaths::writableLocation(location) + QStringLiteral("/Vantrel");
}

QString madeFolder(const QString& path) {
    AppPaths::ensurePrivateDirectory(path);
    return path;
}

} // namespace

namespace AppPaths {

QString dataDirectory() { return madeFolder(dataLocation()); }

QString configDirectory() { return madeFolder(ourFolder(QStandardPaths::GenericConfigLocation)); }

QString temporaryDirectory() { return madeFolder(temporaryLocation()); }

QString dataLocation() { return ourFolder(QStandardPaths::GenericDataLocation); }

QString temporaryLocation() {
    // Qt's runtime location is owned by this user with mode 0700, and falls
    // back to a private folder of its own when $XDG_RUNTIME_DIR is unusable.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/vantrel");
}

void ensurePrivateDirectory(const QString& path) {
    const QFileInfo info(path);
    if (!info.isDir() && !QDir().mkpath(path)) {
        throw LabError(QStringLiteral("Could not create the folder %1.").arg(QDir::toNativeSeparators(path)));
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace AppPaths
