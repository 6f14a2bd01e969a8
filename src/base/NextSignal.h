#pragma once

#include "base/Resumption.h"

#include <QObject>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

// Awaits the next emission of a signal, from any thread, and gives whether
// it came before the time-out (always, without one). One emission ends the
// wait: the connection is broken as the signal is emitted, so a second
// emission, or one queued from another thread, reaches nothing, and a
// time-out and an emission that race settle the wait once, whichever comes
// first. The awaiting coroutine's frame going first ends the wait, and a
// guard or a sender that goes first abandons it (see Resumption.h): the
// sender is usually its owner's. Both live on the awaiting thread.
template <typename Sender, typename Signal>
class NextSignal {
public:
    NextSignal(const QObject* guard, Sender* sender, Signal signal, std::optional<std::chrono::milliseconds> timeout)
        : m_guard(guard), m_sender(sender), m_signal(signal), m_timeout(timeout) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting) {
        m_resumption = std::make_unique<Resumption>(awaiting, m_guard);
        Resumption* const resumption = m_resumption.get();
        resumption->abandonWith(m_sender);
        // The resumption is the connection's context: its end cuts the
        // connection and drops a call already queued from another thread.
        QObject::connect(
            m_sender, m_signal, resumption,
            [resumption, came = &m_came] {
                if (resumption->resume()) *came = true;
            },
            Qt::SingleShotConnection);
        if (m_timeout) resumption->resumeAfter(*m_timeout);
    }

    bool await_resume() const {
        m_resumption->throwIfAbandoned();
        return m_came;
    }

private:
    const QObject* m_guard;
    Sender* m_sender;
    Signal m_signal;
    std::optional<std::chrono::milliseconds> m_timeout;
    bool m_came = false;
    std::unique_ptr<Resumption> m_resumption;
};

// co_await nextSignal(guard, sender, &Sender::signal): resumes once it is
// emitted.
template <typename Sender, typename Signal>
NextSignal<Sender, Signal> nextSignal(const QObject* guard, Sender* sender, Signal signal) {
    return {guard, sender, signal, std::nullopt};
}

// co_await nextSignal(guard, sender, &Sender::signal, timeout): true when it
// was emitted, false when timeout passed first.
template <typename Sender, typename Signal>
NextSignal<Sender, Signal> nextSignal(const QObject* guard, Sender* sender, Signal signal,
                                      std::chrono::milliseconds timeout) {
    return {guard, sender, signal, timeout};
}
