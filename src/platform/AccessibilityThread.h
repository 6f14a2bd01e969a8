#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

// The one thread that talks to the accessibility bus. libatspi keeps one
// connection per process and may not be used from two threads at once, and a
// question to another application blocks until that application answers or
// the time-out passes; so every call into libatspi is made on this thread,
// one job after another, and the main thread awaits the answers and stays
// responsive. Paste-back and Smart Capture share it.
class AccessibilityThread {
public:
    // The process's thread, started on first use and ended at exit.
    static AccessibilityThread& shared();

    ~AccessibilityThread();
    AccessibilityThread(const AccessibilityThread&) = delete;
    AccessibilityThread& operator=(const AccessibilityThread&) = delete;

    // Runs work on the thread after the jobs given before it; the awaiting
    // coroutine gets what work returned or the very error it threw.
    template <typename Work>
    QCoro::Task<std::invoke_result_t<Work>> run(Work work);

    // Whether the caller runs on the thread.
    bool isCurrent() const;

    // On the thread only: whether the accessibility bus answered when the
    // thread first connected to it. libatspi aborts the process on any call
    // after it found no bus, so nothing may be asked of it without this.
    bool connected();

    // Gives up a reference that libatspi handed out, on the thread, from
    // whichever thread lets go of it last.
    void releaseObject(void* gobject);

private:
    AccessibilityThread();
    void post(std::function<void()> job);

    struct Private;
    std::unique_ptr<Private> d;
};

template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> AccessibilityThread::run(Work work) {
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    post([promise, work = std::make_shared<Work>(std::move(work))] {
        try {
            if constexpr (std::is_void_v<Result>)
                (*work)();
            else
                promise->addResult((*work)());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    co_return co_await future;
}
