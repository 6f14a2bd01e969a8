#pragma once

#include "base/Resumption.h"

#include <QFuture>
#include <QFutureWatcher>

#include <coroutine>
#include <memory>
#include <type_traits>

// Awaits a future and gives its result, or throws the error it holds. The
// watcher that learns of its end belongs to the awaiter and goes with it,
// and an owner given (the pool the work runs on, which its owner holds)
// cancels the wait when it is destroyed: the coroutine then never resumes,
// since its code belongs to that owner. So does a future given up without an
// answer (a promise dropped before it finished), which has nothing to hand
// back. The owner lives on the awaiting thread.
template <typename T>
class FutureResult {
public:
    explicit FutureResult(QFuture<T> future, const QObject* owner = nullptr)
        : m_future(std::move(future)), m_owner(owner) {}

    bool await_ready() const { return m_future.isFinished() && answered(m_future); }

    void await_suspend(std::coroutine_handle<> awaiting) {
        m_resumption = std::make_unique<Resumption>(awaiting);
        Resumption* const resumption = m_resumption.get();
        if (m_owner) resumption->cancelWith(m_owner);
        auto* watcher = new QFutureWatcher<T>(resumption);
        QObject::connect(watcher, &QFutureWatcherBase::finished, resumption, [resumption, future = m_future] {
            if (answered(future))
                resumption->resume();
            else
                resumption->cancel();
        });
        watcher->setFuture(m_future);
    }

    T await_resume() {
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

    QFuture<T> m_future;
    const QObject* m_owner;
    std::unique_ptr<Resumption> m_resumption;
};

// co_await futureResult(future) or futureResult(future, owner).
template <typename T>
FutureResult<T> futureResult(QFuture<T> future, const QObject* owner = nullptr) {
    return FutureResult<T>(std::move(future), owner);
}
