#pragma once

#include <QString>

#include <optional>

// Where the application keeps its files, decided in one place. Folders are
// made on first use with mode 0700, missing parents included.
namespace AppPaths {

// Application data: $XDG_DATA_HOME/Vantrel.
QString dataDirectory();
// Settings: $XDG_CONFIG_HOME/Vantrel.
QString configDirectory();
// Temporary files: a folder private to this user (under $XDG_RUNTIME_DIR),
// never a fixed name in the shared temporary directory.
QString temporaryDirectory();

// Where dataDirectory(), configDirectory() and temporaryDirectory() are, without making them:
// for callers that make the folder with the first file they write.
QString dataLocation();
QString configLocation();
QString temporaryLocation();

// The reason the application cannot start, when HOME names no folder (unset,
// empty or relative): Qt would take the root folder, or the current one, for
// home and our files would go to /.config and /.local. Nothing when it does.
std::optional<QString> missingHome();

// Makes path and its missing parents, each with mode 0700 whatever the
// umask. When path already exists, only the bits of group and others are
// taken away, so a folder the user made stricter stays so. Throws LabError
// when the folder cannot be made or its mode cannot be set.
void ensurePrivateDirectory(const QString& path);

} // namespace AppPaths
