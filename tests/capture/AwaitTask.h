#pragma once

#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

// Runs a task to its end in a nested event loop and returns its result or
// throws its error (QCoro::waitFor never returns from a task that throws).
template <typename T>
T awaitTask(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    std::optional<T> result;
    std::exception_ptr failure;
    const auto run = [&]() -> QCoro::Task<> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    const QCoro::Task<> running = run();
    if (!done) loop.exec();
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}
