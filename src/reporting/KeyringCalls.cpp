#include "reporting/KeyringCalls.h"

#include "base/FutureResult.h"
#include "reporting/ReportError.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

// One call's answer, given once: by the call when it ends, or by its bound.
struct KeyringCalls::Pending {
    explicit Pending(QString late) : lateSentence(std::move(late)) { promise.start(); }

    // Whether this is the first answer; only the first counts.
    bool claim() { return !answered.test_and_set(); }

    void answer(const std::optional<QString>& value) {
        if (!claim()) return;
        promise.addResult(value);
        promise.finish();
    }

    void fail(const std::exception_ptr& failure) {
        if (!claim()) return;
        promise.setException(failure);
        promise.finish();
    }

    // The bound has passed, or the owner goes: the keyring call is cancelled
    // and its caller told that it did not end in time.
    void giveUp() {
        // Answered first, so that the call's own failure, once cancelled,
        // does not take the place of this sentence.
        fail(std::make_exception_ptr(ReportError(lateSentence)));
        cancel.cancel();
    }

    const QString lateSentence;
    const KeyringCancel cancel;
    QPromise<std::optional<QString>> promise;
    std::atomic_flag answered;
};

KeyringCalls::KeyringCalls(std::chrono::milliseconds bound)
    : m_bound(bound), m_thread(std::make_unique<QThreadPool>()) {
    // One at a time, in the order asked: a removal asked after a save
    // happens after it.
    m_thread->setMaxThreadCount(1);
}

KeyringCalls::~KeyringCalls() {
    for (const std::weak_ptr<Pending>& weak : m_pending) {
        if (const std::shared_ptr<Pending> pending = weak.lock()) pending->giveUp();
    }
    // A call that has not returned yet holds only its own copies: its
    // thread is left to end it, and nobody waits for that.
    if (!m_thread->waitForDone(0))
        std::thread([thread = std::shared_ptr<QThreadPool>(m_thread.release())] { thread->waitForDone(); }).detach();
}

QCoro::Task<> KeyringCalls::saveKey(QString key) {
    co_await run(
        [key](const KeyringCancel& cancel) {
            LinearKeychain::saveKey(key, &cancel);
            return std::optional<QString>();
        },
        lateSave);
}

QCoro::Task<> KeyringCalls::deleteKey() {
    co_await run(
        [](const KeyringCancel& cancel) {
            LinearKeychain::deleteKey(&cancel);
            return std::optional<QString>();
        },
        lateRemoval);
}

QCoro::Task<std::optional<QString>> KeyringCalls::run(Call call, QString lateSentence) {
    const auto pending = std::make_shared<Pending>(std::move(lateSentence));
    const QFuture<std::optional<QString>> answer = pending->promise.future();
    std::erase_if(m_pending, [](const std::weak_ptr<Pending>& weak) { return weak.expired(); });
    m_pending.push_back(pending);
    m_thread->start([pending, call = std::move(call)] {
        try {
            pending->answer(call(pending->cancel));
        } catch (...) {
            pending->fail(std::current_exception());
        }
    });
    QTimer::singleShot(m_bound, &m_timers, [pending] { pending->giveUp(); });
    co_return co_await futureResult(nullptr, answer);
}
