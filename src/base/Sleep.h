#pragma once

#include "base/Resumption.h"

#include <chrono>
#include <coroutine>
#include <memory>

// Awaits the passing of a duration on the awaiting thread's event loop. The
// timer belongs to the awaiter: a coroutine whose frame goes first is never
// resumed, and the timer is never destroyed from inside its own event.
class Sleep {
public:
    explicit Sleep(std::chrono::milliseconds duration) : m_duration(duration) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) {
        m_resumption = std::make_unique<Resumption>(awaiting);
        m_resumption->resumeAfter(m_duration);
    }
    void await_resume() const noexcept {}

private:
    std::chrono::milliseconds m_duration;
    std::unique_ptr<Resumption> m_resumption;
};

// co_await sleepFor(duration).
inline Sleep sleepFor(std::chrono::milliseconds duration) { return Sleep(duration); }
