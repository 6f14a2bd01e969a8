/*
 * Checks how an AnimatedValue moves between numbers and how the manual and the real-time scheduler
 * run delayed actions. AnimatedValue is handed each time explicitly and needs no clock. The manual
 * clock starts at 100 and moves on request, while the real-time test has to let the Qt event loop
 * turn.
 */
#include "workflow/AnimatedValue.h"
#include "workflow/Scheduler.h"

#include "ManualScheduler.h"
#include "TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A linear curve lets the expected values be worked out by plain proportion.
const QEasingCurve linear(QEasingCurve::Linear);

TEST(AnimatedValue, DelayedAnimationShowsItsStartWhileWaiting) {
    AnimatedValue value(0);
    // Started at 10 with a delay of 0.1 and a duration of 0.2, it moves from 10.1 to 10.3 and is
    // halfway at 10.2. The model takes the target at once.
    value.animate(1, 10, 0.2, linear, 0.1);
    EXPECT_EQ(value.model(), 1);
    EXPECT_EQ(value.presented(10.05), 0);
    EXPECT_NEAR(value.presented(10.2), 0.5, 1e-9);
    EXPECT_TRUE(value.isAnimating(10.29));
    EXPECT_FALSE(value.isAnimating(10.3));
    EXPECT_EQ(value.presented(11), 1);
}

TEST(AnimatedValue, InterruptedAnimationContinuesFromWhatIsShown) {
    AnimatedValue value(0);
    value.animate(1, 0, 1, linear);
    // At 0.25 the first run shows 0.25; the second goes from there to 0 in one second, so at 0.75
    // half of it is left, 0.125.
    value.animate(0, 0.25, 1, linear);
    EXPECT_DOUBLE_EQ(value.presented(0.25), 0.25);
    EXPECT_DOUBLE_EQ(value.presented(0.75), 0.125);
    value.set(3);
    EXPECT_FALSE(value.isAnimating(0.75));
    EXPECT_EQ(value.presented(0.75), 3);
}

TEST(ManualScheduler, RunsDueStepsInTimeOrderAtTheirOwnTimes) {
    ManualScheduler scheduler;
    std::vector<std::pair<int, double>> ran;
    scheduler.schedule(0.5, [&] { ran.push_back({2, scheduler.now()}); });
    scheduler.schedule(0.2, [&] {
        ran.push_back({1, scheduler.now()});
        // Scheduled from within a step at 100.2, it is due at 100.3 and must overtake the step
        // already waiting for 100.5, which gives the order 1, 3, 2.
        scheduler.schedule(0.1, [&] { ran.push_back({3, scheduler.now()}); });
    });
    Scheduler::Timer cancelled = scheduler.schedule(0.3, [&] { ran.push_back({9, scheduler.now()}); });
    cancelled.cancel();
    scheduler.advanceBy(1);
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[0], std::make_pair(1, 100.2));
    EXPECT_DOUBLE_EQ(ran[1].second, 100.3);
    EXPECT_EQ(ran[1].first, 3);
    EXPECT_EQ(ran[2], std::make_pair(2, 100.5));
    EXPECT_FALSE(cancelled.isPending());
}

TEST(RealTimeScheduler, FiresOnceAfterItsDelayAndNotWhenCancelled) {
    Scheduler& scheduler = Scheduler::realTime();
    const double start = scheduler.now();
    std::optional<double> firedAt;
    int cancelledRuns = 0;
    // Due before the 0.05 s timer, so a failed cancel would have been counted by the time the wait
    // ends.
    scheduler.schedule(0.01, [&] { ++cancelledRuns; }).cancel();
    Scheduler::Timer timer = scheduler.schedule(0.05, [&] { firedAt = scheduler.now(); });
    EXPECT_TRUE(timer.isPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return firedAt.has_value(); }, TestSupport::stateDeadline));
    EXPECT_GE(*firedAt - start, 0.05);
    EXPECT_FALSE(timer.isPending());
    EXPECT_EQ(cancelledRuns, 0);
}

} // namespace
