#pragma once

#include <QObject>

#include <chrono>
#include <coroutine>

// How every awaiter of ours resumes the coroutine it suspended: from the
// event loop of the thread that suspended it, at most once, and never once
// this object is gone. Its awaiter owns it, so it goes with the awaiter's
// frame, and with it whatever was still on its way to resume the coroutine
// (a queued signal, a future's end, a timer). Made, used and destroyed on the
// awaiting thread, whose event loop must run.
//
// The resumption is always queued, never made from inside the call that
// settles the wait: resuming inside a signal's emission or a timer's event
// would let the coroutine run on, and destroy this object with its timer,
// while the emitter is still in the middle of that call.
class Resumption final : public QObject {
public:
    explicit Resumption(std::coroutine_handle<> awaiting);
    ~Resumption() override;
    Resumption(const Resumption&) = delete;
    Resumption& operator=(const Resumption&) = delete;

    // Queues the coroutine's resumption unless the wait was settled before
    // (resumed or cancelled); returns whether this call settled it.
    bool resume();
    // Calls resume() once duration has passed.
    void resumeAfter(std::chrono::milliseconds duration);
    // Settles the wait without resuming, withdrawing a resumption already
    // queued: the coroutine stays suspended for good, since what it would
    // come back to is gone.
    void cancel();
    // Cancels the wait when owner is destroyed. The coroutine's code belongs
    // to owner (or owner goes first when its owner goes) and must not run on
    // after it. owner lives on the awaiting thread.
    void cancelWith(const QObject* owner);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void stopTimer();

    std::coroutine_handle<> m_awaiting;
    bool m_settled = false;
    bool m_cancelled = false;
    int m_timer = 0;
};
