#include "platform/RunningApplication.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(RunningApplication, ThisProcessIsKnownByItsIdAndStartTime) {
    const RunningApplication self = RunningApplication::current();
    EXPECT_EQ(self.processID, getpid());
    EXPECT_GT(self.startTime, 0u);
    EXPECT_FALSE(self.name.isEmpty());
    EXPECT_FALSE(self.isTerminated());
    EXPECT_EQ(RunningApplication::forProcess(getpid()), self);
}

TEST(RunningApplication, AnotherStartTimeUnderTheSameIdIsAnotherProcess) {
    RunningApplication earlier = RunningApplication::current();
    earlier.startTime -= 1;
    EXPECT_NE(earlier, RunningApplication::current());
    EXPECT_TRUE(earlier.isTerminated());
}

TEST(RunningApplication, AnIdWithoutAProcessNamesNone) {
    // Linux never hands out ids above 2^22.
    EXPECT_EQ(RunningApplication::forProcess(1 << 23), std::nullopt);
    EXPECT_EQ(RunningApplication::forProcess(0), std::nullopt);
    EXPECT_TRUE((RunningApplication{1 << 23, 5, {}}).isTerminated());
}

} // namespace
