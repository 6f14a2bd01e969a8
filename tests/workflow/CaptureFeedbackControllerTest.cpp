/*
 * Drives the feedback controller through bursts, expiry, retraction, resets and changes of motion
 * preference or screen, and checks the tray symbol, the receipt panel and the announcements
 * together. Most tests use a fixture whose clock and scheduler move only when a test moves them,
 * so moments such as 1.3999 and 1.4 can be told apart. Copies are made at stated times, and the
 * state is read after each step. The last two tests build their own controller: one is never
 * attached to a tray icon, the other runs in real time.
 */
#include "workflow/CaptureFeedbackController.h"
#include "workflow/MotionPreference.h"
#include "workflow/NotchReceiptPanel.h"
#include "workflow/NotchReceiptView.h"
#include "workflow/TrayAcknowledgement.h"

#include "platform/ScreenChanges.h"

#include "ManualScheduler.h"
#include "RecordingAnnouncer.h"
#include "TestSupport.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace {

using A = CaptureAcknowledgement;
using Phase = MenuAcknowledgementView::Phase;

// A display left of the origin, its x running from -1512 to 0. The two strips lie along the edge
// at y 1282 and leave a gap of 192 between them, from -851.5 to -659.5, which is the notch.
NotchDisplay notchedDisplay() {
    return {QRectF(-1512, 300, 1512, 982),  true, true, false, 32, 2, QRectF(-1512, 1250, 660.5, 32),
            QRectF(-659.5, 1250, 659.5, 32)};
}

// Holds the controller with everything it depends on. The controller is declared last because it
// is given pointers to the members above it; this way it is built after them and destroyed before
// them.
class FeedbackController : public testing::Test {
protected:
    // Scheduler time is 100 + the controller's clock.
    void at(double time) {
        // The clock is set before the scheduler advances, so a callback that runs during the
        // advance already reads the new time. The offset of 100 keeps the two time bases apart:
        // code that mixed them up would miss its deadlines.
        clock = time;
        scheduler.advanceTo(100 + time);
    }
    void copy(double time, bool receipt = true) {
        at(time);
        controller.acknowledge(A::copied, receipt);
    }
    // Needs an open receipt, since the panel is dereferenced without a check.
    QString receiptSymbol() const { return controller.panel()->contentView()->symbol().imageName(); }

    ManualScheduler scheduler;
    double clock = 0;
    // The controller gets a callback that reads this list, so a test can change the displays after
    // construction.
    std::vector<NotchDisplay> displays{notchedDisplay()};
    MotionPreference motion;
    RecordingAnnouncer announcer;
    QSystemTrayIcon trayIcon;
    CaptureFeedbackController controller{[this] { return clock; },
                                         {&scheduler, [this] { return displays; }, &motion, &announcer}};

    void SetUp() override { controller.attach(trayIcon, QImage()); }
};

TEST_F(FeedbackController, CopiesOneSecondApartCountTwoOnTheSameReceipt) {
    copy(0);
    // A QPointer turns null when its panel is deleted, so the later comparison fails even if a new
    // panel were given the same address.
    QPointer<NotchReceiptPanel> panel = controller.panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(controller.isReceiptVisible());
    copy(1.0);
    EXPECT_EQ(controller.burstCount(), 2);
    EXPECT_EQ(controller.panel(), panel.data());
    EXPECT_EQ(controller.menuImage().symbol().imageName(), "2.square");
    EXPECT_EQ(receiptSymbol(), "2.circle.fill");
    EXPECT_EQ(controller.panel()->contentView()->label(), "Copied");
    ASSERT_EQ(announcer.said.size(), 2u);
    EXPECT_EQ(announcer.said[0], std::make_pair(QString("Image copied"), 50));
    EXPECT_EQ(announcer.said[1], std::make_pair(QString("2 images copied; latest image ready to paste"), 50));
}

// The gap must be shorter than the window to join a burst, so 1.6 itself already counts from one
// again.
TEST_F(FeedbackController, CopiesExactlyOnePointSixApartStartANewBurst) {
    copy(0);
    copy(1.6);
    EXPECT_EQ(controller.burstCount(), 1);
    EXPECT_EQ(announcer.said.back().first, "Image copied");
}

