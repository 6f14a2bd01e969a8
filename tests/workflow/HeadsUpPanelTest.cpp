/*
 * Checks the heads-up panel's place, countdown, buttons, text and records in simulated time, with
 * the desktop's answers supplied by the test. The fixture gives its controller a manual scheduler,
 * a recording announcer, a scripted list of frontmost processes and a list that collects what is
 * recorded. Tests show a message, then advance the clock, send hover events or click buttons, and
 * look at the panel and the lists.
 */
#include "workflow/FeedbackController.h"

#include "ManualScheduler.h"
#include "RecordingAnnouncer.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Turns a rectangle into plain numbers, so that they are compared exactly and not with QRectF's
// own approximate equality.
std::array<double, 4> edges(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

TEST(HeadsUpPanelFrame, TopRightCornerSitsTwentyPointsInside) {
    // The y axis points up here, so the top right corner is at (1440, 875): x is 1440 - 20 - 390 =
    // 1030 and y is 875 - 20 - 144 = 711.
    EXPECT_EQ(edges(FeedbackController::panelFrame(QRectF(0, 0, 1440, 875))), edges(QRectF(1030, 711, 390, 144)));
    // The fallback frame when there is no screen at all.
    EXPECT_EQ(edges(FeedbackController::panelFrame(QRectF(0, 0, 900, 600))), edges(QRectF(490, 436, 390, 144)));
}

class HeadsUpPanel : public testing::Test {
protected:
    ManualScheduler scheduler;
    RecordingAnnouncer announcer;
    // The answers to successive questions about the frontmost process. It must never be empty,
    // since its front is read each time.
    std::vector<qint32> frontmost{7};
    std::vector<std::pair<QString, QVariantMap>> recorded;
    FeedbackController controller{
        {&scheduler, &announcer,
         [this]() -> std::optional<qint32> {
             const qint32 pid = frontmost.front();
             // Each question uses up one answer until the last, which then repeats: {7, 8} gives 7
             // first and 8 from then on.
             if (frontmost.size() > 1) frontmost.erase(frontmost.begin());
             return pid;
         },
         [this](const QString& event, const QVariantMap& fields) { recorded.emplace_back(event, fields); }}};

    // Sends the event straight to the panel's content, without a real pointer, and it is handled
    // before this returns. A message must have been shown first, because the content is looked up
    // in the current panel.
    void hover(bool entered) {
        QWidget* content = controller.panel()->findChild<HoverView*>();
        if (entered) {
            QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(content, &event);
        } else {
            QEvent event(QEvent::Leave);
            QCoreApplication::sendEvent(content, &event);
        }
    }
};

TEST_F(HeadsUpPanel, ClosesItselfAfterTenSeconds) {
    controller.show("Saved to Desktop");
    EXPECT_TRUE(controller.isVisible());
    scheduler.advanceBy(9.99);
    EXPECT_TRUE(controller.isVisible());
    scheduler.advanceBy(0.01);
    EXPECT_FALSE(controller.isVisible());
}

TEST_F(HeadsUpPanel, HoverPausesTheCountdownAndLeavingRestartsItInFull) {
    controller.show("Saved to Desktop");
    scheduler.advanceBy(9);
    hover(true);
    EXPECT_FALSE(controller.hasTimer());
    scheduler.advanceBy(30);
    EXPECT_TRUE(controller.isVisible());
    hover(false);
    // Nine seconds had passed before the hover. A countdown that merely resumed would end one
    // second after leaving, so still being visible at 9.99 shows that it began anew.
    scheduler.advanceBy(9.99);
    EXPECT_TRUE(controller.isVisible());
    scheduler.advanceBy(0.01);
    EXPECT_FALSE(controller.isVisible());
}

TEST_F(HeadsUpPanel, ShowingAgainReplacesThePanelAndItsTimer) {
    controller.show("First");
    // A QPointer becomes null when its object is deleted, so the check below holds whether the
    // first panel was destroyed or only hidden.
    QPointer<FeedbackPanel> first = controller.panel();
    scheduler.advanceBy(6);
    controller.show("Second");
    EXPECT_FALSE(first && first->isVisible());
    EXPECT_TRUE(controller.isVisible());
    // Twelve seconds after the first message but six after the second: a timer left over from the
    // first would have closed the panel at ten.
    scheduler.advanceBy(6);
    EXPECT_TRUE(controller.isVisible());
    EXPECT_EQ(controller.messageLabel()->text(), "Second");
}

TEST_F(HeadsUpPanel, ActionButtonClosesThePanelBeforeItsCallbackRuns) {
    std::optional<bool> visibleInCallback;
    // Records the panel's state at the moment of the call; an empty value afterwards would mean
    // the callback never ran.
    controller.onOpen = [&] { visibleInCallback = controller.isVisible(); };
    controller.show("Copy failed");
    controller.actionButton()->click();
    EXPECT_EQ(visibleInCallback, false);
    EXPECT_FALSE(controller.hasTimer());
}

TEST_F(HeadsUpPanel, DismissOnlyCloses) {
    int opened = 0;
    controller.onOpen = [&] { ++opened; };
    controller.show("Copy failed", nullptr, false);
    EXPECT_TRUE(controller.actionButton()->isHidden());
    EXPECT_FALSE(controller.dismissButton()->isHidden());
    EXPECT_EQ(controller.dismissButton()->text(), "Dismiss");
    controller.dismissButton()->click();
    EXPECT_FALSE(controller.isVisible());
    EXPECT_EQ(opened, 0);
}

TEST_F(HeadsUpPanel, OutsideTextIsShownAsPlainText) {
    const QString message = QStringLiteral("Could not paste into <b>Notes</b> &amp; <img src=x>");
    controller.show(message, nullptr, true, QStringLiteral("Open Editor"));
    EXPECT_EQ(controller.messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(controller.messageLabel()->text(), message);
    EXPECT_EQ(controller.actionButton()->text(), "Open Editor");
}

struct PresentedRow {
    std::string name;
    std::vector<qint32> frontmost;
    bool unchanged;
};

class HeadsUpPresented : public HeadsUpPanel, public testing::WithParamInterface<PresentedRow> {};

TEST_P(HeadsUpPresented, RecordsTheTimingLineAndAnnounces) {
    // Replaced before the message is shown, because showing it is what asks for the frontmost
    // process. With {7, 8} the answers differ, so the foreground must be recorded as changed.
    frontmost = GetParam().frontmost;
    controller.show("Saved to Desktop");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].first, "feedback_presented");
    EXPECT_EQ(recorded[0].second,
              (QVariantMap{{"error", true}, {"visible", true}, {"foreground_unchanged", GetParam().unchanged}}));
    ASSERT_EQ(announcer.said.size(), 1u);
    EXPECT_EQ(announcer.said[0], std::make_pair(QString("Saved to Desktop"), 50));
}

INSTANTIATE_TEST_SUITE_P(Foreground, HeadsUpPresented,
                         testing::Values(PresentedRow{"same", {7, 7}, true}, PresentedRow{"changed", {7, 8}, false}),
                         TestSupport::RowName());

} // namespace
