/*
 * Checks how CanvasScrollView zooms a CanvasView while keeping an image point fixed on screen,
 * both through setZoom with an anchor and through pinch gestures. An anchor pairs an image point
 * with its place in the viewport; after a zoom the scroll bars are moved so that the two meet
 * again. A pinch takes its anchor when it begins, multiplies the zoom at each step, and drops the
 * anchor when it ends or is cancelled. The helpers convert between viewport, canvas and image
 * coordinates so that the tests can measure the remaining drift.
 */
#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"

#include "CanvasTestDocuments.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace CanvasTestDocuments;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Shows a 1200 by 800 document in a 600 by 400 scroll view. The view is really shown and its
// events are processed, because the tests rely on a settled viewport size and working scroll bars.
class ZoomNavigation : public testing::Test {
protected:
    ZoomNavigation() : canvas(new CanvasView), scroll(canvas) {
        scroll.resize(600, 400);
        scroll.show();
        canvas->setDocument(document);
        scroll.layoutCanvas();
        QCoreApplication::processEvents();
    }

    // The viewport's rectangle in canvas coordinates. Its corner moves as the view scrolls, so it
    // has to be read again after every zoom.
    QRectF visible() const {
        return {QPointF(canvas->mapFrom(scroll.viewport(), QPoint(0, 0))), QSizeF(scroll.viewport()->size())};
    }
    // The image point under a point of the viewport.
    QPointF imagePointAt(QPointF viewportPoint) const {
        // Viewport point to canvas point by adding the scroll offset, then to image point by
        // removing the image's corner and dividing by the zoom.
        return (visible().topLeft() + viewportPoint - canvas->imageRect().topLeft()) / canvas->zoom();
    }
    QPoint scrollPosition() const {
        return {scroll.horizontalScrollBar()->value(), scroll.verticalScrollBar()->value()};
    }

    // The value is the relative change of a zoom step: 0.25 means a quarter larger.
    void pinch(Qt::NativeGestureType type, QPointF canvasPoint, double value = 0) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, canvasPoint, canvasPoint,
                                  canvas->mapToGlobal(canvasPoint), value, QPointF());
        QCoreApplication::sendEvent(canvas, &event);
    }

    std::shared_ptr<CaptureDocument> document = blank(1200, 800);
    // Declared before scroll, because members are built in this order and scroll's constructor is
    // given the canvas.
    CanvasView* canvas;
    CanvasScrollView scroll;
};

TEST_F(ZoomNavigation, SetZoomKeepsTheAnchoredPointInPlace) {
    // Set on the canvas directly, bypassing the scroll view, so the layout has to be requested by
    // hand.
    canvas->setZoom(0.5);
    scroll.layoutCanvas();
    const QPointF viewportPoint(150.25, 100.75);
    const auto anchor = scroll.zoomAnchor(visible().topLeft() + viewportPoint);
    ASSERT_TRUE(anchor);
    for (const double zoom : {1.0, 1.7, 3.3, 0.9}) {
        scroll.setZoom(zoom, anchor);
        ASSERT_EQ(canvas->zoom(), zoom);
        const QPointF now = imagePointAt(viewportPoint);
        // The anchor is taken once and used for all four zooms, so errors may not build up. Scroll
        // bars hold whole pixels, which leaves up to half a pixel of drift; multiplying by the
        // zoom turns the image distance into screen pixels.
        EXPECT_LE(std::abs(now.x() - anchor->imagePoint.x()) * zoom, 0.5) << zoom;
        EXPECT_LE(std::abs(now.y() - anchor->imagePoint.y()) * zoom, 0.5) << zoom;
    }
}

// 40 is clamped to the maximum of 16. A later 50 clamps to the same 16, so it counts as no change:
// no refresh and no scrolling.
TEST_F(ZoomNavigation, SetZoomClampsAndRefusesWhatItShould) {
    int refreshes = 0;
    scroll.onZoomChange = [&] { ++refreshes; };
    scroll.setZoom(40, scroll.zoomAnchor());
    EXPECT_EQ(canvas->zoom(), 16);
    EXPECT_EQ(refreshes, 1);
    const QPoint position = scrollPosition();
    scroll.setZoom(50, scroll.zoomAnchor());
    EXPECT_EQ(scrollPosition(), position);
    EXPECT_EQ(refreshes, 1);

    // Four requests that must be ignored: a zoom that is not a number, a missing anchor, an anchor
    // from another document, and any zoom while a drag is under way.
    scroll.setZoom(nan, scroll.zoomAnchor());
    scroll.setZoom(2, std::nullopt);
    CanvasZoomAnchor stale = *scroll.zoomAnchor();
    stale.documentID = QUuid::createUuid();
    scroll.setZoom(2, stale);
    canvas->drag = CanvasDrag::DrawShape{};
    scroll.setZoom(2, scroll.zoomAnchor());
    canvas->drag.reset();
    EXPECT_EQ(canvas->zoom(), 16);
    EXPECT_EQ(scrollPosition(), position);
    // Zooming is a matter of the view and never counts as an edit.
    EXPECT_EQ(document->revision(), 0u);
}

