#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// Runs a task to its end, or to a bound, in a nested event loop: the one
// nested loop of the tests and the benchmarks, which report a passed bound
// each in their own way.
namespace TaskWithin {

template <typename T>
struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr failure;
    bool finished = false;
    // The caller's loop while it waits.
    QEventLoop* loop = nullptr;

    // What the finished task returned, or rethrows what it threw.
    T take() {
        if (failure) std::rethrow_exception(failure);
        if constexpr (!std::is_void_v<T>) return std::move(*value);
    }
};

namespace Detail {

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

// Handles events until task ends or bound passes; the outcome says which.
template <typename T>
std::shared_ptr<Outcome<T>> run(QCoro::Task<T> task, std::chrono::milliseconds bound) {
    const auto outcome = std::make_shared<Outcome<T>>();
    const QCoro::Task<> running = Detail::runToEnd(std::move(task), outcome);
    if (!outcome->finished) {
        QEventLoop loop;
        QTimer::singleShot(bound, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        outcome->loop = &loop;
        loop.exec();
        outcome->loop = nullptr;
    }
    return outcome;
}

} // namespace TaskWithin
