#include "platform/AccessibilityThread.h"

#include "base/WaitAbandoned.h"
#include "document/LabError.h"

#include "AwaitTask.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

namespace {

using namespace std::chrono_literals;

AccessibilityThread& thread() { return AccessibilityThread::shared(); }

TEST(AccessibilityThread, RunsEveryJobOnTheSameThreadOtherThanTheMainOne) {
    const auto where = [] { return std::pair(std::this_thread::get_id(), AccessibilityThread::shared().isCurrent()); };
    const auto first = TestSupport::awaitTask(thread().run(nullptr, where));
    const auto second = TestSupport::awaitTask(thread().run(nullptr, where));
    EXPECT_NE(first.first, std::this_thread::get_id());
    EXPECT_EQ(first.first, second.first);
    EXPECT_TRUE(first.second);
    EXPECT_FALSE(thread().isCurrent());
}

TEST(AccessibilityThread, RunsJobsInTheOrderGiven) {
    std::vector<int> order;
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < 20; ++i)
        tasks.push_back(thread().run(nullptr, [&order, i] { order.push_back(i); }));
    TestSupport::awaitTask(thread().run(nullptr, [] {}));
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
}

TEST(AccessibilityThread, HandsTheVeryErrorToTheAwaitingCoroutine) {
    try {
        TestSupport::awaitTask(thread().run(nullptr, []() -> int { throw LabError(QStringLiteral("No answer.")); }));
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
        co_await thread().run(nullptr, [&released] {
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
    EXPECT_EQ(TestSupport::awaitTask(thread().run(nullptr, [] { return AccessibilityThread::shared().bus(); })),
              nullptr);
}

// A question that never comes back ends the await at its bound, and a job
// given up on before its turn never runs.
TEST(AccessibilityThread, AnAwaitEndsAtItsBoundWhatTheThreadDoes) {
    std::atomic<bool> released = false;
    bool ran = false;
    std::optional<QString> first;
    std::optional<QString> second;
    const auto await = [](QCoro::Task<> task, std::optional<QString>& ended) -> QCoro::Task<> {
        try {
            co_await std::move(task);
            ended = QString();
        } catch (const AccessibilityTimeout& error) {
            ended = error.message();
        }
    };
    const QCoro::Task<> blocked = await(thread().run(
                                            nullptr,
                                            [&released] {
                                                while (!released)
                                                    std::this_thread::yield();
                                            },
                                            50ms),
                                        first);
    const QCoro::Task<> queued = await(thread().run(
                                           nullptr, [&ran] { ran = true; }, 50ms),
                                       second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first && second; }, TestSupport::stateDeadline));
    EXPECT_EQ(first, AccessibilityTimeout().message());
    EXPECT_EQ(second, AccessibilityTimeout().message());
    released = true;
    EXPECT_EQ(TestSupport::awaitTask(thread().run(nullptr, [] { return 7; })), 7);
    EXPECT_FALSE(ran);
}

// A job's questions may wait as long as its await does, counted from when
// the job was given, not from when it starts: a job queued behind a slow one
// has that much less.
TEST(AccessibilityThread, AJobsTimeLeftIsWhatRemainsOfItsBound) {
    using Clock = std::chrono::steady_clock;
    const QCoro::Task<> slow = thread().run(nullptr, [] { std::this_thread::sleep_for(300ms); });
    // The job is given between these two readings of the clock.
    const Clock::time_point before = Clock::now();
    QCoro::Task<std::pair<std::chrono::milliseconds, Clock::time_point>> queued = thread().run(
        nullptr,
        [] {
            // The clock first: the time left, read after it, is no more than the bound less this.
            const Clock::time_point asked = Clock::now();
            return std::pair(AccessibilityThread::shared().timeLeft(), asked);
        },
        3000ms);
    const Clock::time_point after = Clock::now();
    const auto [left, asked] = TestSupport::awaitTask(std::move(queued));
    const auto since = [asked = asked](Clock::time_point given) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(asked - given);
    };
    EXPECT_GE(since(after), 200ms) << "the job did not wait behind the slow one";
    EXPECT_LE(left, 3000ms - since(after));
    // Room for the thread being put aside between the two readings.
    EXPECT_GE(left, 3000ms - since(before) - 100ms);
}

// The object that waits for an answer may go while its question is out:
// its await is abandoned then, and the late answer resumes nothing.
TEST(AccessibilityThread, AnAwaitEndsWithItsGuard) {
    std::atomic<bool> released = false;
    const auto release = qScopeGuard([&released] { released = true; });
    const QCoro::Task<> blocking = thread().run(nullptr, [&released] {
        while (!released)
            std::this_thread::yield();
    });
    auto guard = std::make_unique<QObject>();
    bool abandoned = false;
    bool resumed = false;
    const auto ask = [](const QObject* guard, bool& abandoned, bool& resumed) -> QCoro::Task<> {
        try {
            co_await thread().run(guard, [] { return 7; });
            resumed = true;
        } catch (const WaitAbandoned&) {
            abandoned = true;
        }
    };
    const QCoro::Task<> asking = ask(guard.get(), abandoned, resumed);
    guard.reset();
    EXPECT_TRUE(abandoned);
    released = true;
    EXPECT_EQ(TestSupport::awaitTask(thread().run(nullptr, [] { return 8; })), 8);
    QTest::qWait(0);
    EXPECT_FALSE(resumed);
}

// The end of the process waits for the thread only so long: a question that
// never comes back does not keep it.
TEST(AccessibilityThread, AQuestionThatNeverComesBackDoesNotKeepTheProcess) {
    QProcess program;
    program.start(QStringLiteral(EXIT_PROGRAM));
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.canReadLine(); }, TestSupport::stateDeadline));
    EXPECT_EQ(program.readLine(), "asked\n");
    QElapsedTimer ending;
    ending.start();
    ASSERT_TRUE(program.waitForFinished(TestSupport::stateDeadline)) << "the process waits for the thread";
    // The end waits exitWait for the thread; ten times that leaves a busy
    // machine room to end the process and still tells a bounded wait from one
    // that waits for the question.
    EXPECT_LT(ending.elapsed(), 10 * AccessibilityThread::exitWait.count());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
