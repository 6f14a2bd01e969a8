/*
 * Drives a MenuAcknowledgementView through show, retract and reset, and checks its phase, symbol
 * effect and brand opacity at chosen moments. The fixture's tests move the clock by hand, so steps
 * that the view has scheduled run only inside advanceBy. The replica test compares grabbed pixels
 * of a widget that hosts a view. The last test runs a whole cycle into a tray icon on the
 * real-time scheduler, where the Qt event loop must turn for anything to happen.
 */
#include "workflow/MenuAcknowledgementReplica.h"
#include "workflow/MenuAcknowledgementView.h"
#include "workflow/Scheduler.h"
#include "workflow/TrayAcknowledgement.h"

#include "ManualScheduler.h"
#include "TestSupport.h"

#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Phase = MenuAcknowledgementView::Phase;

class MenuAcknowledgement : public testing::Test {
protected:
    // The view is built on the scheduler, so the scheduler must be declared first; members are
    // destroyed in reverse order, which lets it outlive the view.
    ManualScheduler scheduler;
    MenuAcknowledgementView view{scheduler};

    // Exactly at rest: no symbol, no effect, the brand opaque and still.
    void expectAtRest() {
        EXPECT_EQ(view.phase(), Phase::idle);
        EXPECT_FALSE(view.symbol().hasImage());
        EXPECT_EQ(view.symbol().effect(), SymbolView::Effect::none);
        EXPECT_EQ(view.brandAlpha(), 1);
        EXPECT_FALSE(view.isRestoringBrand());
        EXPECT_FALSE(view.isAnimating());
    }
};

TEST_F(MenuAcknowledgement, AnimatedCycleDrawsInHoldsDrawsOffAndRestores) {
    // The second argument asks to continue from a symbol already shown, the third asks for
    // animation.
    view.showSymbol("checkmark.app", false, true);
    EXPECT_EQ(view.phase(), Phase::acknowledgement);
    EXPECT_EQ(view.presentedBrandAlpha(), 0);
    EXPECT_EQ(view.symbol().drawProgress(scheduler.now()), 0);
    // The symbol is held undrawn at first, with progress 0. By 0.035 s the draw-on is under way,
    // and a further second is more than it needs to reach exactly 1.
    scheduler.advanceBy(0.035);
    EXPECT_EQ(view.symbol().effect(), SymbolView::Effect::drawOn);
    scheduler.advanceBy(1);
    EXPECT_EQ(view.symbol().drawProgress(scheduler.now()), 1);

    view.retract(true);
    EXPECT_EQ(view.phase(), Phase::undrawing);
    scheduler.advanceBy(0.25);
    // The symbol stays, drawing off, long after the receipt's 0.2 s exit.
    EXPECT_EQ(view.phase(), Phase::undrawing);
    EXPECT_TRUE(view.symbol().hasImage());
    EXPECT_EQ(view.presentedBrandAlpha(), 0);
    // Times add up from the retract: at 0.25 + 0.35 = 0.6 s the draw-off is over and the brand is
    // returning, at 0.68 s it is partly opaque, and at 0.76 s everything is at rest.
    scheduler.advanceBy(0.35);
    EXPECT_EQ(view.phase(), Phase::restoring);
    EXPECT_TRUE(view.isRestoringBrand());
    scheduler.advanceBy(0.08);
    EXPECT_GT(view.presentedBrandAlpha(), 0);
    EXPECT_LT(view.presentedBrandAlpha(), 1);
    scheduler.advanceBy(0.08);
    expectAtRest();
}

struct InterruptRow {
    std::string name;
    // Seconds after an animated retract at which the next copy arrives.
    double after;
    // Asserted before the copy arrives, so a change of the view's timings fails the row instead of
    // silently testing another phase.
    Phase interrupted;
};

class MenuInterruption : public MenuAcknowledgement, public testing::WithParamInterface<InterruptRow> {};

TEST_P(MenuInterruption, CopyReplacesTheSymbolAndTheBrandNeverReturns) {
    const InterruptRow& row = GetParam();
    view.showSymbol("2.square", false, true);
    scheduler.advanceBy(1);
    view.retract(true);
    scheduler.advanceBy(row.after);
    ASSERT_EQ(view.phase(), row.interrupted);
    // Continuing swaps the image in place, even though the retraction had already begun.
    view.showSymbol("3.square", true, true);
    EXPECT_EQ(view.phase(), Phase::acknowledgement);
    EXPECT_EQ(view.symbol().imageName(), "3.square");
    // Replaced, not drawn afresh: the symbol stays drawn.
    EXPECT_EQ(view.symbol().effect(), SymbolView::Effect::none);
    // 150 steps of 0.01 s cover 1.5 s, well past the 0.76 s a full retraction takes. A step left
    // over from the interrupted retraction would show the brand or change the phase within that
    // time.
    for (int step = 0; step < 150; ++step) {
        scheduler.advanceBy(0.01);
        ASSERT_EQ(view.presentedBrandAlpha(), 0) << "at step " << step;
        ASSERT_EQ(view.phase(), Phase::acknowledgement);
    }
}

