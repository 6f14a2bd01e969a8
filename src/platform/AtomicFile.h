#pragma once

#include "platform/PrivateFiles.h"

#include <QByteArray>
#include <QString>

namespace AtomicFile {

// Replaces the file at path with data (mode 0600, or what the umask gives a
// user's document) so that readers see either the old file or the whole new
// one: the bytes go to a new temporary file in the same folder, are synced,
// and the temporary file is renamed over path. The temporary file is removed
// on every failure. Throws LabError.
void write(const QString& path, const QByteArray& data, PrivateFiles::Mode mode = PrivateFiles::Mode::ownerOnly);

// write, for a caller that says why it failed: throws the failing call's
// std::system_error (errno in fileErrorCategory()). Notes the bytes in
// progress, when given, as they go (PrivateFiles::createFile).
void replace(const QString& path, const QByteArray& data, PrivateFiles::Mode mode = PrivateFiles::Mode::ownerOnly,
             WriteProgress* progress = nullptr);

} // namespace AtomicFile
