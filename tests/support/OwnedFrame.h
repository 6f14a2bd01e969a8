#pragma once

#include "base/WaitAbandoned.h"

#include <coroutine>
#include <exception>
#include <utility>

namespace TestSupport {

// A coroutine whose frame goes with this object, whether it has finished or
// still waits: the awaiter's owner that goes while the wait is pending.
// (QCoro's tasks leave a suspended frame alone when they go.) It starts at
// once, like a task.
class OwnedFrame {
public:
    struct promise_type {
        OwnedFrame get_return_object() { return OwnedFrame(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        // An abandoned wait unwinds the frame, which then ends here; any
        // other error is the test's own fault.
        void unhandled_exception() {
            try {
                throw;
            } catch (const WaitAbandoned&) {
            } catch (...) {
                std::terminate();
            }
        }
    };

    OwnedFrame(OwnedFrame&& other) noexcept : m_frame(std::exchange(other.m_frame, {})) {}
    OwnedFrame& operator=(OwnedFrame&&) = delete;
    ~OwnedFrame() {
        if (m_frame) m_frame.destroy();
    }

    bool finished() const { return m_frame.done(); }

private:
    explicit OwnedFrame(std::coroutine_handle<promise_type> frame) : m_frame(frame) {}

    std::coroutine_handle<promise_type> m_frame;
};

} // namespace TestSupport
