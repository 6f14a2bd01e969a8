#pragma once

#include "BenchFailure.h"
#include "TaskWithin.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QWindow>

#include <chrono>

// The benchmarks' waits, each within a bound: one that passes it throws
// BenchFailure naming what was awaited and how long, so a bench that cannot
// measure says why instead of hanging.
namespace BenchAwait {

// Runs task to its end in a nested event loop and gives what it returned, or
// throws what it threw; throws BenchFailure when it has not ended within
// bound.
template <typename T>
T awaitWithin(QCoro::Task<T> task, std::chrono::milliseconds bound, const QString& what) {
    const auto outcome = TaskWithin::run(std::move(task), bound);
    if (!outcome->finished) throw BenchFailure::gaveUp(what, bound);
    return outcome->take();
}

// Handles events until done() holds; throws BenchFailure when it does not
// within bound. Sleeps between events unless flags leave out
// WaitForMoreEvents, which polls without a pause, as a bench that times the
// moment the wait ends may.
template <typename Done>
void waitUntil(Done done, std::chrono::milliseconds bound, const QString& what,
               QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents) {
    bool passed = false;
    // Its event also ends a sleep at the bound.
    QObject context;
    QTimer::singleShot(bound, Qt::PreciseTimer, &context, [&passed] { passed = true; });
    while (!done()) {
        if (passed) throw BenchFailure::gaveUp(what, bound);
        QCoreApplication::processEvents(flags);
    }
}

// Until window is exposed: mapped, with its first expose event handled.
inline void waitUntilExposed(const QWindow* window, std::chrono::milliseconds bound, const QString& what) {
    waitUntil([window] { return window && window->isExposed(); }, bound, what);
}

} // namespace BenchAwait