// 0.18 s falls inside the draw-off, which is still running at 0.25 s; 0.65 s falls between the
// start of the brand's return, no later than 0.6 s, and rest at 0.76 s.
INSTANTIATE_TEST_SUITE_P(Retraction, MenuInterruption,
                         testing::Values(InterruptRow{"duringDrawOff", 0.18, Phase::undrawing},
                                         InterruptRow{"duringBrandReturn", 0.65, Phase::restoring}),
                         TestSupport::RowName());

TEST_F(MenuAcknowledgement, ContinuingFromRestStartsAFreshDrawOn) {
    // With no symbol on show there is nothing to continue from, so the request is treated like a
    // first show.
    view.showSymbol("2.square", true, true);
    EXPECT_EQ(view.symbol().effect(), SymbolView::Effect::heldUndrawn);
}

TEST_F(MenuAcknowledgement, NewSymbolWhileShownStartsAFreshDrawOn) {
    view.showSymbol("checkmark.app", false, true);
    scheduler.advanceBy(1);
    // Without the request to continue, even a fully drawn symbol gives way to one that starts
    // undrawn.
    view.showSymbol("camera.viewfinder", false, true);
    EXPECT_EQ(view.symbol().effect(), SymbolView::Effect::heldUndrawn);
    EXPECT_EQ(view.symbol().imageName(), "camera.viewfinder");
}

TEST_F(MenuAcknowledgement, StaticShowAndRetractAreImmediate) {
    view.showSymbol("2.square", false, false);
    // The clock has not moved since the show, so full progress here means that no step was needed
    // to get there.
    EXPECT_EQ(view.symbol().drawProgress(scheduler.now()), 1);
    EXPECT_FALSE(view.isAnimating());
    view.retract(false);
    expectAtRest();
}

TEST_F(MenuAcknowledgement, RetractWithoutSymbolResetsEvenWhenAnimated) {
    view.showSymbol("no.such.symbol", false, true);
    // No image was found for the name, so there is nothing to draw off and the view goes to rest
    // without the clock moving.
    view.retract(true);
    expectAtRest();
}

TEST_F(MenuAcknowledgement, ResetCancelsPendingDrawingAndRestoration) {
    view.showSymbol("2.square", false, true);
    view.retract(true);
    view.reset();
    // Longer than the 0.76 s of a full retraction, so a step that survived the reset would have
    // come due.
    scheduler.advanceBy(0.85);
    expectAtRest();
}

TEST(MenuAcknowledgementLifetime, StepsOfADestroyedViewDoNothing) {
    // The scheduler and the counter live outside the inner block, so steps queued by the view can
    // come due after the view is gone.
    ManualScheduler scheduler;
    int changes = 0;
    {
        MenuAcknowledgementView view(scheduler);
        view.onChange = [&] { ++changes; };
        view.showSymbol("2.square", false, true);
        view.retract(true);
    }
    const int before = changes;
    scheduler.advanceBy(2);
    EXPECT_EQ(changes, before);
}

// Red keeps the brand apart from the symbol, which is drawn in the text colour.
QImage brandImage() { return SymbolGlyph::named("viewfinder")->image(24, 1, Qt::red); }

TEST(MenuAcknowledgementReplica, ShowsTheBrandAtRestAndTheSymbolWhenAcknowledging) {
    ManualScheduler scheduler;
    MenuAcknowledgementReplica replica(scheduler, brandImage(), 24);
    replica.resize(32, 32);
    const QImage rest = replica.grab().toImage();
    replica.view().showSymbol("checkmark.app", false, false);
    const QImage acknowledging = replica.grab().toImage();
    // The brand's corner bracket is red; the symbol is drawn in the text colour.
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(rest, 6, 3), Qt::red, 60));
    EXPECT_NE(rest, acknowledging);
    EXPECT_NE(TestSupport::pixel(acknowledging, 6, 3), TestSupport::pixel(rest, 6, 3));
    replica.view().retract(false);
    // After the retraction the whole image must match the first grab, pixel for pixel.
    EXPECT_EQ(replica.grab().toImage(), rest);
}

TEST(TrayAcknowledgementSmoke, AnimatedCycleDrawsFramesIntoTheTrayIconInRealTime) {
    QSystemTrayIcon trayIcon;
    MenuAcknowledgementView view(Scheduler::realTime(), brandImage());
    TrayAcknowledgement binding(view, trayIcon);
    const QImage rest = trayIcon.icon().pixmap(22).toImage();
    // Taken once the binding exists, so that only the changes made by the cycle are counted.
    const int atRest = binding.iconChanges();
    view.showSymbol("checkmark.app", false, true);
    // Waits for a state and not for a fixed time, so a slow machine only takes longer; the
    // deadline is the upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.symbol().drawProgress(Scheduler::realTime().now()) == 1; },
                                TestSupport::stateDeadline));
    const QImage acknowledging = trayIcon.icon().pixmap(22).toImage();
    EXPECT_NE(acknowledging, rest);
    view.retract(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.phase() == Phase::idle; }, TestSupport::stateDeadline));
    // Draw On, Draw Off and the fade each took several frames.
    EXPECT_GT(binding.iconChanges() - atRest, 10);
    EXPECT_EQ(trayIcon.icon().pixmap(22).toImage(), rest);
}

} // namespace
