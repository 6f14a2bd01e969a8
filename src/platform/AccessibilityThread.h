#pragma once

#include "base/FutureResult.h"
#include "document/LabError.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

struct DBusConnection;

// What an await of the accessibility thread throws when its job did not end
// in time: the thread is still waiting for an earlier answer.
class AccessibilityTimeout : public LabError {
public:
    AccessibilityTimeout();
};

// The one thread that talks to the accessibility bus. A question to another
// application blocks until that application answers or the question's
// time-out passes; so every question is asked on this thread, one job after
// another, and the main thread awaits the answers and stays responsive.
// Paste-back and Smart Capture share it.
//
// The questions go out on a connection of the thread's own on which only
// the focus history's filter, which asks nothing, handles messages: a reply
// is waited for on its own, and anything else that arrives is recorded or
// dropped between jobs. A question can therefore never be asked from inside
// the handling of another message, where libdbus would wait for ever for the
// connection it is dispatching.
class AccessibilityThread {
public:
    // The longest an await waits for its job, counted from when it was given.
    static constexpr std::chrono::milliseconds answerTime{2000};
    // The longest the end of the process waits for a job still running.
    static constexpr std::chrono::milliseconds exitWait{300};
    // Without a connection to the bus, how long until a job asks for one again.
    static constexpr std::chrono::milliseconds reconnectInterval{5000};

    // The process's thread, started on first use and ended at exit.
    static AccessibilityThread& shared();

    ~AccessibilityThread();
    AccessibilityThread(const AccessibilityThread&) = delete;
    AccessibilityThread& operator=(const AccessibilityThread&) = delete;

    // Runs work on the thread after the jobs given before it; the awaiting
    // coroutine gets what work returned or the very error it threw, or
    // AccessibilityTimeout once bound has passed (work then no longer runs,
    // or its result is dropped). guard is the object whose code runs after
    // the await: once it goes, the await is abandoned (base/WaitAbandoned.h)
    // and a late answer is dropped. Main thread only.
    template <typename Work>
    QCoro::Task<std::invoke_result_t<Work>> run(const QObject* guard, Work work,
                                                std::chrono::milliseconds bound = answerTime);

    // Connects to the bus on the thread now rather than at the first
    // question, so that the applications' focus is followed from now on
    // (platform/AtspiFocusHistory). Returns at once. Main thread only.
    void prepare();

    // Whether the caller runs on the thread.
    bool isCurrent() const;

    // On the thread only: the thread's connection to the accessibility bus,
    // made at first use; null when the session has no such bus or the start
    // found it silent (platform/AccessibilityBus). Every
    // message that arrives on it is dispatched between jobs, when the focus
    // history records it.
    DBusConnection* bus();
    // On the thread only: reads and dispatches what has arrived on the
    // connection, so the focus history has every event sent before now.
    void dispatchIncoming();
    // On the thread only: how long the running job has until its await gives
    // up on it; never less than a millisecond. A question may wait that long:
    // a busy application answers late, and its answer still counts.
    std::chrono::milliseconds timeLeft() const;

private:
    AccessibilityThread();
    // Runs job on the thread in turn, unless late was called first; calls
    // late on the main thread when job has not ended within bound.
    void post(std::function<void()> job, std::function<void()> late, std::chrono::milliseconds bound);

    struct Private;
    std::unique_ptr<Private> d;
};

template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> AccessibilityThread::run(const QObject* guard, Work work,
                                                                 std::chrono::milliseconds bound) {
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    post(
        [promise, work = std::make_shared<Work>(std::move(work))] {
            try {
                if constexpr (std::is_void_v<Result>)
                    (*work)();
                else
                    promise->addResult((*work)());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        },
        [promise] {
            promise->setException(std::make_exception_ptr(AccessibilityTimeout()));
            promise->finish();
        },
        bound);
    co_return co_await futureResult(guard, future);
}
