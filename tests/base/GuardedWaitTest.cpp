#include "base/FutureResult.h"
#include "base/NextSignal.h"
#include "base/OnOwnThread.h"
#include "base/OnWorker.h"
#include "base/Sleep.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

class Emitter : public QObject {
    Q_OBJECT
signals:
    void fired();
};

// What became of one coroutine: whether its code after the wait ran, whether
// a handler of std::exception around the wait ran, and whether its frame
// unwound (a local of the frame counts its own end).
struct Fate {
    bool resumed = false;
    bool caught = false;
    int framesEnded = 0;
};

class FrameEnd {
public:
    explicit FrameEnd(Fate* fate) : m_fate(fate) {}
    FrameEnd(const FrameEnd&) = delete;
    FrameEnd& operator=(const FrameEnd&) = delete;
    ~FrameEnd() { ++m_fate->framesEnded; }

private:
    Fate* m_fate;
};

// Awaits what makeWait(owner) gives, as a coroutine whose code after the
// wait, and whose error handler, belong to owner.
template <typename MakeWait>
QCoro::Task<> waitIn(MakeWait makeWait, Emitter* owner, Fate* fate) {
    const FrameEnd end(fate);
    try {
        co_await makeWait(owner);
        fate->resumed = true;
    } catch (const std::exception&) {
        fate->caught = true;
    }
}

// One kind of wait under test: started by start, guarded by the owner, and
// finished afterwards by finish, which would resume it had its owner stayed.
struct WaitKind {
    std::function<QCoro::Task<>(Emitter* owner, Fate* fate)> start;
    std::function<void()> finish;
};

// Holds the sources the waits of one test wait on.
struct Sources {
    Emitter emitter;
    QPromise<int> promise;
    // Shared with the work, which may still be returning from its wait
    // when the test ends.
    std::shared_ptr<std::latch> workMayEnd = std::make_shared<std::latch>(1);

    Sources() { promise.start(); }
};

WaitKind kindNamed(const std::string& name, Sources& sources) {
    const auto workMayEnd = sources.workMayEnd;
    const auto endWork = [workMayEnd] { workMayEnd->count_down(); };
    if (name == "sleep")
        return {[](Emitter* owner, Fate* fate) {
                    return waitIn([](Emitter* guard) { return sleepFor(guard, 1ms); }, owner, fate);
                },
                [] {}};
    if (name == "signal")
        return {[emitter = &sources.emitter](Emitter* owner, Fate* fate) {
                    return waitIn([emitter](Emitter* guard) { return nextSignal(guard, emitter, &Emitter::fired); },
                                  owner, fate);
                },
                [emitter = &sources.emitter] { emit emitter->fired(); }};
    // The owner is the signal's sender, and the wait has no guard.
    if (name == "sender")
        return {[](Emitter* owner, Fate* fate) {
                    return waitIn([](Emitter* sender) { return nextSignal(nullptr, sender, &Emitter::fired, 1h); },
                                  owner, fate);
                },
                [] {}};
    if (name == "future")
        return {[future = sources.promise.future()](Emitter* owner, Fate* fate) {
                    return waitIn([future](Emitter* guard) { return futureResult(guard, future); }, owner, fate);
                },
                [promise = &sources.promise] {
                    promise->addResult(1);
                    promise->finish();
                }};
    if (name == "worker")
        return {[workMayEnd](Emitter* owner, Fate* fate) {
                    return waitIn(
                        [workMayEnd](Emitter* guard) { return onWorker(guard, [workMayEnd] { workMayEnd->wait(); }); },
                        owner, fate);
                },
                endWork};
    // The bound is long: the work's own end is what would resume it.
    return {[workMayEnd](Emitter* owner, Fate* fate) {
                return waitIn(
                    [workMayEnd](Emitter* guard) {
                        return onOwnThread(
                            "guarded wait",
                            [workMayEnd](std::stop_token) {
                                workMayEnd->wait();
                                return 1;
                            },
                            1h, std::make_exception_ptr(std::runtime_error("late")), guard);
                    },
                    owner, fate);
            },
            endWork};
}