// The copy at 1.0 is close enough to the one at 0 to join it, but the save in between has ended
// that burst.
TEST_F(FeedbackController, OtherOutcomesNeverJoinABurst) {
    copy(0);
    at(0.5);
    controller.acknowledge(A::saved, true);
    EXPECT_EQ(controller.burstCount(), 1);
    EXPECT_EQ(announcer.said.back().first, "Image saved");
    copy(1.0);
    EXPECT_EQ(controller.burstCount(), 1);
}

TEST_F(FeedbackController, BurstLabelOverflowsPastFifty) {
    // Fifty copies from 0 to 0.49 s, all within one burst; the copy at 0.5 is the 51st and tips
    // the label over.
    for (int i = 0; i < 50; ++i)
        copy(i * 0.01);
    EXPECT_EQ(controller.panel()->contentView()->label(), "Copied");
    EXPECT_EQ(receiptSymbol(), "50.circle.fill");
    copy(0.5);
    EXPECT_EQ(controller.burstCount(), 51);
    EXPECT_EQ(controller.panel()->contentView()->label(), "Copied 50+");
    EXPECT_EQ(controller.menuImage().symbol().imageName(), "plus.square");
}

TEST_F(FeedbackController, CountSaturatesAtTheLargestValue) {
    copy(0);
    // Sets the count directly, as it can't be reached by copying. One more increment would
    // overflow a signed value, so the count has to stay where it is.
    controller.setBurstCount(std::numeric_limits<long long>::max());
    copy(0.1);
    EXPECT_EQ(controller.burstCount(), std::numeric_limits<long long>::max());
}

TEST_F(FeedbackController, CopyDuringRetractionReopensTheSameReceipt) {
    copy(0);
    QPointer<NotchReceiptPanel> panel = controller.panel();
    // The hold ends at 1.4, so at 1.45 the receipt is on its way out but not yet gone.
    at(1.45);
    ASSERT_TRUE(controller.isRetracting());
    EXPECT_EQ(controller.menuImage().phase(), Phase::undrawing);
    copy(1.5);
    EXPECT_FALSE(controller.isRetracting());
    EXPECT_EQ(controller.burstCount(), 2);
    EXPECT_EQ(controller.panel(), panel.data());
    EXPECT_EQ(controller.menuImage().symbol().imageName(), "2.square");
    // The old finish (due at 1.6) never runs; the new expiry is at 2.9.
    at(2.0);
    EXPECT_TRUE(controller.panel());
    EXPECT_EQ(controller.outcome(), A::copied);
    EXPECT_DOUBLE_EQ(controller.panel()->contentView()->presentedRevealHeight(), 60);
}

// Without motion there is no retraction: the receipt stands at its full height of 60 at once and
// everything disappears at 1.4. That removal also ends the burst, so the copy at 1.5 counts as 1
// although it comes less than 1.6 s after the first.
TEST_F(FeedbackController, ReducedMotionAnimatesNothingAndRemovesEverythingAtTheHold) {
    motion.setReduceMotion(true);
    copy(0);
    EXPECT_FALSE(controller.menuImage().isAnimating());
    EXPECT_EQ(controller.menuImage().symbol().drawProgress(scheduler.now()), 1);
    EXPECT_FALSE(controller.panel()->contentView()->isAnimating());
    EXPECT_EQ(controller.panel()->contentView()->presentedRevealHeight(), 60);
    at(1.3999);
    EXPECT_TRUE(controller.outcome());
    at(1.4);
    EXPECT_FALSE(controller.outcome());
    EXPECT_FALSE(controller.panel());
    EXPECT_FALSE(controller.isActive());
    EXPECT_EQ(controller.menuImage().phase(), Phase::idle);
    copy(1.5);
    EXPECT_EQ(controller.burstCount(), 1);
}

TEST_F(FeedbackController, AnOlderExpiryNeverRemovesANewerOutcome) {
    copy(0, false);
    // The copy at 0 would expire at 1.4. Checking at 1.5 shows that its timer did not take away
    // the outcome that replaced it at 1.0.
    at(1.0);
    controller.acknowledge(A::captured, false, true);
    at(1.5);
    EXPECT_EQ(controller.outcome(), A::captured);
    at(2.55);
    EXPECT_FALSE(controller.isActive());
}

TEST_F(FeedbackController, ResetKeepingTheBurstShowsTheNextCountAfresh) {
    copy(0);
    // False removes what is shown but keeps the burst, so the copy a second later still counts as
    // the second.
    controller.reset(false);
    EXPECT_FALSE(controller.panel());
    EXPECT_FALSE(controller.isActive());
    copy(1.0);
    EXPECT_EQ(controller.burstCount(), 2);
    // Drawn on, not replaced: nothing was shown any more.
    EXPECT_EQ(controller.menuImage().symbol().effect(), SymbolView::Effect::heldUndrawn);
}

