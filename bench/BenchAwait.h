#pragma once

#include "BenchFailure.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// The benchmarks' waits, each within a bound: one that passes it throws
// BenchFailure naming what was awaited and how long, so a bench that cannot
// measure says why instead of hanging.
namespace BenchAwait {

namespace Detail {

template <typename T>
struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr failure;
    bool finished = false;
    // The caller's loop while it waits.
    QEventLoop* loop = nullptr;
};

// Holds the task and what it gave in its own frame and in the shared outcome,
// so a task that ends after its caller gave up touches nothing of the caller.
template <typename T>
QCoro::Task<> runToEnd(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value = true;
        } else {
            outcome->value = co_await std::move(task);
        }
    } catch (...) {
        outcome->failure = std::current_exception();
    }
    outcome->finished = true;
    if (outcome->loop) outcome->loop->quit();
}

} // namespace Detail

// Runs task to its end in a nested event loop and gives what it returned, or
// throws what it threw; throws BenchFailure when it has not ended within
// bound.
template <typename T>
T awaitWithin(QCoro::Task<T> task, std::chrono::milliseconds bound, const QString& what) {
    const auto outcome = std::make_shared<Detail::Outcome<T>>();
    const QCoro::Task<> running = Detail::runToEnd(std::move(task), outcome);
    if (!outcome->finished) {
        // The nested loop, bounded by its timer.
        QEventLoop loop;
        QTimer::singleShot(bound, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        outcome->loop = &loop;
        loop.exec();
        outcome->loop = nullptr;
    }
    if (!outcome->finished) throw BenchFailure::gaveUp(what, bound);
    if (outcome->failure) std::rethrow_exception(outcome->failure);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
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
