/*
 * Drives the capture feedback preview window in simulated time and checks that its mock menu
 * symbol, its mock receipt and the controller behind them agree. The fixture puts a controller on
 * the simulated notch displays and a preview on top of it, which opens on a copied
 * acknowledgement. Tests that need a fresh burst therefore let five seconds pass first, then press
 * buttons by their titles and advance the scheduler to reach the state they check.
 */
#include "workflow/CaptureFeedbackPreview.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/MenuAcknowledgementReplica.h"
#include "workflow/MotionPreference.h"
#include "workflow/NotchReceiptPanel.h"
#include "workflow/NotchReceiptView.h"

#include "ManualScheduler.h"
#include "RecordingAnnouncer.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using Phase = MenuAcknowledgementView::Phase;

class FeedbackPreview : public testing::Test {
protected:
    ManualScheduler scheduler;
    MotionPreference motion;
    RecordingAnnouncer announcer;
    // The controller is given the addresses of the three members above, and the preview is given
    // the controller. Members are built in the order of declaration and destroyed in reverse, so
    // this order keeps whatever is pointed to alive for as long as it is used.
    CaptureFeedbackController feedback{{}, {&scheduler, simulatedNotchDisplays, &motion, &announcer}};
    CaptureFeedbackPreview preview{feedback, scheduler, motion, true};

    MenuAcknowledgementView& menu() { return preview.menuSymbol()->view(); }
    void click(const QString& title) {
        // Clicks the first button with this title and leaves. FAIL returns only from this helper,
        // so after an unknown title the test is marked as failed but its body still runs on.
        for (QPushButton* button : preview.findChildren<QPushButton*>())
            if (button->text() == title) return button->click();
        FAIL() << "no button " << title.toStdString();
    }
};

TEST_F(FeedbackPreview, OpensOnACopiedAcknowledgement) {
    EXPECT_EQ(preview.windowTitle(), "Vantrel · Capture Feedback Preview");
    EXPECT_EQ(preview.width(), 510);
    EXPECT_GE(preview.height(), 345);
    EXPECT_EQ(menu().symbol().imageName(), "checkmark.app");
    EXPECT_EQ(preview.receipt()->symbol().imageName(), "checkmark.circle.fill");
    EXPECT_EQ(feedback.outcome(), CaptureAcknowledgement::copied);
    EXPECT_TRUE(feedback.isReceiptVisible());
    EXPECT_TRUE(preview.notchStatus()->text().startsWith("Active built-in notch found."));
    EXPECT_TRUE(preview.notchStatus()->text().contains("Simulated"));
}

// The desktop's fonts may need more room than the window's usual height; the
// window then grows so that nothing, the row of buttons included, is cut.
TEST_F(FeedbackPreview, ShowsEveryControlWholeWithItsBottomMargin) {
    // The window is not shown here, so the layout is made to place the children now; their frames
    // would otherwise not be final when they are measured.
    preview.layout()->activate();
    for (const QWidget* child : preview.findChildren<QWidget*>()) {
        // A nested child's position is relative to its own parent, so its origin is mapped into
        // the preview before it is compared with the preview's rectangle.
        const QRect frame(child->mapTo(&preview, QPoint(0, 0)), child->size());
        EXPECT_TRUE(preview.rect().contains(frame)) << child->metaObject()->className();
    }
    // Each button must end at least 22 pixels above the window's lower edge: at a height of 345,
    // its bottom may lie at 323 at most.
    for (const QPushButton* button : preview.findChildren<QPushButton*>())
        EXPECT_LE(button->mapTo(&preview, QPoint(0, button->height())).y(), preview.height() - 22);
}

struct ScenarioRow {
    std::string name;
    QString button;
    // Simulated seconds from the click until the symbols are checked.
    double settle;
    long long count;
    QString menu;
    QString receipt;
};

class FeedbackPreviewScenario : public FeedbackPreview, public testing::WithParamInterface<ScenarioRow> {};

