/*
 * Polls a condition between short coroutine sleeps; one that already holds is noticed before any
 * sleep is made.
 */
#include "selftest/StateWait.h"

#include "base/Sleep.h"

namespace SelfTests {

QCoro::Task<> untilState(std::function<bool()> condition) {
    const auto deadline = std::chrono::steady_clock::now() + stateBound;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        co_await sleepFor(nullptr, std::chrono::milliseconds(10));
}

} // namespace SelfTests