TEST_F(ZoomNavigation, CanvasCoversTheViewportAndTheImageWithMargins) {
    scroll.setZoom(2, scroll.zoomAnchor());
    // 1200 * 2 + 48 by 800 * 2 + 48, a margin of 24 on each side.
    EXPECT_EQ(canvas->size(), QSize(2448, 1648));
    scroll.setZoom(0.1, scroll.zoomAnchor());
    // At 0.1 the image with its margins needs only 168 by 128, so the canvas grows to fill the
    // viewport.
    EXPECT_EQ(canvas->size(), scroll.viewport()->size());
}

// The image point under the start of the pinch stays at that first viewport offset, even though
// the fingers wander by (13, -7) at each step.
TEST_F(ZoomNavigation, PinchKeepsItsFirstImagePointUnderItsFirstOffset) {
    int inputs = 0;
    std::vector<double> ends;
    canvas->onInput = [&] { ++inputs; };
    scroll.onPinchEnd = [&](double zoom) { ends.push_back(zoom); };
    const QPointF start = visible().topLeft() + QPointF(200, 150);
    const QPointF offset = start - visible().topLeft();
    const QPointF first = imagePointAt(offset);

    pinch(Qt::BeginNativeGesture, start);
    // The fingers move on the screen as they spread.
    QPointF fingers = offset;
    for (const double step : {0.1, 0.25, -0.05, 0.4}) {
        fingers += QPointF(13, -7);
        pinch(Qt::ZoomNativeGesture, visible().topLeft() + fingers, step);
        const QPointF now = imagePointAt(offset);
        EXPECT_LE(std::abs(now.x() - first.x()) * canvas->zoom(), 0.5);
        EXPECT_LE(std::abs(now.y() - first.y()) * canvas->zoom(), 0.5);
    }
    // Each step multiplies the zoom by one plus its value, which gives 1.82875 in total.
    EXPECT_NEAR(canvas->zoom(), 1.0 * 1.1 * 1.25 * 0.95 * 1.4, 1e-12);
    pinch(Qt::EndNativeGesture, visible().topLeft() + fingers);
    // One begin, four steps and one end.
    EXPECT_EQ(inputs, 6);
    EXPECT_EQ(ends, std::vector<double>{canvas->zoom()});
    EXPECT_FALSE(scroll.pinchAnchor());
}

TEST_F(ZoomNavigation, PinchOverTheMarginsZoomsToo) {
    canvas->setZoom(0.25);
    scroll.layoutCanvas();
    // Sent to the viewport instead of the canvas. A value of 1 doubles the zoom from 0.25 to 0.5.
    QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(5, 5),
                              QPointF(5, 5), scroll.viewport()->mapToGlobal(QPointF(5, 5)), 1, QPointF());
    QCoreApplication::sendEvent(scroll.viewport(), &event);
    EXPECT_EQ(canvas->zoom(), 0.5);
    // Without phases each step is anchored on its own.
    EXPECT_FALSE(scroll.pinchAnchor());
}

// One plus these values gives 0, -1, not a number and infinity, none of which is a usable factor.
// The pinch itself goes on, and its end is still reported once.
TEST_F(ZoomNavigation, PinchStepsThatCannotScaleChangeNothing) {
    int ends = 0;
    scroll.onPinchEnd = [&](double) { ++ends; };
    const QPointF centre = visible().center();
    pinch(Qt::BeginNativeGesture, centre);
    for (const double bad : {-1.0, -2.0, nan, std::numeric_limits<double>::infinity()}) {
        pinch(Qt::ZoomNativeGesture, centre, bad);
        EXPECT_EQ(canvas->zoom(), 1) << bad;
    }
    pinch(Qt::EndNativeGesture, centre);
    EXPECT_EQ(ends, 1);
}

TEST_F(ZoomNavigation, CancelledPinchRecordsNothingAndDropsItsAnchor) {
    int ends = 0;
    scroll.onPinchEnd = [&](double) { ++ends; };
    // Calls the handler directly, since Qt's native gesture types include a begin and an end but
    // no cancel.
    scroll.handlePinch({CanvasScrollView::PinchStep::began, 0.2, visible().center()});
    ASSERT_TRUE(scroll.pinchAnchor());
    scroll.handlePinch({CanvasScrollView::PinchStep::cancelled, 0.2, visible().center()});
    EXPECT_FALSE(scroll.pinchAnchor());
    EXPECT_EQ(ends, 0);
    // The cancel ignores its own 0.2, which would have given 1.44, and does not undo the step
    // already made.
    EXPECT_NEAR(canvas->zoom(), 1.2, 1e-12);
}

// Without a scroll view around it the canvas leaves its zoom alone.
TEST(PinchOutsideScrollView, ChangesNothing) {
    CanvasView canvas;
    canvas.resize(400, 300);
    canvas.setDocument(blank());
    QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(50, 50),
                              QPointF(50, 50), QPointF(50, 50), 0.5, QPointF());
    QCoreApplication::sendEvent(&canvas, &event);
    EXPECT_EQ(canvas.zoom(), 1);
}

} // namespace