TEST_P(FeedbackPreviewScenario, EndsOnTheBurstsSymbols) {
    const ScenarioRow& row = GetParam();
    // Lets the opening copy's burst run out; otherwise the scenario's copies could add to it and
    // the count would be too high.
    scheduler.advanceBy(5);
    click(row.button);
    // Small steps let the phase be checked all along the way, about 40 times for a settle of 0.4,
    // where one long step would show only the end state.
    for (double t = 0; t < row.settle; t += 0.01) {
        scheduler.advanceBy(0.01);
        // The brand never returns in the middle of a scenario.
        ASSERT_EQ(menu().phase() == Phase::idle, false) << "at " << t;
    }
    EXPECT_EQ(feedback.burstCount(), row.count);
    EXPECT_EQ(menu().symbol().imageName(), row.menu);
    EXPECT_EQ(preview.receipt()->symbol().imageName(), row.receipt);
    // The panel under the notch has a view of its own, apart from the mock receipt in the window,
    // so both are compared with the row.
    EXPECT_EQ(feedback.panel()->contentView()->symbol().imageName(), row.receipt);
    EXPECT_EQ(preview.receipt()->label(), "Copied");
}

INSTANTIATE_TEST_SUITE_P(Buttons, FeedbackPreviewScenario,
                         testing::Values(ScenarioRow{"rapidPair", "Rapid Pair", 0.4, 2, "2.square", "2.circle.fill"},
                                         ScenarioRow{"triple", "Triple", 0.4, 3, "3.square", "3.circle.fill"},
                                         ScenarioRow{"duringExit", "During Exit", 1.5, 2, "2.square", "2.circle.fill"}),
                         TestSupport::RowName());

TEST_F(FeedbackPreview, StaticModeDrawsAtOnceAndReturnsToTheBrandAtTheHold) {
    scheduler.advanceBy(5);
    preview.staticModeBox()->setChecked(true);
    click("Captured");
    // The clock has not moved since the click, so a progress of 1 means the symbol was complete at
    // once, without a drawing animation.
    EXPECT_EQ(menu().symbol().drawProgress(scheduler.now()), 1);
    EXPECT_EQ(menu().symbol().imageName(), "camera.viewfinder");
    EXPECT_EQ(preview.receipt()->label(), "Captured");
    scheduler.advanceBy(1.4);
    EXPECT_EQ(menu().phase(), Phase::idle);
    EXPECT_EQ(menu().brandAlpha(), 1);
    EXPECT_FALSE(feedback.isActive());
}

TEST_F(FeedbackPreview, WithoutTheNotchBoxOnlyTheMenuAndTheMockUpdate) {
    scheduler.advanceBy(5);
    // Cleared before the click, so that the new acknowledgement comes without a receipt panel
    // while the mock in the window still changes its symbol.
    preview.notchBox()->setChecked(false);
    click("Captured");
    EXPECT_FALSE(feedback.panel());
    EXPECT_EQ(preview.receipt()->symbol().imageName(), "camera.viewfinder");
}

TEST_F(FeedbackPreview, MockSymbolIsDescribedByItsOutcomeUntilAReplacement) {
    EXPECT_EQ(preview.receipt()->accessibleDescription(), "Copied");
    scheduler.advanceBy(5);
    click("Captured");
    EXPECT_EQ(preview.receipt()->accessibleDescription(), "Captured");
    click("Copied");
    EXPECT_EQ(preview.receipt()->accessibleDescription(), "Copied");
    // The next copy continues the burst: its symbol replaces the check mark
    // and, loaded by name alone, carries no description.
    click("Copied");
    EXPECT_EQ(preview.receipt()->symbol().imageName(), "2.circle.fill");
    EXPECT_EQ(preview.receipt()->accessibleDescription(), "");
}

TEST_F(FeedbackPreview, CopiesTwoSecondsApartBothShowTheCheckMark) {
    scheduler.advanceBy(5);
    click("Copied");
    // Two seconds are enough to end the burst: the second copy counts as 1 again and shows the
    // check mark, not the symbol for two.
    scheduler.advanceBy(2);
    click("Copied");
    EXPECT_EQ(feedback.burstCount(), 1);
    EXPECT_EQ(menu().symbol().imageName(), "checkmark.app");
}

} // namespace
