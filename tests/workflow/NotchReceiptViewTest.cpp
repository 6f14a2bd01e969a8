/*
 * Checks the receipt's outline, content and motion in a NotchReceiptView, then the window that
 * carries it. Positions are local to the view, with y growing downwards from the top of the frame.
 * The view keeps its full size throughout; entrance and exit change only how much is revealed and
 * how the content shows. The tests step a manual clock and read the presented values between the
 * steps.
 */
#include "workflow/NotchReceiptView.h"
#include "workflow/NotchReceiptPanel.h"

#include "ManualScheduler.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The frame of the retina row in the geometry tests, with a radius and an overlap of 12.
NotchReceiptGeometry workedGeometry(double leftInset = 0, double rightInset = 0) {
    return {QRectF(-851, 1202, 191, 60), 12, 12, leftInset, rightInset};
}

class NotchReceipt : public testing::Test {
protected:
    // Declared in the fixture, so it outlives the views and panels that the test bodies create on
    // it.
    ManualScheduler scheduler;
};

TEST_F(NotchReceipt, CollapsedShowsOnlyTheStripInsideTheNotch) {
    NotchReceiptView view(scheduler, workedGeometry(), CaptureAcknowledgement::copied);
    EXPECT_EQ(view.size(), QSize(191, 60));
    // The collapsed height equals the overlap, the part of the frame that lies inside the notch.
    EXPECT_EQ(view.presentedRevealHeight(), 12);
    // True asks for the collapsed outline, false for the open one, whatever the view shows at the
    // moment.
    EXPECT_EQ(view.outlinePath(true).boundingRect(), QRectF(0, 0, 191, 12));
    EXPECT_EQ(view.outlinePath(false).boundingRect(), QRectF(0, 0, 191, 60));
    EXPECT_EQ(view.presentedContentOpacity(), 0);
    EXPECT_EQ(view.presentedContentLift(), 3);
    EXPECT_EQ(view.label(), "Copied");
    EXPECT_EQ(view.symbol().imageName(), "checkmark.circle.fill");
}

TEST_F(NotchReceipt, LowerCornersAreQuarterCirclesOfTheRadiusOrHalfTheHeight) {
    NotchReceiptView view(scheduler, workedGeometry(), CaptureAcknowledgement::copied);
    // Collapsed, the height of 12 limits the radius to 6, so the left corner's circle is centred
    // on (6, 6): (1, 11) is 7.1 away and outside, (1, 6) is 5 away and inside. Open, the centre is
    // (12, 48): (2, 58) is 14.1 away and outside the radius of 12, (6, 55) is 9.2 away and inside.
    const QPainterPath collapsed = view.outlinePath(true);
    const QPainterPath open = view.outlinePath(false);
    // Radius 6 when collapsed: (1, 11) is cut off, (1, 6) and the top corner are not.
    EXPECT_FALSE(collapsed.contains(QPointF(1, 11)));
    EXPECT_TRUE(collapsed.contains(QPointF(1, 6)));
    EXPECT_TRUE(collapsed.contains(QPointF(0.5, 0.5)));
    // Radius 12 when open.
    EXPECT_FALSE(open.contains(QPointF(2, 58)));
    EXPECT_TRUE(open.contains(QPointF(6, 55)));
    EXPECT_FALSE(open.contains(QPointF(189, 58)));
    EXPECT_TRUE(open.contains(QPointF(190.5, 0.5)));
}

TEST_F(NotchReceipt, InsetsMoveTheOutlineAndTheContent) {
    NotchReceiptView centred(scheduler, workedGeometry(), CaptureAcknowledgement::copied);
    NotchReceiptView inset(scheduler, workedGeometry(0.5, 0), CaptureAcknowledgement::copied);
    EXPECT_EQ(inset.outlinePath(false).boundingRect(), QRectF(0.5, 0, 190.5, 60));
    // The content is centred between the inset edges, so moving one edge by 0.5 moves it by half
    // of that.
    EXPECT_DOUBLE_EQ(inset.labelRect().left() - centred.labelRect().left(), 0.25);
    const QRectF symbol = centred.symbolRect();
    EXPECT_EQ(symbol.size(), QSizeF(30, 30));
    // 36 is the middle of the 48 points that hang below the 12-point overlap.
    EXPECT_DOUBLE_EQ(symbol.center().y(), 60 - 24);
    // The middle of the gap between symbol and label, not the middle of the pair, lies on the
    // view's centre line at 95.5.
    EXPECT_NEAR((centred.labelRect().left() + symbol.right()) / 2, 191 / 2.0, 1e-9);
}

