#include "platform/AccessibilityThread.h"

#include "document/LabError.h"

#include "AwaitTask.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>

namespace {

AccessibilityThread& thread() { return AccessibilityThread::shared(); }

TEST(AccessibilityThread, RunsEveryJobOnTheSameThreadOtherThanTheMainOne) {
    const auto where = [] { return std::pair(std::this_thread::get_id(), AccessibilityThread::shared().isCurrent()); };
    const auto first = TestSupport::awaitTask(thread().run(where));
    const auto second = TestSupport::awaitTask(thread().run(where));
    EXPECT_NE(first.first, std::this_thread::get_id());
    EXPECT_EQ(first.first, second.first);
    EXPECT_TRUE(first.second);
    EXPECT_FALSE(thread().isCurrent());
}

TEST(AccessibilityThread, RunsJobsInTheOrderGiven) {
    std::vector<int> order;
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < 20; ++i)
        tasks.push_back(thread().run([&order, i] { order.push_back(i); }));
    TestSupport::awaitTask(thread().run([] {}));
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
}

TEST(AccessibilityThread, HandsTheVeryErrorToTheAwaitingCoroutine) {
    try {
        TestSupport::awaitTask(thread().run([]() -> int { throw LabError(QStringLiteral("No answer.")); }));
        ADD_FAILURE() << "the error was lost";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("No answer."));
    }
}

// The job blocks until the main loop has run: were the main thread waiting
// for it, neither could go on.
TEST(AccessibilityThread, TheMainLoopRunsWhileAJobBlocks) {
    std::atomic<bool> released = false;
    bool finished = false;
    const auto waitForRelease = [&]() -> QCoro::Task<> {
        co_await thread().run([&released] {
            while (!released)
                std::this_thread::yield();
        });
        finished = true;
    };
    const QCoro::Task<> running = waitForRelease();
    QTimer::singleShot(0, [&] { released = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, TestSupport::stateDeadline));
}

TEST(AccessibilityThread, WithoutABusNothingIsConnected) {
    // The offscreen tests run without a session bus or an X display.
    EXPECT_FALSE(TestSupport::awaitTask(thread().run([] { return AccessibilityThread::shared().connected(); })));
}

} // namespace
