#include "base/NextSignal.h"

#include "OwnedFrame.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using TestSupport::OwnedFrame;

namespace {

class Emitter : public QObject {
    Q_OBJECT
signals:
    void fired();
};

// What the waits of a test saw.
struct Outcomes {
    int resumed = 0;
    int came = 0;
};

// One wait, left to run on its own as the application's coroutines are.
QCoro::Task<> waitFor(Emitter* emitter, Outcomes* outcomes, std::optional<std::chrono::milliseconds> timeout) {
    bool came = true;
    if (timeout)
        came = co_await nextSignal(nullptr, emitter, &Emitter::fired, *timeout);
    else
        co_await nextSignal(nullptr, emitter, &Emitter::fired);
    ++outcomes->resumed;
    if (came) ++outcomes->came;
}

enum class From { thisThread, anotherThread };

void emitFrom(Emitter& emitter, From from, int times) {
    const auto emitAll = [&] {
        for (int i = 0; i < times; ++i)
            emit emitter.fired();
    };
    if (from == From::thisThread)
        emitAll();
    else
        std::thread(emitAll).join();
}

struct EmissionRow {
    const char* name;
    From from;
};

const auto emissionRows = testing::Values(EmissionRow{"on_the_waiting_thread", From::thisThread},
                                          EmissionRow{"queued_from_another_thread", From::anotherThread});

class SignalEmittedTwice : public testing::TestWithParam<EmissionRow> {};

// The clipboard server tells of a read twice, when asked and when done, and
// both may be queued before the wait's first resumption ran.
TEST_P(SignalEmittedTwice, ResumesTheWaitOnce) {
    constexpr int rounds = 50;
    Emitter emitter;
    Outcomes outcomes;
    for (int round = 1; round <= rounds; ++round) {
        waitFor(&emitter, &outcomes, std::nullopt);
        emitFrom(emitter, GetParam().from, 2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.resumed >= round; }, TestSupport::stateDeadline));
        // Whatever the second emission queued is delivered now.
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(outcomes.resumed, round);
    }
    EXPECT_EQ(outcomes.came, rounds);
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalEmittedTwice, emissionRows, TestSupport::RowName());

TEST(NextSignal, ATimeOutAndAQueuedEmissionFallingDueTogetherResumeTheWaitOnce) {
    constexpr int rounds = 20;
    Emitter emitter;
    Outcomes outcomes;
    QTimer emission;
    emission.setSingleShot(true);
    emission.setTimerType(Qt::PreciseTimer);
    // Due just before the time-out, in the same pass over the due timers:
    // the emission is queued behind the time-out's resumption.
    QObject::connect(&emission, &QTimer::timeout, [&] { emitFrom(emitter, From::anotherThread, 1); });
    for (int round = 1; round <= rounds; ++round) {
        waitFor(&emitter, &outcomes, 5ms);
        emission.start(1ms);
        // The main thread is busy past both, as a long paint keeps it.
        std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.resumed >= round; }, TestSupport::stateDeadline));
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(outcomes.resumed, round);
    }
}

struct GoneRow {
    const char* name;
    // What would resume the wait: an emission from here or another thread,
    // or its time-out.
    std::optional<From> emission;
};

class WaitWhoseFrameWent : public testing::TestWithParam<GoneRow> {};

OwnedFrame waitInFrame(Emitter* emitter, bool* resumed, std::chrono::milliseconds timeout) {
    co_await nextSignal(nullptr, emitter, &Emitter::fired, timeout);
    *resumed = true;
}

TEST_P(WaitWhoseFrameWent, IsNeverResumed) {
    const std::chrono::milliseconds timeout = GetParam().emission ? std::chrono::milliseconds(1h) : 1ms;
    Emitter emitter;
    bool resumed = false;
    std::optional<OwnedFrame> frame = waitInFrame(&emitter, &resumed, timeout);
    // Waits the same way, started later: once it is resumed, so would the
    // other have been.
    Outcomes witness;
    waitFor(&emitter, &witness, timeout);
    frame.reset();
    if (GetParam().emission) emitFrom(emitter, *GetParam().emission, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return witness.resumed == 1; }, TestSupport::stateDeadline));
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(resumed);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaitWhoseFrameWent,
                         testing::Values(GoneRow{"emitted_on_the_waiting_thread", From::thisThread},
                                         GoneRow{"emitted_from_another_thread", From::anotherThread},
                                         GoneRow{"timed_out", std::nullopt}),
                         TestSupport::RowName());

TEST(NextSignal, ASenderDestroyedWhileWaitedOnEndsTheWaitWithoutResumingIt) {
    auto emitter = std::make_unique<Emitter>();
    bool resumed = false;
    const OwnedFrame frame = waitInFrame(emitter.get(), &resumed, 1ms);
    emitter.reset();
    // A wait of the same length started later: by its end the first one's
    // time-out would have passed.
    Emitter other;
    Outcomes witness;
    waitFor(&other, &witness, 1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return witness.resumed == 1; }, TestSupport::stateDeadline));
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(resumed);
}

TEST(NextSignal, TellsWhetherTheSignalCameBeforeTheTimeOut) {
    Emitter emitter;
    Outcomes outcomes;
    waitFor(&emitter, &outcomes, 1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.resumed == 1; }, TestSupport::stateDeadline));
    waitFor(&emitter, &outcomes, std::chrono::milliseconds(1h));
    emitFrom(emitter, From::anotherThread, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.resumed == 2; }, TestSupport::stateDeadline));
    EXPECT_EQ(outcomes.came, 1);
}

} // namespace

#include "NextSignalTest.moc"
