#include "workflow/Scheduler.h"

#include "ManualScheduler.h"
#include "OwnedFrame.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

using TestSupport::OwnedFrame;

namespace {

OwnedFrame sleepInFrame(Scheduler& scheduler, int* resumed) {
    co_await scheduler.sleep(nullptr, 1.0);
    ++*resumed;
}

// Counts its destruction, as the frame that holds it unwinds.
struct Local {
    int* destroyed;
    ~Local() { ++*destroyed; }
};

struct Counts {
    int resumed = 0;
    int handled = 0;
    int innerLocals = 0;
    int outerLocals = 0;
};

QCoro::Task<> guardedSleep(Scheduler& scheduler, const QObject* guard, Counts* counts) {
    const Local local{&counts->innerLocals};
    co_await scheduler.sleep(guard, 1.0);
    ++counts->resumed;
}

// A task that waits for the guarded sleep, as the capture waits for its paste.
OwnedFrame awaitGuardedSleep(Scheduler& scheduler, const QObject* guard, Counts* counts) {
    const Local local{&counts->outerLocals};
    try {
        co_await guardedSleep(scheduler, guard, counts);
    } catch (const std::exception&) {
        ++counts->handled;
    }
    ++counts->resumed;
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

// At quit, the object that waits goes while no step will ever come: the
// sleeping coroutine and the task awaiting it unwind at once, and none of
// their code after the wait, handlers included, runs.
TEST(SchedulerSleep, AGuardThatGoesUnwindsTheSleeperAndItsCallers) {
    ManualScheduler scheduler;
    Counts counts;
    auto guard = std::make_unique<QObject>();
    const OwnedFrame frame = awaitGuardedSleep(scheduler, guard.get(), &counts);
    EXPECT_EQ(counts.innerLocals, 0);
    guard.reset();
    EXPECT_EQ(counts.innerLocals, 1);
    EXPECT_EQ(counts.outerLocals, 1);
    EXPECT_TRUE(frame.finished());
    scheduler.advanceBy(2);
    EXPECT_EQ(counts.resumed, 0);
    EXPECT_EQ(counts.handled, 0);
}

TEST(SchedulerSleep, AGuardThatOutlivesTheSleepChangesNothing) {
    ManualScheduler scheduler;
    Counts counts;
    auto guard = std::make_unique<QObject>();
    const OwnedFrame frame = awaitGuardedSleep(scheduler, guard.get(), &counts);
    scheduler.advanceBy(1.1);
    EXPECT_EQ(counts.resumed, 2);
    EXPECT_TRUE(frame.finished());
    guard.reset();
    EXPECT_EQ(counts.resumed, 2);
    EXPECT_EQ(counts.handled, 0);
}

} // namespace
