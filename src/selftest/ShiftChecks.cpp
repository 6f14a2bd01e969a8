/*
 * Checks how holding Shift constrains shapes, first on the geometry alone, then through canvas
 * drags, and last follows a rounded spotlight from its path to rendered pixels. The rectangle
 * built for the geometry checks is handed on to the canvas checks, which use it as a fallback
 * value. The canvas steps share one view and one document, so each drag builds on the shapes that
 * earlier drags left behind.
 */
#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"
#include "selftest/CanvasChecks.h"
#include "selftest/CheckValues.h"
#include "selftest/SelfTests.h"

#include <cmath>
#include <numbers>

namespace SelfTests {

namespace {

using Kind = ShapeAnnotation::Kind;

// Undoes premultiplied alpha first, so the result is the plain red value whatever the pixel's
// alpha.
int redSample(const QImage& image, int x, int y) { return qRed(qUnpremultiply(image.pixel(x, y))); }

// Shift's square, 45-degree and ratio constraints on the shapes themselves;
// gives the rectangle they resize.
ShapeAnnotation checkConstrainedShapes() {
    const QPointF centre(100, 100);
    // Each point lies 60 across and 30 up or down from the centre. The longer side sets the
    // square, so (40, 70) must become (40, 40), in the same quadrant.
    for (const QPointF proposed : {QPointF(40, 70), QPointF(40, 130), QPointF(160, 70), QPointF(160, 130)}) {
        const QPointF r = ShapeAnnotation::constrainedEnd(false, centre, proposed);
        expect(
            [&] {
                const QPointF d = r - centre, e = proposed - centre;
                return std::abs(d.x()) == 60 && std::abs(d.y()) == 60 && (d.x() < 0) == (e.x() < 0) &&
                       (d.y() < 0) == (e.y() < 0);
            },
            QStringLiteral("Shift square quadrant failed"));
    }
    for (int i = 0; i < 8; ++i) {
        const double a = i * std::numbers::pi / 4;
        // The pointer is 0.1 radians, about 6 degrees, past a multiple of 45 degrees, well under
        // the half step of 22.5, so it must snap back. The length of 50 is kept: for i = 0,
        // (149.75, 104.99) becomes (150, 100).
        const QPointF proposed(100 + 50 * std::cos(a + 0.1), 100 + 50 * std::sin(a + 0.1));
        const QPointF r = ShapeAnnotation::constrainedEnd(true, centre, proposed);
        expect(
            [&] {
                return std::abs(r.x() - (100 + 50 * std::cos(a))) < 0.001 &&
                       std::abs(r.y() - (100 + 50 * std::sin(a))) < 0.001;
            },
            QStringLiteral("45-degree line snapping failed"));
    }
    const ShapeAnnotation rr(QUuid::createUuid(), Kind::rectangle, {40, 20}, {120, 60}, ArrowColour::red, 5, false, 1,
                             12, false);
    for (const TextResizeHandle handle : TextResizeHandle::allCases()) {
        // The rectangle is 80 by 40, a ratio of 2. A top-left handle pulled to (10, 0) would give
        // 110 by 60 if unconstrained, so a resize that ignored Shift would fail here.
        const QPointF pointer(handle.movesLeftEdge() ? 10 : 180, handle.movesTopEdge() ? 0 : 90);
        const ShapeAnnotation s = rr.resized(handle, true, pointer);
        expect([&] { return std::abs(s.bounds().width() / s.bounds().height() - 2) < 0.001 && s.isValid(); },
               QStringLiteral("Shift resize did not preserve ratio"));
    }
    const ShapeAnnotation ov(QUuid::createUuid(), Kind::oval, {30, 10}, {90, 70}, ArrowColour::red, 5, false, 1, 12,
                             false);
    expect(
        [&] {
            // Without the constraint this pointer would make the 60 by 60 circle 100 by 70. The
            // corner opposite the handle has to stay at (30, 10).
            const QRectF bounds = ov.resized(TextResizeHandle::bottomRight, true, QPointF(130, 80)).bounds();
            return bounds.width() == bounds.height() && bounds.topLeft() == ov.bounds().topLeft();
        },
        QStringLiteral("Shift circle resize lost ratio/anchor"));
    return rr;
}

// Shift held and released while drawing and moving on the canvas.
void checkShiftOnCanvas(const QImage& image, const ShapeAnnotation& rr) {
    CanvasView canvas;
    auto document = std::make_shared<CaptureDocument>(image);
    canvas.setDocument(document);
    canvas.setTool(CanvasTool::rectangle);
    canvas.beginDrag(QPointF(30, 20));
    // The drag spans 60 by 30, so the preview is 60 high with Shift and 30 high without it.
    canvas.updateDrag(true, QPointF(90, 50));
    expect([&] { return canvas.pending().shape && canvas.pending().shape->bounds().height() == 60; },
           QStringLiteral("Shift square preview missing"));
    canvas.updateDrag(false, QPointF(90, 50));
    expect([&] { return canvas.pending().shape && canvas.pending().shape->bounds().height() == 30; },
           QStringLiteral("Releasing Shift retained constraint"));
    // The last update had Shift released, so the square can only come from the flag passed with
    // the mouse-up.
    canvas.endDrag(true, QPointF(90, 50));
    expect(
        [&] {
            // The fallback keeps this line valid when no shape was added; the isEmpty test below
            // then fails the check.
            const QRectF bounds = document->shapes().value(0, rr).bounds();
            return !document->shapes().isEmpty() && bounds.width() == bounds.height();
        },
        QStringLiteral("Mouse-up lost Shift constraint"));
    canvas.setTool(CanvasTool::line);
    canvas.beginDrag(QPointF(20, 20));
    // 80 across and 5 down is under 4 degrees from level, so the end snaps to the start's y of 20.
    canvas.endDrag(true, QPointF(100, 25));
    expect([&] { return std::abs(document->shapes().last().end.y() - 20) < 0.001; },
           QStringLiteral("Shift line placement failed"));
    canvas.setTool(CanvasTool::select);
    // Pressing exactly on the start point grabs that endpoint. The other end stays near (100, 20),
    // and (90, 90) is about 8 degrees off the vertical through it, so both x values must come out
    // equal.
    canvas.beginDrag(document->shapes().last().start);
    canvas.endDrag(true, QPointF(90, 90));
    expect(
        [&] {
            const ShapeAnnotation line = document->shapes().last();
            return std::abs(line.start.x() - line.end.x()) < 0.001;
        },
        QStringLiteral("Shift start-endpoint snapping failed"));
}

// The rounded spotlight's mask, border and crop.
void checkRoundedSpotlight(const QImage& image) {
    const ShapeAnnotation ss(QUuid::createUuid(), Kind::spotlight, {40, 20}, {140, 80}, ArrowColour::blue, 4, false,
                             0.5, 24, true);
    expect(
        [&] {
            // (41, 21) is inside the bounds but cut off by the corner radius of 24, while (90, 21)
            // sits under the straight part of the top edge.
            const QPainterPath path = ss.path();
            return !path.contains(QPointF(41, 21)) && path.contains(QPointF(90, 21));
        },
        QStringLiteral("Spotlight is not rounded"));
    CaptureDocument lit(image);
    lit.addShape(ss);
    QImage shown = lit.renderSnapshot().render();
    // The corner pixel is dimmed by 0.5, from 255 to about 128, with one step of rounding allowed.
    // The second pixel is inside the spotlight and keeps its full red.
    expect([&] { return std::abs(redSample(shown, 42, 22) - 128) <= 1 && redSample(shown, 90, 35) == 255; },
           QStringLiteral("Rounded spotlight mask pixels incorrect"));
    expect(
        [&] {
            const QColor border = srgbPixel(shown, 90, 20);
            return border.blueF() > 0.8 && border.redF() < 0.2;
        },
        QStringLiteral("Spotlight border omitted from export"));
    // The crop cuts through the spotlight, which spans x 40 to 140. Pixel (1, 25) is then (71, 25)
    // of the whole image; a fresh corner of radius 24 on the cut edge would darken it.
    lit.crop(QRectF(70, 0, 100, 100));
    shown = lit.renderSnapshot().render();
    expect([&] { return redSample(shown, 1, 25) == 255; },
           QStringLiteral("Cropping spotlight rounded a newly clipped edge"));
    lit.resetCrop();
    expect([&] { return lit.spotlight() == ss; }, QStringLiteral("Crop reset lost spotlight styling"));
}

} // namespace

void checkShiftConstraints(const QImage& image) {
    const ShapeAnnotation rr = checkConstrainedShapes();
    checkShiftOnCanvas(image, rr);
    checkRoundedSpotlight(image);
}

} // namespace SelfTests
