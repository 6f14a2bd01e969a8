/*
 * Derives the installation prefix from a program's path, accepting it only when the folder is
 * named bin and the menu entry exists.
 */
#include "app/shell/InstalledCopy.h"

#include <QDir>
#include <QFileInfo>

std::optional<InstalledCopy> InstalledCopy::of(const QString& program) {
    const QFileInfo bin(QFileInfo(program).absolutePath());
    if (bin.fileName() != u"bin") return std::nullopt;
    // Drops the last part: /usr/local/bin gives /usr/local.
    const QString prefix = bin.absolutePath();
    if (!QFileInfo(QDir(prefix).filePath(QStringLiteral("share/applications/local.vantrel.mac.desktop"))).isFile())
        return std::nullopt;
    return InstalledCopy{.prefix = prefix, .writable = bin.isWritable()};
}