// A task awaiting the wait's own: the chain an abandoned wait unwinds.
QCoro::Task<> awaitingTask(QCoro::Task<> waiting, Fate* fate) {
    const FrameEnd end(fate);
    try {
        co_await waiting;
        fate->resumed = true;
    } catch (const std::exception&) {
        fate->caught = true;
    }
}

// A sleep of the same length, started later on an owner that stays: once
// it has run, whatever was on its way to the abandoned wait has come.
void waitForAWitness(std::chrono::milliseconds length) {
    QObject stays;
    bool resumed = false;
    const QCoro::Task<> running = [](QObject* owner, bool* resumed, std::chrono::milliseconds length) -> QCoro::Task<> {
        co_await sleepFor(owner, length);
        *resumed = true;
    }(&stays, &resumed, length);
    ASSERT_TRUE(QTest::qWaitFor([&] { return resumed; }, TestSupport::stateDeadline));
    QCoreApplication::sendPostedEvents();
}

void expectUnwound(const Fate& fate) {
    EXPECT_EQ(fate.framesEnded, 1);
    EXPECT_FALSE(fate.resumed);
    EXPECT_FALSE(fate.caught);
}

struct KindRow {
    const char* name;
    const char* kind;
    // Whether the wait has already ended, its resumption on its way, when
    // the owner goes.
    bool endedFirst;
};

class OwnerGone : public testing::TestWithParam<KindRow> {};

TEST_P(OwnerGone, UnwindsTheWaitAndEveryTaskAwaitingIt) {
    Sources sources;
    const WaitKind kind = kindNamed(GetParam().kind, sources);
    auto owner = std::make_unique<Emitter>();
    Fate waiting;
    Fate awaiting;
    awaitingTask(kind.start(owner.get(), &waiting), &awaiting);
    ASSERT_EQ(waiting.framesEnded + awaiting.framesEnded, 0);
    if (GetParam().endedFirst) kind.finish();
    owner.reset();
    // Unwound inside the owner's destruction, not later.
    expectUnwound(waiting);
    expectUnwound(awaiting);
    if (!GetParam().endedFirst) kind.finish();
    waitForAWitness(5ms);
    expectUnwound(waiting);
    expectUnwound(awaiting);
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnerGone,
                         testing::Values(KindRow{"sleep", "sleep", false}, KindRow{"signal", "signal", false},
                                         KindRow{"sender", "sender", false}, KindRow{"future", "future", false},
                                         KindRow{"worker", "worker", false}, KindRow{"own_thread", "own_thread", false},
                                         KindRow{"signal_ended", "signal", true},
                                         KindRow{"future_ended", "future", true}),
                         TestSupport::RowName());

// A future given up without an answer has nothing to hand back: its wait is
// abandoned the same way, once its notice comes.
TEST(GuardedWait, AFutureGivenUpUnwindsItsAwaiter) {
    auto promise = std::make_unique<QPromise<int>>();
    promise->start();
    const QFuture<int> future = promise->future();
    Fate waiting;
    waitIn([future](Emitter*) { return futureResult(nullptr, future); }, nullptr, &waiting);
    promise.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.framesEnded == 1; }, TestSupport::stateDeadline));
    expectUnwound(waiting);
}

QCoro::Task<> innerOnSignal(QObject* owner, Emitter* emitter, Fate* fate) {
    const FrameEnd end(fate);
    co_await nextSignal(owner, emitter, &Emitter::fired);
    fate->resumed = true;
}

// The sender goes with the outer frame as it unwinds, while the inner one's
// wait on it is already abandoned: nothing unwinds twice.
TEST(GuardedWait, AChainWhoseEndDestroysTheSenderOfItsWaitEndsOnce) {
    auto owner = std::make_unique<QObject>();
    Fate inner;
    Fate outer;
    [](QObject* owner, Fate* inner, Fate* outer) -> QCoro::Task<> {
        const FrameEnd end(outer);
        const auto emitter = std::make_unique<Emitter>();
        co_await innerOnSignal(owner, emitter.get(), inner);
        outer->resumed = true;
    }(owner.get(), &inner, &outer);
    owner.reset();
    expectUnwound(inner);
    expectUnwound(outer);
}

} // namespace

#include "GuardedWaitTest.moc"
