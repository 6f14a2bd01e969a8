#pragma once

#include "base/FutureResult.h"

#include <QPromise>
#include <QTimer>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <stop_token>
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

// The wait for one work's answer (see onOwnThread). Neither copied nor
// moved: its end tells the work to stop.
template <typename T>
class Wait {
public:
    Wait(const QObject* guard, QFuture<T> answer, std::stop_source stop, QFuture<void> ended)
        : m_answer(guard, std::move(answer)), m_stop(std::move(stop)), m_ended(std::move(ended)) {}
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;
    ~Wait() { m_stop.request_stop(); }

    bool await_ready() { return m_answer.await_ready(); }
    void await_suspend(std::coroutine_handle<> awaiting) { m_answer.await_suspend(awaiting); }
    T await_resume() { return m_answer.await_resume(); }

    // Finishes once the work has ended and all it held is gone.
    QFuture<void> ended() const { return m_ended; }

private:
    FutureResult<T> m_answer;
    std::stop_source m_stop;
    QFuture<void> m_ended;
};

} // namespace OwnThread

// Runs work(stop_token) on a thread of its own that nobody joins, not even
// the end of the program: for work that cannot be cut off at any point (a
// decoder reading what another program made) and that neither a quit nor
// the next operation may wait for. co_await the work's result or the error
// it threw; once bound has passed without either, late is thrown instead,
// and whatever the work gives after is dropped. The work's stop_token is
// stopped at the bound and when the wait ends any other way (answered, or
// abandoned as its guard goes), so work that looks at it ends soon after
// nobody wants it; the wait's ended() tells when it has. The thread carries
// name (a literal of at most 15 bytes, as debuggers and /proc show it) while
// the work runs. The work must use nothing but its own copies, as it may
// outlive everything else. The bound's timer goes with guard, which guards
// the wait too (see Resumption.h) and lives on the awaiting thread.
template <typename Work>
OwnThread::Wait<std::invoke_result_t<Work, std::stop_token>>
onOwnThread(const char* name, Work work, std::chrono::milliseconds bound, std::exception_ptr late,
            const QObject* guard) {
    using T = std::invoke_result_t<Work, std::stop_token>;
    const auto answer = std::make_shared<OwnThread::Answer<T>>();
    const auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    std::stop_source stop;
    std::thread([name, answer, ended, stopped = stop.get_token(), work = std::move(work)]() mutable {
        // The thread shows name while the work runs, and the name it was
        // born with once the work and what it held are gone.
        char bornAs[16] = {};
        pthread_getname_np(pthread_self(), bornAs, sizeof bornAs);
        pthread_setname_np(pthread_self(), name);
        {
            Work owned = std::move(work);
            try {
                answer->give(owned(stopped));
            } catch (...) {
                answer->fail(std::current_exception());
            }
        }
        pthread_setname_np(pthread_self(), bornAs);
        ended->finish();
    }).detach();
    QTimer::singleShot(bound, guard, [answered = std::weak_ptr(answer), late, stop]() mutable {
        if (const auto unanswered = answered.lock()) unanswered->fail(late);
        stop.request_stop();
    });
    return {guard, answer->future(), std::move(stop), ended->future()};
}
