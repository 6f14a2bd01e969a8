#pragma once

#include "base/FutureResult.h"

#include <QException>
#include <QThreadPool>
#include <QtConcurrentRun>

#include <coroutine>
#include <exception>
#include <type_traits>

// What onWorker gives: awaited, the work's result, or the very error it
// threw (QtConcurrent wraps whatever is not a QException).
template <typename T>
class WorkerResult {
public:
    WorkerResult(QFuture<T> future, const QThreadPool* pool) : m_result(std::move(future), pool) {}

    bool await_ready() const { return m_result.await_ready(); }
    void await_suspend(std::coroutine_handle<> awaiting) { m_result.await_suspend(awaiting); }
    T await_resume() {
        try {
            return m_result.await_resume();
        } catch (const QUnhandledException& failure) {
            if (failure.exception()) std::rethrow_exception(failure.exception());
            throw;
        }
    }

private:
    FutureResult<T> m_result;
};

// Runs work on a worker of pool; co_await the answer. A pool of the caller's
// own waits, when it goes, for the work it runs, so work that uses its
// owner's members cannot outlive them; and as the pool goes first (its
// owner's last member), the awaiting coroutine, which uses them too, is then
// never resumed.
template <typename Work>
WorkerResult<std::invoke_result_t<Work>> onWorker(QThreadPool* pool, Work work) {
    return {QtConcurrent::run(pool, std::move(work)), pool};
}

// The same on Qt's global pool, for work that uses nothing but its own copies.
template <typename Work>
WorkerResult<std::invoke_result_t<Work>> onWorker(Work work) {
    return onWorker(QThreadPool::globalInstance(), std::move(work));
}
