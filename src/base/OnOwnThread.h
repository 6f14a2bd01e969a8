#pragma once

#include "base/FutureResult.h"

#include <QPromise>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>
#include <type_traits>

namespace OwnThread {

// One work's answer, given once: by the work when it ends, or by its bound.
template <typename T>
class Answer {
public:
    Answer() { m_promise.start(); }
    QFuture<T> future() { return m_promise.future(); }

    void give(T value) {
        if (!claim()) return;
        m_promise.addResult(std::move(value));
        m_promise.finish();
    }
    void fail(const std::exception_ptr& failure) {
        if (!claim()) return;
        m_promise.setException(failure);
        m_promise.finish();
    }

private:
    // Whether this is the first answer; only the first counts.
    bool claim() { return !m_answered.test_and_set(); }

    QPromise<T> m_promise;
    std::atomic_flag m_answered;
};

} // namespace OwnThread

// Runs work on a thread of its own that nobody joins, not even the end of the
// program: for work that cannot be stopped halfway (a decoder reading what
// another program made) and that neither a quit nor the next operation may
// wait for. co_await the work's result or the error it threw; once bound has
// passed without either, late is thrown instead, and whatever the work gives
// after is dropped. The work must use nothing but its own copies, as it may
// outlive everything else. The bound's timer goes with guard, which guards
// the wait too (see Resumption.h) and lives on the awaiting thread.
template <typename Work>
FutureResult<std::invoke_result_t<Work>> onOwnThread(Work work, std::chrono::milliseconds bound,
                                                     std::exception_ptr late, const QObject* guard) {
    using T = std::invoke_result_t<Work>;
    const auto answer = std::make_shared<OwnThread::Answer<T>>();
    std::thread([answer, work = std::move(work)]() mutable {
        try {
            answer->give(work());
        } catch (...) {
            answer->fail(std::current_exception());
        }
    }).detach();
    QTimer::singleShot(bound, guard, [answer, late] { answer->fail(late); });
    return FutureResult<T>(guard, answer->future());
}
