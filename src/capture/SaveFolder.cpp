#include "capture/SaveFolder.h"

#include "base/NextSignal.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

namespace SaveFolder {

namespace {

// The thread of a folder's last reach.
struct Turn {
    QFuture<void> ended;
    QDeadlineTimer givenUp;
    // How far its write has come; none for a reach that writes nothing.
    std::shared_ptr<const WriteProgress> progress;

    qint64 moved() const { return progress ? progress->bytes() : 0; }
};

// By folder, as cleanPath writes it; the main thread's.
QHash<QString, Turn>& turns() {
    static QHash<QString, Turn> held;
    return held;
}

// The folder's last thread, while it is out.
std::optional<Turn> threadOut(const QString& key) {
    const auto last = turns().constFind(key);
    if (last == turns().constEnd() || last->ended.isFinished()) return std::nullopt;
    return *last;
}

} // namespace

FileError silence(const QString& folder) { return FileError::whileSaving(ETIMEDOUT, folder, QString()); }

QCoro::Task<> awaitTurn(QString folder, std::chrono::milliseconds bound, const QObject* guard) {
    const QString key = QDir::cleanPath(folder);
    // A write ahead that keeps moving holds the folder at most writeBound.
    const QDeadlineTimer overall(writeBound + bound);
    // Another reach may take the turn between the last thread's end and
    // this one's resumption: its thread is waited for in turn.
    while (const std::optional<Turn> last = threadOut(key)) {
        if (last->givenUp.hasExpired() || overall.hasExpired()) throw silence(folder);
        QFutureWatcher<void> end;
        end.setFuture(last->ended);
        const qint64 before = last->moved();
        const auto left =
            std::min(bound, std::chrono::ceil<std::chrono::milliseconds>(overall.remainingTimeAsDuration()));
        if (co_await nextSignal(guard, &end, &QFutureWatcherBase::finished, left)) continue;
        // A share that answers slowly is still answering; one whose write
        // has not moved for the whole bound is not.
        if (last->moved() == before) throw silence(folder);
    }
}

void takeTurn(const QString& folder, QFuture<void> ended, std::chrono::milliseconds bound,
              std::shared_ptr<const WriteProgress> progress) {
    turns().removeIf([](const auto& turn) { return turn.value().ended.isFinished(); });
    turns().insert(QDir::cleanPath(folder), Turn{std::move(ended), QDeadlineTimer(bound), std::move(progress)});
}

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
