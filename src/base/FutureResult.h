#pragma once

#include "base/Resumption.h"

#include <QFuture>
#include <QFutureWatcher>

#include <coroutine>
#include <memory>
#include <type_traits>

// Awaits a future and gives its result, or throws the error it holds. The
// watcher that learns of its end belongs to the awaiter and goes with it. A
// guard that goes first abandons the wait (see Resumption.h), and so does a
// future given up without an answer (a promise dropped before it finished),
// which has nothing to hand back. The guard lives on the awaiting thread.
template <typename T>
class FutureResult {
public:
    FutureResult(const QObject* guard, QFuture<T> future) : m_guard(guard), m_future(std::move(future)) {}

    bool await_ready() const { return m_future.isFinished() && answered(m_future); }

    void await_suspend(std::coroutine_handle<> awaiting) {
        m_resumption = std::make_unique<Resumption>(awaiting, m_guard);
        Resumption* const resumption = m_resumption.get();
        auto* watcher = new QFutureWatcher<T>(resumption);
        QObject::connect(watcher, &QFutureWatcherBase::finished, resumption, [resumption, future = m_future] {
            if (answered(future))
                resumption->resume();
            else
                resumption->abandonLater();
        });
        watcher->setFuture(m_future);
    }

    T await_resume() {
        if (m_resumption) m_resumption->throwIfAbandoned();
        // Throws the work's error, if it threw.
        m_future.waitForFinished();
        if constexpr (!std::is_void_v<T>) return m_future.result();
    }

private:
    // Whether a finished future holds a result or an error.
    static bool answered(QFuture<T> future) {
        if (!future.isCanceled()) return true;
        if constexpr (!std::is_void_v<T>)
            if (future.resultCount() > 0) return true;
        try {
            future.waitForFinished();
        } catch (...) {
            return true;
        }
        return false;
    }

    const QObject* m_guard;
    QFuture<T> m_future;
    std::unique_ptr<Resumption> m_resumption;
};

// co_await futureResult(guard, future).
template <typename T>
FutureResult<T> futureResult(const QObject* guard, QFuture<T> future) {
    return FutureResult<T>(guard, std::move(future));
}
