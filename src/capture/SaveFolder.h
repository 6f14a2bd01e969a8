#pragma once

#include "base/OnOwnThread.h"
#include "platform/FileError.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <stop_token>
#include <type_traits>

// The save folder is reached off the main thread only, and only for a
// while: in a network share or a FUSE mount whose server has stopped
// answering, every call (a stat, an open, a write) waits for as long as the
// server is silent, and such a call can be neither interrupted nor waited
// for as the program ends. So each reach runs on a thread of its own that
// nobody joins (onOwnThread), given up at its bound with the sentence that
// the folder did not answer. A folder has one such thread out at a time, so
// one that stays silent holds one thread however often it is reached.
namespace SaveFolder {

// How long the folder has to answer a look: whether it is a folder, or its
// making. A share that answers at all answers within it.
inline constexpr std::chrono::seconds answerBound{3};
// How long writing one image into a folder that answered may take: a large
// image on a slow share takes seconds.
inline constexpr std::chrono::seconds writeBound{30};

// What a look at a folder found.
enum class Presence { folder, missing, silent };

// "The folder “…” did not answer.": a file failure (ETIMEDOUT), as analytics
// counts one.
FileError silence(const QString& folder);

// Waits, within bound, until the thread of the folder's last reach has
// ended; throws silence(folder) when it has not, and at once when that
// reach was given up already: its folder is silent. Main thread only, as
// the next two.
QCoro::Task<> awaitTurn(QString folder, std::chrono::milliseconds bound, const QObject* guard);
// Notes the thread of a reach now out in folder: when it ends, and when it
// is given up.
void takeTurn(const QString& folder, QFuture<void> ended, std::chrono::milliseconds bound);

// Runs work, which touches folder and uses nothing but its own copies, on a
// thread of its own once the folder's turn has come (awaitTurn); co_await
// its result or the error it threw, or silence(folder) once bound has
// passed. guard is the awaiting coroutine's (see OnOwnThread.h).
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> reach(QString folder, std::chrono::milliseconds bound, const QObject* guard,
                                              Work work) {
    co_await awaitTurn(folder, bound, guard);
    // A call into the file system cannot be told to stop: the thread ends
    // when the call returns.
    auto answer = onOwnThread(
        "save folder", [work = std::move(work)](std::stop_token) mutable { return work(); }, bound,
        std::make_exception_ptr(silence(folder)), guard);
    takeTurn(folder, answer.ended(), bound);
    co_return co_await answer;
}

// Whether folder is a folder, asked within answerBound.
QCoro::Task<Presence> look(QString folder, const QObject* guard);

} // namespace SaveFolder
