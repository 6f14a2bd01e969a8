#pragma once

#include <QString>

// Where the application keeps its files, decided in one place. Folders are
// made on first use with mode 0700.
namespace AppPaths {

// Application data: $XDG_DATA_HOME/Vantrel.
QString dataDirectory();
// Settings: $XDG_CONFIG_HOME/Vantrel.
QString configDirectory();
// Temporary files: a folder private to this user (under $XDG_RUNTIME_DIR),
// never a fixed name in the shared temporary directory.
QString temporaryDirectory();

// Where dataDirectory() and temporaryDirectory() are, without making them:
// for callers that make the folder with the first file they write.
QString dataLocation();
QString temporaryLocation();

// Makes path and its missing parents; the last folder gets mode 0700. Throws
// LabError when the folder cannot be made.
void ensurePrivateDirectory(const QString& path);

} // namespace AppPaths
