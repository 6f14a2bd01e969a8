#include "workflow/Scheduler.h"

#include "ManualScheduler.h"
#include "OwnedFrame.h"

#include <gtest/gtest.h>

#include <optional>

using TestSupport::OwnedFrame;

namespace {

OwnedFrame sleepInFrame(Scheduler& scheduler, int* resumed) {
    co_await scheduler.sleep(1.0);
    ++*resumed;
}

TEST(SchedulerSleep, ResumesItsCoroutineOnceItsTimeHasCome) {
    ManualScheduler scheduler;
    int resumed = 0;
    const OwnedFrame frame = sleepInFrame(scheduler, &resumed);
    scheduler.advanceBy(0.9);
    EXPECT_EQ(resumed, 0);
    scheduler.advanceBy(0.2);
    EXPECT_EQ(resumed, 1);
    EXPECT_TRUE(frame.finished());
}

TEST(SchedulerSleep, ACoroutineWhoseFrameWentIsNeverResumed) {
    ManualScheduler scheduler;
    int resumed = 0;
    std::optional<OwnedFrame> frame = sleepInFrame(scheduler, &resumed);
    frame.reset();
    scheduler.advanceBy(2);
    EXPECT_EQ(resumed, 0);
}

} // namespace
