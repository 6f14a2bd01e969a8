#pragma once

#include "base/OnOwnThread.h"
#include "platform/FileError.h"
#include "platform/WriteProgress.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <stop_token>
#include <type_traits>

// The save folder is reached off the main thread only, and only for a
// while: in a network share or a FUSE mount whose server has stopped
// answering, every call (a stat, an open, a write) waits for as long as the
// server is silent, and such a call can be neither interrupted nor waited
// for as the program ends. So each reach runs on a thread of its own that
// nobody joins (onOwnThread), given up at its bound with the sentence that
// the folder did not answer. A folder has one such thread out at a time per
// path as written (the folder's own identity would take a call into it), so
// one that stays silent holds one thread however often it is reached by
// that path.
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

// Waits until the thread of the folder's last reach has ended, for as long
// as it shows the folder answering: it ends, or its write moves, within
// each bound. Throws silence(folder) when it does neither, and at once when
// that reach was given up already: its folder is silent. A reach behind a
// write that keeps moving waits at most writeBound and its own bound in
// all. Main thread only, as the next two.
QCoro::Task<> awaitTurn(QString folder, std::chrono::milliseconds bound, const QObject* guard);
// Notes the thread of a reach now out in folder: when it ends, when it is
// given up, and how far its write has come.
void takeTurn(const QString& folder, QFuture<void> ended, std::chrono::milliseconds bound,
              std::shared_ptr<const WriteProgress> progress);

// Runs work, which touches folder and uses nothing but its own copies, on a
// thread of its own once the folder's turn has come (awaitTurn); co_await
// its result or the error it threw, or silence(folder) once bound has
// passed. A write notes its bytes in progress, which a reach waiting behind
// it watches. guard is the awaiting coroutine's (see OnOwnThread.h).
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> reach(QString folder, std::chrono::milliseconds bound, const QObject* guard,
                                              Work work, std::shared_ptr<const WriteProgress> progress = nullptr) {
    co_await awaitTurn(folder, bound, guard);
    // A call into the file system cannot be told to stop: the thread ends
    // when the call returns.
    auto answer = onOwnThread(
        "save folder", [work = std::move(work)](std::stop_token) mutable { return work(); }, bound,
        std::make_exception_ptr(silence(folder)), guard);
    takeTurn(folder, answer.ended(), bound, std::move(progress));
    co_return co_await answer;
}

// reach for a write, within writeBound: work is handed the progress to note
// its bytes in (ImageFiles::write, AtomicFile::replace).
template <typename Work>
QCoro::Task<std::invoke_result_t<Work, WriteProgress&>> write(QString folder, const QObject* guard, Work work) {
    auto progress = std::make_shared<WriteProgress>();
    co_return co_await reach(
        std::move(folder), writeBound, guard, [work = std::move(work), progress]() mutable { return work(*progress); },
        progress);
}

// Whether folder is a folder, asked within answerBound.
QCoro::Task<Presence> look(QString folder, const QObject* guard);

} // namespace SaveFolder
