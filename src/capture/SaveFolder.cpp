#include "capture/SaveFolder.h"

#include "base/NextSignal.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>

#include <cerrno>
#include <chrono>
#include <optional>

namespace SaveFolder {

namespace {

// The thread of a folder's last reach.
struct Turn {
    QFuture<void> ended;
    QDeadlineTimer givenUp;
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
    const QDeadlineTimer deadline(bound);
    // Another reach may take the turn between the last thread's end and
    // this one's resumption: its thread is waited for in turn.
    while (const std::optional<Turn> last = threadOut(key)) {
        if (last->givenUp.hasExpired()) throw silence(folder);
        QFutureWatcher<void> end;
        end.setFuture(last->ended);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        if (!co_await nextSignal(guard, &end, &QFutureWatcherBase::finished, left)) throw silence(folder);
    }
}

void takeTurn(const QString& folder, QFuture<void> ended, std::chrono::milliseconds bound) {
    turns().removeIf([](const auto& turn) { return turn.value().ended.isFinished(); });
    turns().insert(QDir::cleanPath(folder), Turn{std::move(ended), QDeadlineTimer(bound)});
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
