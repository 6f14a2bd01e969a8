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
//
// A wait whose guard goes while it is pending, or while its resumption is
// still queued, is abandoned instead: the coroutine is resumed at once, inside
// the guard's destruction, and its awaiter's await_resume throws
// WaitAbandoned. Its code after the wait never runs; its frame unwinds, and
// QCoro hands the exception on to every task awaiting it, up the chain. The
// abandoned frame destroys this object as it unwinds.
class Resumption final : public QObject {
public:
    // guard, when given, is the object whose code the coroutine runs after
    // the wait; it lives on the awaiting thread.
    Resumption(std::coroutine_handle<> awaiting, const QObject* guard);
    ~Resumption() override;
    Resumption(const Resumption&) = delete;
    Resumption& operator=(const Resumption&) = delete;

    // Queues the coroutine's resumption unless the wait was settled before
    // (resumed or abandoned); returns whether this call settled it.
    bool resume();
    // Calls resume() once duration has passed.
    void resumeAfter(std::chrono::milliseconds duration);
    // Abandons the wait at once, withdrawing a resumption already queued;
    // nothing once the coroutine has been resumed. This object is gone when
    // it returns.
    void abandon();
    // The same from the event loop, for a wait settled inside a call of an
    // object this one owns (a watcher's notice).
    void abandonLater();
    // Abandons the wait when owner is destroyed. owner lives on the awaiting
    // thread.
    void abandonWith(const QObject* owner);
    // For the awaiter's await_resume: throws WaitAbandoned when the wait was
    // abandoned.
    void throwIfAbandoned() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void stopTimer();

    enum class State { pending, queued, resumed, abandoned };

    std::coroutine_handle<> m_awaiting;
    State m_state = State::pending;
    int m_timer = 0;
};
