/*
 * Wraps each action in a closure that shares its state with the returned Timer, then hands it to
 * the subclass's enqueue, so cancelling and firing meet at one pending flag.
 */
#include "workflow/Scheduler.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

class RealTimeScheduler final : public Scheduler {
public:
    double now() const override { return Clock::systemUptime(); }

protected:
    // Rounds the delay up so that it is not cut short: 0.0123 s becomes 13 ms.
    void enqueue(double delay, std::function<void()> run) override {
        // A coarse timer may fire 5% late, which would blur the hold's edge.
        const int milliseconds = int(std::ceil(std::max(0.0, delay) * 1000));
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, QCoreApplication::instance(), std::move(run));
    }
};

} // namespace

void Scheduler::Timer::cancel() {
    if (!m_state) return;
    m_state->pending = false;
    m_state->action = {};
}

bool Scheduler::Timer::isPending() const { return m_state && m_state->pending; }

Scheduler::Timer Scheduler::schedule(double delay, std::function<void()> action) {
    Timer timer;
    timer.m_state = std::make_shared<Timer::State>();
    timer.m_state->action = std::move(action);
    enqueue(delay, [state = timer.m_state] {
        if (!state->pending) return;
        state->pending = false;
        // Moved out first, so a cancel from within the running action clears the state's slot, not
        // the function being run.
        const std::function<void()> action = std::move(state->action);
        action();
    });
    return timer;
}

Scheduler& Scheduler::realTime() {
    static RealTimeScheduler scheduler;
    return scheduler;
}
