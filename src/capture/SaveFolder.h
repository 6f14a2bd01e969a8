#pragma once

#include "base/OnOwnThread.h"
#include "platform/FileError.h"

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
// the folder did not answer.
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

// Runs work, which touches folder and uses nothing but its own copies, on a
// thread of its own; co_await its result or the error it threw, or
// silence(folder) once bound has passed. guard is the awaiting coroutine's
// (see OnOwnThread.h).
template <typename Work>
OwnThread::Wait<std::invoke_result_t<Work>> reach(const QString& folder, std::chrono::milliseconds bound,
                                                  const QObject* guard, Work work) {
    // A call into the file system cannot be told to stop: the thread ends
    // when the call returns.
    return onOwnThread(
        "save folder", [work = std::move(work)](std::stop_token) mutable { return work(); }, bound,
        std::make_exception_ptr(silence(folder)), guard);
}

// Whether folder is a folder, asked within answerBound.
QCoro::Task<Presence> look(QString folder, const QObject* guard);

} // namespace SaveFolder
