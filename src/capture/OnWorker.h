#pragma once

#include <QException>
#include <QThreadPool>
#include <QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <type_traits>

// Runs work on a worker of pool and hands its failure to the awaiting
// coroutine as the very error it threw; QtConcurrent wraps whatever is not a
// QException. A pool of the caller's own waits, when it goes, for the work it
// runs, so work that uses its owner's members cannot outlive them.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> onWorker(QThreadPool* pool, Work work) {
    try {
        co_return co_await QtConcurrent::run(pool, std::move(work));
    } catch (const QUnhandledException& failure) {
        if (failure.exception()) std::rethrow_exception(failure.exception());
        throw;
    }
}

// The same on Qt's global pool.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> onWorker(Work work) {
    return onWorker(QThreadPool::globalInstance(), std::move(work));
}
