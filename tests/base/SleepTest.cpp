/*
 * Checks with real one-millisecond sleeps that a coroutine waiting in sleepFor resumes exactly
 * once, and not at all when its frame is destroyed first. Both tests wait on a counter through the
 * event loop, then flush posted events so that a late, extra resumption would still be seen.
 */
#include "base/Sleep.h"

#include "OwnedFrame.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;
using TestSupport::OwnedFrame;

namespace {

OwnedFrame sleepInFrame(bool* resumed) {
    co_await sleepFor(nullptr, 1ms);
    *resumed = true;
}

QCoro::Task<> sleepThenCount(int* resumed) {
    co_await sleepFor(nullptr, 1ms);
    ++*resumed;
}

TEST(Sleep, ResumesEachSleeperOnce) {
    int resumed = 0;
    for (int i = 0; i < 100; ++i)
        sleepThenCount(&resumed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return resumed >= 100; }, TestSupport::stateDeadline));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(resumed, 100);
}

TEST(Sleep, ATimerWhoseOwnerWentResumesNothing) {
    constexpr int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        bool resumed = false;
        std::optional<OwnedFrame> frame = sleepInFrame(&resumed);
        // As long a sleep, started later.
        int witness = 0;
        sleepThenCount(&witness);
        // The event loop has not been run here since the sleep began, so the frame goes while
        // still suspended.
        frame.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return witness == 1; }, TestSupport::stateDeadline));
        QCoreApplication::sendPostedEvents();
        ASSERT_FALSE(resumed) << "round " << round;
    }
}

} // namespace
