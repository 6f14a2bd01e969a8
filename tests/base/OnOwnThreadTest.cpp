#include "base/OnOwnThread.h"

#include "TestSupport.h"

#include <QObject>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Work that waits on its thread until it is told to stop, or for as long as
// a failing test may take, and notes whether it was told.
struct UntilStopped {
    std::shared_ptr<std::atomic<bool>> told;

    bool operator()(std::stop_token stop) const {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, stop, std::chrono::milliseconds(TestSupport::stateDeadline), [] { return false; });
        *told = stop.stop_requested();
        return *told;
    }
};

// The bound passes, or the guard goes while the wait is pending.
struct EndRow {
    const char* name;
    bool guardGoes;
};

class OnOwnThreadEnd : public testing::TestWithParam<EndRow> {};

// Nobody wants the answer any more: the work is told to stop, and the
// wait's ended() tells once it has.
TEST_P(OnOwnThreadEnd, TellsTheWorkToStop) {
    auto guard = std::make_unique<QObject>();
    const auto told = std::make_shared<std::atomic<bool>>(false);
    QFuture<void> ended;
    bool late = false;
    [](QObject* guard, UntilStopped work, QFuture<void>* ended, bool* late, bool guardGoes) -> QCoro::Task<> {
        auto waiting = onOwnThread("until stopped", work, guardGoes ? 1h : 10ms,
                                   std::make_exception_ptr(std::runtime_error("late")), guard);
        *ended = waiting.ended();
        try {
            co_await waiting;
        } catch (const std::runtime_error&) {
            *late = true;
        }
    }(guard.get(), UntilStopped{told}, &ended, &late, GetParam().guardGoes);
    if (GetParam().guardGoes) guard.reset();
    // An abandoned wait throws no late; one whose bound passed does.
    const bool lateThrown = !GetParam().guardGoes;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.isFinished() && late == lateThrown; }, TestSupport::stateDeadline))
        << "the work went on: " << !ended.isFinished() << ", late thrown: " << late;
    EXPECT_TRUE(*told);
}

INSTANTIATE_TEST_SUITE_P(Cases, OnOwnThreadEnd,
                         testing::Values(EndRow{"bound_passes", false}, EndRow{"guard_goes", true}),
                         TestSupport::RowName());

TEST(OnOwnThread, TheThreadCarriesItsNameWhileTheWorkRuns) {
    QObject guard;
    const auto mayEnd = std::make_shared<std::latch>(1);
    bool answered = false;
    QFuture<void> ended;
    [](QObject* guard, std::shared_ptr<std::latch> mayEnd, QFuture<void>* ended, bool* answered) -> QCoro::Task<> {
        auto waiting = onOwnThread(
            "named work",
            [mayEnd](std::stop_token) {
                mayEnd->wait();
                return 1;
            },
            1h, std::make_exception_ptr(std::runtime_error("late")), guard);
        *ended = waiting.ended();
        *answered = co_await waiting == 1;
    }(&guard, mayEnd, &ended, &answered);
    ASSERT_TRUE(
        QTest::qWaitFor([] { return TestSupport::threadsNamed("named work") == 1; }, TestSupport::stateDeadline));
    EXPECT_FALSE(ended.isFinished());
    mayEnd->count_down();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered && ended.isFinished(); }, TestSupport::stateDeadline));
    EXPECT_EQ(TestSupport::threadsNamed("named work"), 0);
}

} // namespace
