#pragma once

#include "base/Resumption.h"

#include <QObject>

#include <chrono>
#include <coroutine>
#include <memory>

// Awaits the passing of a duration on the awaiting thread's event loop. The
// timer belongs to the awaiter: a coroutine whose frame goes first is never
// resumed, and the timer is never destroyed from inside its own event. A
// guard that goes first abandons the wait (see Resumption.h).
class Sleep {
public:
    Sleep(const QObject* guard, std::chrono::milliseconds duration) : m_guard(guard), m_duration(duration) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) {
        m_resumption = std::make_unique<Resumption>(awaiting, m_guard);
        m_resumption->resumeAfter(m_duration);
    }
    void await_resume() const { m_resumption->throwIfAbandoned(); }

private:
    const QObject* m_guard;
    std::chrono::milliseconds m_duration;
    std::unique_ptr<Resumption> m_resumption;
};

// co_await sleepFor(guard, duration).
inline Sleep sleepFor(const QObject* guard, std::chrono::milliseconds duration) { return Sleep(guard, duration); }
