#include "platform/AppPaths.h"

#include "document/LabError.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <system_error>

#include <sys/stat.h>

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

QString configDirectory() { return madeFolder(configLocation()); }

QString temporaryDirectory() { return madeFolder(temporaryLocation()); }

QString dataLocation() { return ourFolder(QStandardPaths::GenericDataLocation); }

QString configLocation() { return ourFolder(QStandardPaths::GenericConfigLocation); }

QString temporaryLocation() {
    // Qt's runtime location is owned by this user with mode 0700, and falls
    // back to a private folder of its own when $XDG_RUNTIME_DIR is unusable.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/vantrel");
}

std::optional<QString> missingHome() {
    if (QDir::isAbsolutePath(qEnvironmentVariable("HOME"))) return std::nullopt;
    return QStringLiteral("Vantrel cannot start without a home folder: HOME is not set to one. Set HOME to your home "
                          "folder and start Vantrel again.");
}

void ensurePrivateDirectory(const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    try {
        PrivateFiles::makeFolders(path);
    } catch (const std::system_error&) {
        throw LabError(QStringLiteral("Could not create the folder %1.").arg(shown));
    }
    // A folder made by an older version, or by hand, may be open to others.
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::stat(name.constData(), &status) != 0 ||
        ((status.st_mode & 077) != 0 && ::chmod(name.constData(), status.st_mode & 0700) != 0)) {
        throw LabError(QStringLiteral("Could not make the folder %1 private.").arg(shown));
    }
}

} // namespace AppPaths
