#include "selftest/FeedbackSuite.h"
#include "selftest/SelfTests.h"

#include "document/LabError.h"
#include "workflow/MotionPreference.h"
#include "workflow/NotchReceiptPanel.h"

#include "ManualScheduler.h"
#include "RecordingAnnouncer.h"
#include "TestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <exception>

namespace {

// How a suite run on a manual clock ended.
struct SuiteEnd {
    bool finished = false;
    std::exception_ptr failure;
    std::string printed;
};

// Runs the suite to its end on a manual scheduler, moving the clock in steps
// of 0.01 s, at most a minute of it.
SuiteEnd runOnManualClock(ManualScheduler& scheduler, const NotchProvider& notch) {
    MotionPreference motion;
    RecordingAnnouncer announcer;
    SuiteEnd end;
    const auto run = [&]() -> QCoro::Task<> {
        try {
            co_await SelfTests::runCaptureFeedbackChecks({&scheduler, notch, &motion, &announcer});
        } catch (...) {
            end.failure = std::current_exception();
        }
        end.finished = true;
    };
    testing::internal::CaptureStdout();
    const QCoro::Task<> task = run();
    for (int step = 0; step < 6000 && !end.finished; ++step)
        scheduler.advanceBy(0.01);
    end.printed = testing::internal::GetCapturedStdout();
    return end;
}

bool anyWindowVisible() {
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible()) return true;
    return false;
}

struct SuiteRow {
    std::string name;
    NotchProvider notch;
    qint64 checks;
};

class FeedbackSuite : public testing::TestWithParam<SuiteRow> {};

TEST_P(FeedbackSuite, PassesWithItsCountAndPrintsItsLine) {
    ManualScheduler scheduler;
    const qint64 before = SelfTests::checks;
    const SuiteEnd end = runOnManualClock(scheduler, GetParam().notch);
    ASSERT_TRUE(end.finished);
    if (end.failure) std::rethrow_exception(end.failure);
    EXPECT_EQ(SelfTests::checks - before, GetParam().checks);
    EXPECT_EQ(end.printed, "Passed " + std::to_string(SelfTests::checks) + " checks including capture feedback\n");
    // The menu window is closed and the controller gone with its receipt.
    EXPECT_FALSE(anyWindowVisible());
}

INSTANTIATE_TEST_SUITE_P(Displays, FeedbackSuite,
                         testing::Values(SuiteRow{"withoutNotch", systemNotchDisplays, 12},
                                         SuiteRow{"simulatedNotch", simulatedNotchDisplays, 26}),
                         TestSupport::RowName());

TEST(FeedbackSuiteFailure, AReceiptOffTheNotchGeometryFailsAndLeavesNoReceipt) {
    // A notch that moves one point right every time it is looked for, so the
    // receipt is placed where the suite no longer expects it.
    int looks = 0;
    const NotchProvider movingNotch = [&looks] {
        std::vector<NotchDisplay> displays = simulatedNotchDisplays();
        const double shift = looks++;
        displays.front().topLeftArea->adjust(0, 0, shift, 0);
        displays.front().topRightArea->translate(shift, 0);
        return displays;
    };
    ManualScheduler scheduler;
    const qint64 before = SelfTests::checks;
    const SuiteEnd end = runOnManualClock(scheduler, movingNotch);
    ASSERT_TRUE(end.finished);
    ASSERT_TRUE(end.failure);
    try {
        std::rethrow_exception(end.failure);
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(), "Native receipt panel must use public notch geometry");
    }
    EXPECT_EQ(SelfTests::checks - before, 13);
    EXPECT_EQ(end.printed, "");
    EXPECT_FALSE(anyWindowVisible());
}

TEST(ReceiptSymbolSpace, WithoutAReceiptWindowThrowsUncounted) {
    const qint64 before = SelfTests::checks;
    const NotchReceiptGeometry geometry{QRectF(-851, 1202, 191, 60), 12, 12, 0, 0};
    try {
        SelfTests::checkReceiptSymbolSpace(nullptr, geometry);
        FAIL() << "no failure";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(), "Receipt symbol view missing");
    }
    EXPECT_EQ(SelfTests::checks, before);
}

TEST(ReceiptSymbolSpace, ADeeperNotchLeavesTheSymbolNoClearance) {
    ManualScheduler scheduler;
    const NotchReceiptGeometry geometry{QRectF(-851, 1202, 191, 60), 12, 12, 0, 0};
    const NotchReceiptPanel window(scheduler, geometry, CaptureAcknowledgement::copied);
    const qint64 before = SelfTests::checks;
    SelfTests::checkReceiptSymbolSpace(&window, geometry);
    EXPECT_EQ(SelfTests::checks, before + 1);
    // The symbol's box starts 21 points below the top: 6 points more of
    // overlap than the receipt was made for leave it less than 3 points.
    NotchReceiptGeometry deeper = geometry;
    deeper.overlap = 18.5;
    EXPECT_THROW(SelfTests::checkReceiptSymbolSpace(&window, deeper), LabError);
    EXPECT_EQ(SelfTests::checks, before + 2);
}

} // namespace