TEST_F(FeedbackController, ResetClearingTheBurstStartsANewOne) {
    copy(0);
    controller.reset(true);
    // A tenth of a second is well inside the burst window, so the count of 1 can only come from
    // the reset.
    copy(0.1);
    EXPECT_EQ(controller.burstCount(), 1);
}

// Follows one acknowledgement to its end: retraction starts at 1.4, and by 1.61 the receipt, the
// outcome and the burst count are gone. The controller stays active until the tray icon has
// finished too, so isActive() must not be read as "a receipt is visible".
TEST_F(FeedbackController, AnimatedCycleClosesTheReceiptAndLeavesTheMenuToFinish) {
    copy(0);
    at(1.4);
    EXPECT_TRUE(controller.isRetracting());
    at(1.61);
    EXPECT_FALSE(controller.panel());
    EXPECT_FALSE(controller.outcome());
    EXPECT_EQ(controller.burstCount(), 0);
    // The tray icon is still on its way back.
    EXPECT_TRUE(controller.isActive());
    at(2.2);
    EXPECT_FALSE(controller.isActive());
    EXPECT_EQ(controller.menuImage().phase(), Phase::idle);
}

TEST_F(FeedbackController, MotionChangeRemovesTheAcknowledgementOnlyWhenItDiffers) {
    copy(0);
    // Sets the value already in force, so nothing may be removed.
    motion.setReduceMotion(false);
    EXPECT_TRUE(controller.outcome());
    motion.setReduceMotion(true);
    EXPECT_FALSE(controller.outcome());
    EXPECT_FALSE(controller.panel());
}

TEST_F(FeedbackController, ScreenChangeRemovesTheReceiptOnlyWhenTheNotchMoved) {
    copy(0);
    // The displays are the same as before, so this notice must leave the receipt alone; only the
    // changed inset below makes the next one remove it.
    ScreenChanges::shared().post();
    EXPECT_TRUE(controller.isReceiptVisible());
    displays[0].topInset = 20;
    ScreenChanges::shared().post();
    EXPECT_FALSE(controller.panel());
    EXPECT_FALSE(controller.outcome());
}

// A receipt is still asked for here, but no display can hold it. The tray symbol and the
// announcement don't depend on one.
TEST_F(FeedbackController, WithoutANotchOnlyTheMenuAcknowledges) {
    displays.clear();
    copy(0);
    EXPECT_FALSE(controller.panel());
    EXPECT_FALSE(controller.isReceiptVisible());
    EXPECT_EQ(controller.menuImage().phase(), Phase::acknowledgement);
    EXPECT_EQ(announcer.said.size(), 1u);
}

// Leaves out attach(), which the fixture does in SetUp(), so the symbol appears without an effect
// and the announcer stays silent.
TEST(FeedbackControllerUnattached, ShowsTheSymbolStaticallyAndAnnouncesNothing) {
    ManualScheduler scheduler;
    MotionPreference motion;
    RecordingAnnouncer announcer;
    CaptureFeedbackController controller({},
                                         {&scheduler, [] { return std::vector<NotchDisplay>(); }, &motion, &announcer});
    controller.acknowledge(A::copied, true);
    EXPECT_EQ(controller.menuImage().symbol().effect(), SymbolView::Effect::none);
    EXPECT_TRUE(announcer.said.empty());
}

TEST(FeedbackControllerRealTime, AcknowledgementExpiresAndTheTrayIconReturns) {
    MotionPreference motion;
    RecordingAnnouncer announcer;
    QSystemTrayIcon trayIcon;
    CaptureFeedbackController controller(
        {}, {&Scheduler::realTime(), [] { return std::vector{notchedDisplay()}; }, &motion, &announcer});
    controller.attach(trayIcon, QImage());
    // Read after attach(), so icon changes made while attaching don't count towards the animation.
    const int before = controller.trayBinding()->iconChanges();
    controller.acknowledge(A::copied, true);
    EXPECT_TRUE(controller.isReceiptVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isActive(); }, TestSupport::stateDeadline));
    EXPECT_FALSE(controller.panel());
    // More than ten changes show that the icon was redrawn over many frames, not just swapped and
    // put back.
    EXPECT_GT(controller.trayBinding()->iconChanges() - before, 10);
}

} // namespace
