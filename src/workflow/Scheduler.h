#pragma once

#include "base/Resumption.h"

#include <coroutine>
#include <functional>
#include <memory>

// The capture feedback's clock and its delayed steps, on the main thread.
// Production runs on real time; tests drive a manual one, so that the
// feedback's fixed delays run without waiting.
class Scheduler {
public:
    // A scheduled action that can be cancelled. Dropping it does not cancel.
    class Timer {
    public:
        // The action will not run; what it captured is released now.
        void cancel();
        bool isPending() const;

    private:
        friend class Scheduler;
        struct State {
            bool pending = true;
            std::function<void()> action;
        };
        std::shared_ptr<State> m_state;
    };

    virtual ~Scheduler() = default;

    // Seconds on a monotonic clock.
    virtual double now() const = 0;

    // Runs action once, delay seconds from now (at once for a delay of 0 or
    // less, yet never before this call returns).
    Timer schedule(double delay, std::function<void()> action);

    // Awaited in a coroutine on the main thread: resumes it after seconds.
    // Its step goes with it, so a coroutine whose frame goes first is never
    // resumed. A guard that goes first abandons the wait as the awaiters of
    // base/ do (see base/Resumption.h): the coroutine unwinds instead of
    // waiting for a step that nobody may run any more, as at quit.
    class Sleep {
    public:
        Sleep(Scheduler& scheduler, const QObject* guard, double seconds)
            : m_scheduler(scheduler), m_guard(guard), m_seconds(seconds) {}
        ~Sleep() { m_step.cancel(); }
        Sleep(const Sleep&) = delete;
        Sleep& operator=(const Sleep&) = delete;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> coroutine) {
            if (m_guard) m_abandonment = std::make_unique<Resumption>(coroutine, m_guard);
            m_step = m_scheduler.schedule(m_seconds, [coroutine] { coroutine.resume(); });
        }
        void await_resume() const {
            if (m_abandonment) m_abandonment->throwIfAbandoned();
        }

    private:
        Scheduler& m_scheduler;
        const QObject* m_guard;
        double m_seconds;
        Timer m_step;
        // Only abandons: the step resumes the coroutine, on the scheduler's time.
        std::unique_ptr<Resumption> m_abandonment;
    };
    // co_await sleep(guard, seconds); guard may be nullptr for code that
    // uses nothing but its own frame.
    Sleep sleep(const QObject* guard, double seconds) { return Sleep(*this, guard, seconds); }

    // The real-time scheduler of the process: Clock::systemUptime() and
    // precise single-shot Qt timers.
    static Scheduler& realTime();

protected:
    // Runs run after delay seconds, on the main thread.
    virtual void enqueue(double delay, std::function<void()> run) = 0;
};