TEST_F(NotchReceipt, EntranceRevealsWithinTheFixedSizeAndSettlesOpen) {
    NotchReceiptView view(scheduler, workedGeometry(), CaptureAcknowledgement::copied);
    view.playEntrance(true);
    // The outline opens first: at 0.06 s it is partly revealed while the content is still
    // invisible.
    scheduler.advanceBy(0.06);
    EXPECT_GT(view.presentedRevealHeight(), 12);
    EXPECT_LT(view.presentedRevealHeight(), 60);
    EXPECT_EQ(view.presentedContentOpacity(), 0);
    // Brings the total to 0.4 s, by which time the reveal and the content have both settled.
    scheduler.advanceBy(0.34);
    EXPECT_EQ(view.presentedRevealHeight(), 60);
    EXPECT_EQ(view.presentedContentOpacity(), 1);
    EXPECT_EQ(view.presentedContentLift(), 0);
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(view.size(), QSize(191, 60));
}

TEST_F(NotchReceipt, ExitCollapsesExactlyWhenTheRetractionEnds) {
    NotchReceiptView view(scheduler, workedGeometry(), CaptureAcknowledgement::copied);
    // Opens the receipt without animation, so the exit starts from a fully open state at a known
    // time.
    view.playEntrance(false);
    view.playExit();
    // The outline still stands open at 0.02 s, is partway at 0.12 s with the content already gone,
    // and is collapsed at 0.2 s.
    scheduler.advanceBy(0.02);
    EXPECT_EQ(view.presentedRevealHeight(), 60);
    scheduler.advanceBy(0.1);
    EXPECT_GT(view.presentedRevealHeight(), 12);
    EXPECT_LT(view.presentedRevealHeight(), 60);
    EXPECT_EQ(view.presentedContentOpacity(), 0);
    // The small surplus carries the summed steps past the end, which rounding might otherwise
    // leave just short of it.
    scheduler.advanceBy(0.08 + 1e-9);
    EXPECT_EQ(view.presentedRevealHeight(), 12);
    EXPECT_EQ(view.presentedContentLift(), 3);
}

TEST_F(NotchReceipt, EntranceDuringExitContinuesFromWhatShows) {
    NotchReceiptView view(scheduler, workedGeometry(), CaptureAcknowledgement::copied);
    view.playEntrance(false);
    view.playExit();
    scheduler.advanceBy(0.1);
    // Both values are read without moving the clock before the entrance, so they can be compared
    // exactly; any difference would be a visible jump.
    const double shown = view.presentedRevealHeight();
    const double lift = view.presentedContentLift();
    view.playEntrance(true);
    EXPECT_EQ(view.presentedRevealHeight(), shown);
    EXPECT_EQ(view.presentedContentLift(), lift);
    scheduler.advanceBy(0.3);
    EXPECT_EQ(view.presentedRevealHeight(), 60);
}

TEST_F(NotchReceipt, UnanimatedEntranceShowsTheOpenReceiptAtOnce) {
    NotchReceiptView view(scheduler, workedGeometry(), CaptureAcknowledgement::captured);
    view.playEntrance(true);
    scheduler.advanceBy(0.05);
    // Interrupts the entrance begun 0.05 s earlier and has to replace its running animations with
    // the final values.
    view.playEntrance(false);
    EXPECT_EQ(view.presentedRevealHeight(), 60);
    EXPECT_EQ(view.presentedContentOpacity(), 1);
    EXPECT_FALSE(view.isAnimating());
    const QImage image = view.grab().toImage();
    // Black body, white content, nothing drawn outside the outline's corner.
    EXPECT_EQ(TestSupport::pixel(image, 95, 5), QColor(Qt::black));
    const QRectF symbol = view.symbolRect();
    // One bright pixel anywhere on the symbol's middle row is enough, so the test does not depend
    // on the glyph's exact shape or smoothing.
    bool white = false;
    for (int x = int(symbol.left()); x < int(symbol.right()); ++x)
        white |= TestSupport::pixel(image, x, int(symbol.center().y())).lightness() > 200;
    EXPECT_TRUE(white);
    // The bottom left pixel lies beyond the rounded corner, about 16 points from a centre whose
    // radius is 12.
    EXPECT_NE(TestSupport::pixel(image, 0, 59), QColor(Qt::black));
}

TEST_F(NotchReceipt, PanelNeverActivatesAndPassesClicksThrough) {
    NotchReceiptPanel panel(scheduler, workedGeometry(), CaptureAcknowledgement::copied);
    EXPECT_EQ(panel.objectName(), NotchReceiptPanel::identifier);
    // All four flags must be present: the window takes no input and no focus, bypasses the window
    // manager and stays on top.
    EXPECT_TRUE(panel.windowFlags().testFlags(Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                                              Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(panel.size(), QSize(191, 60));
    // Collapsed, the window's shape is the strip inside the notch.
    EXPECT_EQ(panel.mask().boundingRect(), QRect(0, 0, 191, 12));
    // Called on the content view and not on the panel, so the window's mask has to follow the
    // view's outline by itself.
    panel.contentView()->playEntrance(false);
    EXPECT_EQ(panel.mask().boundingRect(), QRect(0, 0, 191, 60));
}

} // namespace
