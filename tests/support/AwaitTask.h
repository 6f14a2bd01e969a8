#pragma once

#include "TestSupport.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace TestSupport {

// Thrown by awaitTask when its task has not ended within the deadline, after
// the test has been failed at the caller's line.
class TaskDeadlinePassed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace AwaitTaskDetail {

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

} // namespace AwaitTaskDetail

// Runs task to its end in a nested event loop and gives what
// it returned, or throws what it threw. A task that has not ended within
// deadline (milliseconds) fails the test at the caller's line and throws
// TaskDeadlinePassed, so a hung await is a failure line instead of the test
// program's time-out.
template <typename T>
T awaitTask(QCoro::Task<T> task, int deadline = stateDeadline, const char* file = __builtin_FILE(),
            int line = __builtin_LINE()) {
    const auto outcome = std::make_shared<AwaitTaskDetail::Outcome<T>>();
    const QCoro::Task<> running = AwaitTaskDetail::runToEnd(std::move(task), outcome);
    if (!outcome->finished) {
        // The one nested loop of the tests, bounded by its timer.
        QEventLoop loop;
        QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
        outcome->loop = &loop;
        loop.exec();
        outcome->loop = nullptr;
    }
    if (!outcome->finished) {
        const std::string text = "the awaited task did not end within " + std::to_string(deadline) + " ms";
        ADD_FAILURE_AT(file, line) << text;
        throw TaskDeadlinePassed(text);
    }
    if (outcome->failure) std::rethrow_exception(outcome->failure);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

} // namespace TestSupport
