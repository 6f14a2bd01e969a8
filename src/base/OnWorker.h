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
    WorkerResult(const QObject* guard, QFuture<T> future) : m_result(guard, std::move(future)) {}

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
// owner's last member), the guard, which is that owner or the pool itself,
// abandons the awaiting coroutine before its notice of the end comes (see
// Resumption.h).
template <typename Work>
WorkerResult<std::invoke_result_t<Work>> onWorker(const QObject* guard, QThreadPool* pool, Work work) {
    return {guard, QtConcurrent::run(pool, std::move(work))};
}

// The same on Qt's global pool, for work that uses nothing but its own copies.
template <typename Work>
WorkerResult<std::invoke_result_t<Work>> onWorker(const QObject* guard, Work work) {
    return onWorker(guard, QThreadPool::globalInstance(), std::move(work));
}
