/*
 * Checks that futureResult and onWorker hand a coroutine the result or error of finished work, and
 * that nothing resumes once the awaiting frame or the work's owner has gone. A resumption that
 * must not happen gives no event to wait for, so those tests start a witness wait afterwards, run
 * the event loop until the witness has resumed, deliver what is still posted, and only then read
 * the flag.
 */
#include "base/FutureResult.h"
#include "base/OnWorker.h"

#include "OwnedFrame.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTest>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

using TestSupport::OwnedFrame;

namespace {

struct Outcomes {
    int resumed = 0;
    std::optional<int> result;
};

// Callers drop the task and the coroutine runs on by itself, so outcomes must outlive the wait.
// The result is stored before the count goes up: whoever sees resumed at 1 can read it.
QCoro::Task<> waitFor(QFuture<int> future, Outcomes* outcomes) {
    outcomes->result = co_await futureResult(nullptr, future);
    ++outcomes->resumed;
}

OwnedFrame waitInFrame(QFuture<int> future, bool* resumed) {
    co_await futureResult(nullptr, future);
    *resumed = true;
}

// Joined before returning, so the promise is finished by then and the captured references stay
// valid.
void finishFromAnotherThread(QPromise<int>& promise, int value) {
    std::thread([&] {
        promise.addResult(value);
        promise.finish();
    }).join();
}

TEST(FutureResult, GivesTheResultOnceTheWorkFinished) {
    QPromise<int> promise;
    promise.start();
    Outcomes outcomes;
    waitFor(promise.future(), &outcomes);
    EXPECT_EQ(outcomes.resumed, 0);
    finishFromAnotherThread(promise, 42);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.resumed == 1; }, TestSupport::stateDeadline));
    EXPECT_EQ(outcomes.result, 42);
}

TEST(FutureResult, AFutureFinishingAfterItsAwaitersFrameWentResumesNothing) {
    constexpr int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        QPromise<int> promise;
        promise.start();
        bool resumed = false;
        std::optional<OwnedFrame> frame = waitInFrame(promise.future(), &resumed);
        // Waits on the same future, started later, so resumed later.
        Outcomes witness;
        waitFor(promise.future(), &witness);
        // The frame goes while the future is unfinished, which leaves the witness as the one wait
        // to resume.
        frame.reset();
        finishFromAnotherThread(promise, round);
        ASSERT_TRUE(QTest::qWaitFor([&] { return witness.resumed == 1; }, TestSupport::stateDeadline));
        QCoreApplication::sendPostedEvents();
        ASSERT_FALSE(resumed) << "round " << round;
    }
}

TEST(FutureResult, AFutureGivenUpWithoutAnAnswerResumesNothing) {
    auto promise = std::make_unique<QPromise<int>>();
    promise->start();
    QFuture<int> future = promise->future();
    bool resumed = false;
    const OwnedFrame frame = waitInFrame(future, &resumed);
    // Destroying a started but unfinished QPromise cancels its future, so the wait ends with no
    // result to give.
    promise.reset();
    ASSERT_TRUE(future.isCanceled());
    // A future that finishes later is told of later.
    QPromise<int> other;
    other.start();
    Outcomes witness;
    waitFor(other.future(), &witness);
    finishFromAnotherThread(other, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return witness.resumed == 1; }, TestSupport::stateDeadline));
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(resumed);
}

// A type of its own: the handler below matches only if the error crosses the threads with its type
// kept, not as a plain std::runtime_error.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

TEST(OnWorker, HandsTheCoroutineTheVeryErrorTheWorkThrew) {
    std::optional<std::string> caught;
    bool finished = false;
    // The pointers are parameters, not captures, because the closure is a temporary that dies with
    // this statement, while parameters live in the coroutine's frame.
    [](std::optional<std::string>* caught, bool* finished) -> QCoro::Task<> {
        try {
            co_await onWorker(nullptr, [] { throw Refusal("The folder is full."); });
        } catch (const Refusal& refusal) {
            *caught = refusal.what();
        }
        *finished = true;
    }(&caught, &finished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, TestSupport::stateDeadline));
    EXPECT_EQ(caught, "The folder is full.");
}

// Work on its owner's pool, and code after it that uses the owner, as the
// capture engine's.
class Owner {
public:
    Owner(bool* resumed, std::latch* suspended) : m_resumed(resumed), m_suspended(suspended) {}

    OwnedFrame run() {
        // The work ends only once the coroutine waits for it, never before.
        const int doubled = co_await onWorker(&m_workers, &m_workers, [this] {
            m_suspended->wait();
            return m_value * 2;
        });
        m_value = doubled;
        *m_resumed = true;
    }

private:
    bool* m_resumed;
    std::latch* m_suspended;
    // Read by the work on a pool thread, so it must outlive the pool, whose destructor waits for
    // running work.
    int m_value = 21;
    // Last, so it goes first.
    QThreadPool m_workers;
};

TEST(OnWorker, AnOwnerThatGoesWaitsForItsWorkAndIsNeverResumedInto) {
    constexpr int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        bool resumed = false;
        std::latch suspended(1);
        auto owner = std::make_unique<Owner>(&resumed, &suspended);
        const OwnedFrame running = owner->run();
        // Must come before the owner goes: its pool waits for the work, and the work waits for
        // this latch, so the other order would hang.
        suspended.count_down();
        owner.reset();
        // Work started later on another pool, so told of later.
        bool witnessed = false;
        [](bool* witnessed) -> QCoro::Task<> {
            co_await onWorker(nullptr, [] {});
            *witnessed = true;
        }(&witnessed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return witnessed; }, TestSupport::stateDeadline));
        QCoreApplication::sendPostedEvents();
        ASSERT_FALSE(resumed) << "round " << round;
    }
}

} // namespace
