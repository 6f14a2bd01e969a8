#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace SelfTests {

// How long a check waits for a state the application reaches in its own
// time: a save on a worker thread, a window refreshed once it is done. Only
// a failing check waits this long, so it allows for a loaded machine.
inline constexpr std::chrono::seconds stateBound{10};

// Resumes once condition holds or once stateBound has passed, whichever
// comes first, looking every 10 ms; the check that follows says which.
QCoro::Task<> untilState(std::function<bool()> condition);

} // namespace SelfTests
