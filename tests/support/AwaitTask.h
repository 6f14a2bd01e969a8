#pragma once

#include "TaskWithin.h"
#include "TestSupport.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace TestSupport {

// Thrown by awaitTask when its task has not ended within the deadline, after
// the test has been failed at the caller's line.
class TaskDeadlinePassed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs task to its end in a nested event loop and gives what it returned,
// or throws what it threw. A task that has not ended within
// deadline (milliseconds) fails the test at the caller's line and throws
// TaskDeadlinePassed, so a hung await is a failure line instead of the test
// program's time-out.
template <typename T>
T awaitTask(QCoro::Task<T> task, int deadline = stateDeadline, const char* file = __builtin_FILE(),
            int line = __builtin_LINE()) {
    const auto outcome = TaskWithin::run(std::move(task), std::chrono::milliseconds(deadline));
    if (!outcome->finished) {
        const std::string text = "the awaited task did not end within " + std::to_string(deadline) + " ms";
        ADD_FAILURE_AT(file, line) << text;
        throw TaskDeadlinePassed(text);
    }
    return outcome->take();
}

} // namespace TestSupport
