#include "capture/SaveFolder.h"

#include <QFileInfo>

#include <cerrno>

namespace SaveFolder {

FileError silence(const QString& folder) { return FileError::whileSaving(ETIMEDOUT, folder, QString()); }

QCoro::Task<Presence> look(QString folder, const QObject* guard) {
    try {
        const bool isFolder =
            co_await reach(folder, answerBound, guard, [folder] { return QFileInfo(folder).isDir(); });
        co_return isFolder ? Presence::folder : Presence::missing;
    } catch (const FileError&) {
        co_return Presence::silent;
    }
}

} // namespace SaveFolder
