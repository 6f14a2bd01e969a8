/*
 * Checks shapes and the spotlight first on the document model and then through simulated drags on
 * a canvas. Results are judged by sampling rendered pixels, by hit tests and by comparing the
 * document's shape list with known values. The steps build on each other: a check often relies on
 * the shapes, ids and undo history that earlier ones left behind, so moving or removing one can
 * break those after it. The spotlight and canvas parts start from documents of their own.
 */
#include "canvas/CanvasCommands.h"
#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"
#include "selftest/CanvasChecks.h"
#include "selftest/CheckValues.h"
#include "selftest/SelfTests.h"

#include <QColorSpace>
#include <QPainter>

#include <cmath>
#include <limits>

namespace SelfTests {

namespace {

using Kind = ShapeAnnotation::Kind;

// Each call without an id gets a fresh one, so shapes are distinct unless a caller passes an
// existing id on purpose.
ShapeAnnotation shape(Kind kind, QPointF start, QPointF end, ArrowColour colour, double width = 5, bool filled = false,
                      double opacity = 1, QUuid id = QUuid::createUuid()) {
    return ShapeAnnotation(id, kind, start, end, colour, width, filled, opacity, 12, false);
}

QImage rendered(const CaptureDocument& document) { return document.renderSnapshot().render(); }

// Channel 0 is red and 3 is alpha; any other number gives blue. Colours have the alpha scaling
// undone, so half-transparent white still reads about 255, while alpha is taken from the pixel as
// stored.
int sample(const QImage& image, int x, int y, int channel) {
    const QRgb pixel = image.pixel(x, y);
    const QRgb plain = qUnpremultiply(pixel);
    switch (channel) {
    case 0:
        return qRed(plain);
    case 3:
        return qAlpha(pixel);
    default:
        return qBlue(plain);
    }
}

int countSpotlights(const QList<Annotation>& annotations) {
    int found = 0;
    for (const Annotation& annotation : annotations) {
        // Gives null for annotations of other types, which are skipped.
        const auto* shape = std::get_if<ShapeAnnotation>(&annotation.payload);
        if (shape && shape->kind == Kind::spotlight) ++found;
    }
    return found;
}

// The shapes the checks share: an outlined and a styled rectangle, a filled
// oval, a line, a zero-width and a zero-area shape, and two spotlights.
struct Shapes {
    ShapeAnnotation r = shape(Kind::rectangle, {40, 20}, {100, 60}, ArrowColour::red, 4);
    // A copy of r and therefore with the same id, which lets it replace r through updateShape. It
    // must stay declared after r, because members are initialised in declaration order.
    ShapeAnnotation rs = styled(r);
    ShapeAnnotation o = shape(Kind::oval, {110, 20}, {190, 80}, ArrowColour::blue, 5, true);
    ShapeAnnotation l = shape(Kind::line, {30, 85}, {170, 85}, ArrowColour::black, 8);
    // v and z have the same end points and differ in kind: a line needs just length, a rectangle
    // needs area.
    ShapeAnnotation v = shape(Kind::line, {10, 20}, {10, 60}, ArrowColour::red);
    ShapeAnnotation z = shape(Kind::rectangle, {10, 20}, {10, 60}, ArrowColour::red);
    // sp and sp2 have different ids, so sp2 stands for an independent second spotlight and not for
    // an edit of sp.
    ShapeAnnotation sp = shape(Kind::spotlight, {40, 20}, {100, 60}, ArrowColour::red, 5, false, 0.65);
    ShapeAnnotation sp2 = shape(Kind::spotlight, {0, 0}, {60, 40}, ArrowColour::red, 5, false, 0.5);

    static ShapeAnnotation styled(ShapeAnnotation shape) {
        shape.filled = true;
        shape.opacity = 0.5;
        return shape;
    }
};

// Adding, styling, hit testing and validating shapes in a document.
void checkShapeEditing(CaptureDocument& document, const Shapes& s) {
    // The second add carries an id the document already holds and must be refused.
    expect([&] { return document.addShape(s.r) && !document.addShape(s.r); },
           QStringLiteral("Shape add or duplicate guard failed"));
    QImage shown = rendered(document);
    expect(
        [&] {
            // (40, 40) lies on the left border, (70, 40) in the middle. High green at the middle
            // means that the white background still shows there.
            const QColor edge = srgbPixel(shown, 40, 40);
            return edge.redF() > 0.8 && edge.greenF() < 0.4 && srgbPixel(shown, 70, 40).greenF() > 0.9;
        },
        QStringLiteral("Rectangle outline export filled its interior or missed border"));
    // With a tolerance of 1 the border is hit, but the middle, 20 pixels from the nearest edge, is
    // not.
    expect([&] { return s.r.hitTest(QPointF(40, 40), 1) && !s.r.hitTest(QPointF(70, 40), 1); },
           QStringLiteral("Outline hit testing captured empty interior"));
    document.updateShape(s.rs, QStringLiteral("Style Rectangle"));
    shown = rendered(document);
    expect(
        [&] {
            // At opacity 0.5 over white, green is half the colour's own plus 0.5. The border test
            // above put the colour's green below 0.4, so the mix stays below 0.7; an opaque fill
            // would stay below 0.4 and a missing one would give 1.
            const QColor inside = srgbPixel(shown, 70, 40);
            return inside.redF() > 0.9 && inside.greenF() > 0.55 && inside.greenF() < 0.7;
        },
        QStringLiteral("Shape opacity not applied"));
    expect([&] { return s.rs.hitTest(QPointF(70, 40), 0); },
           QStringLiteral("Filled shape interior cannot be selected"));
    // (110, 20) is the corner of the oval's bounding box and lies outside the curve; (150, 50) is
    // its centre.
    expect(
        [&] { return document.addShape(s.o) && !s.o.hitTest(QPointF(110, 20), 0) && s.o.hitTest(QPointF(150, 50), 0); },
        QStringLiteral("Oval hit geometry is rectangular"));
    shown = rendered(document);
    expect(
        [&] {
            // (112, 22) is inside the bounding box but outside the ellipse: (38/40)² + (28/30)² is
            // about 1.77, above 1. It must still be white, hence the high red.
            const QColor centre = srgbPixel(shown, 150, 50);
            return centre.blueF() > 0.8 && centre.redF() < 0.2 && srgbPixel(shown, 112, 22).redF() > 0.9;
        },
        QStringLiteral("Oval export is not elliptical"));
    expect([&] { return s.l.isValid() && document.addShape(s.l); }, QStringLiteral("Horizontal line rejected"));
    // The line runs along y = 85 with width 8, so it reaches 4 pixels to each side. A point 2
    // pixels away is hit even with zero tolerance.
    expect([&] { return s.l.hitTest(QPointF(100, 87), 0) && !s.l.hitTest(QPointF(100, 40), 0); },
           QStringLiteral("Line hit geometry incorrect"));
    shown = rendered(document);
    expect([&] { return srgbPixel(shown, 100, 85).redF() < 0.1; },
           QStringLiteral("Line export missed image coordinates"));
    expect([&] { return s.v.isValid() && !s.z.isValid(); }, QStringLiteral("Shape zero-area validation failed"));
    expect(
        [&] {
            auto invisible = s.r;
            invisible.opacity = 0;
            return !document.addShape(invisible);
        },
        QStringLiteral("Invisible shape accepted"));
    expect(
        [&] {
            auto infinite = s.r;
            // Infinity has to be refused on update as well as on adding, since an edit could
            // otherwise bring it into a valid shape.
            infinite.end.setX(std::numeric_limits<double>::infinity());
            return !document.updateShape(infinite, QStringLiteral("Invalid"));
        },
        QStringLiteral("Non-finite shape accepted"));
    expect(
        [&] {
            // Takes over the id of the rectangle but is an oval. Its geometry and style are valid,
            // so the kind is what must cause the refusal.
            const auto w = shape(Kind::oval, s.r.start, s.r.end, ArrowColour::red, 5, false, 1, s.r.id);
            return !document.updateShape(w, QStringLiteral("Wrong kind"));
        },
        QStringLiteral("Shape editing changed annotation kind"));
    expect(
        [&] {
            // Dragging the top-left handle to (20, 10) moves that corner alone; right stays 100
            // and bottom stays 60.
            const QRectF bounds = s.r.resized(TextResizeHandle::topLeft, false, QPointF(20, 10)).bounds();
            return bounds.right() == 100 && bounds.bottom() == 60 && bounds.left() == 20;
        },
        QStringLiteral("Shape resize lost its opposite corner"));
    // The left edge is pulled to x = 200, far past the right edge at 100. The width must stop at 2
    // instead of growing again on the other side.
    expect([&] { return s.r.resized(TextResizeHandle::left, false, QPointF(200, 0)).bounds().width() == 2; },
           QStringLiteral("Shape resize flipped across opposite edge"));
}

// Crop, reset, delete and its history, and a frozen export that stays.
void checkShapeCropAndHistory(CaptureDocument& document, const Shapes& s) {
    const RenderSnapshot frozen = document.renderSnapshot();
    // Encoded before any of the edits below, as the reference for the frozen snapshot.
    const QByteArray frozenPng = document.renderSnapshot().pngData();
    document.crop(QRectF(20, 10, 160, 80));
    // Cropping moves the origin to (20, 10), so coordinates shrink by that much: the rectangle's
    // start goes from (40, 20) to (20, 10).
    expect([&] { return document.shapes()[0] == s.rs.moved(-20, -10); }, QStringLiteral("Crop misplaced shape"));
    document.resetCrop();
    expect(
        [&] {
            return document.shapes() == QList<ShapeAnnotation>{s.rs, s.o, s.l};
        },
        QStringLiteral("Reset crop lost shape positions"));
    // The oval is the middle one of three shapes, so an undo that merely appended it would show up
    // as a changed order.
    document.deleteShape(s.o.id);
    document.undo();
    expect(
        [&] {
            return document.shapes() == QList<ShapeAnnotation>{s.rs, s.o, s.l};
        },
        QStringLiteral("Shape delete undo reordered annotations"));
    document.redo();
    expect(
        [&] {
            return document.shapes() == QList<ShapeAnnotation>{s.rs, s.l};
        },
        QStringLiteral("Shape delete redo failed"));
    // Encoded only now, after crop, delete, undo and redo, so a snapshot that shared live state
    // with the document would differ.
    const QByteArray frozenAgain = frozen.pngData();
    expect([&] { return frozenAgain == frozenPng; }, QStringLiteral("Shape edits changed frozen export"));
}

// The one spotlight: its dimming, replacement, crop and source alpha.
void checkSpotlight(const QImage& image, const Shapes& s) {
    CaptureDocument lit(image);
    expect([&] { return lit.addShape(s.sp); }, QStringLiteral("Spotlight rejected"));
    QImage shown = rendered(lit);
    expect(
        [&] {
            // Outside the hole, white is dimmed by 0.65: 255 × 0.35 = 89.25, with 1 allowed for
            // rounding. Inside the hole it stays 255, and the dimmed part stays opaque.
            return std::abs(sample(shown, 150, 40, 0) - 89) <= 1 && sample(shown, 70, 40, 0) == 255 &&
                   sample(shown, 150, 40, 3) == 255;
        },
        QStringLiteral("Spotlight hole or dimming incorrect"));
    expect([&] { return !lit.addShape(s.sp2); }, QStringLiteral("Second independent spotlight accepted"));
    expect(
        [&] {
            // Keeps the id of the present spotlight, so here addShape replaces it, whereas a
            // repeated rectangle was refused. The list must still hold one shape, and the undo
            // entry has its own name.
            auto moved = s.sp;
            moved.start.setX(60);
            return lit.addShape(moved) && lit.shapes().size() == 1 && lit.undoActionName() == "Replace Spotlight";
        },
        QStringLiteral("Spotlight replacement stacked masks"));
    lit.undo();
    expect([&] { return lit.spotlight() == s.sp; }, QStringLiteral("Replacing spotlight did not undo in one step"));
    // The oval's centre lies in the dimmed area. Dimming would cut its blue to at most 0.35, so a
    // value above 0.8 shows that the mask is under the annotations.
    lit.addShape(s.o);
    shown = rendered(lit);
    expect([&] { return srgbPixel(shown, 150, 50).blueF() > 0.8; },
           QStringLiteral("Spotlight dimmed foreground annotations"));
    // The hole ends at x = 100 and the crop begins at 110, so the hole is wholly outside what
    // remains.
    lit.crop(QRectF(110, 0, 90, 100));
    shown = rendered(lit);
    // (80, 95) in the crop is (190, 95) in the full image, a white spot below the oval.
    expect([&] { return std::abs(sample(shown, 80, 95, 0) - 89) <= 1; },
           QStringLiteral("Off-image spotlight crop did not dim full remaining image"));
    lit.resetCrop();
    expect([&] { return lit.spotlight() == s.sp; }, QStringLiteral("Reset crop lost spotlight"));
    QImage translucent(200, 100, QImage::Format_ARGB32_Premultiplied);
    translucent.setColorSpace(QColorSpace(QColorSpace::SRgb));
    translucent.fill(Qt::transparent);
    {
        // The inner block ends the painter before the document takes the image.
        QPainter painter(&translucent);
        painter.fillRect(QRectF(10, 10, 180, 80), QColor::fromRgbF(1, 1, 1, 0.5));
    }
    CaptureDocument clear(translucent);
    clear.addShape(s.sp);
    shown = rendered(clear);
    expect(
        [&] {
            // (2, 2) is in the empty margin and must gain no alpha. (150, 40) is dimmed
            // half-transparent white: its colour may darken, but its alpha must stay near 0.5.
            return srgbPixel(shown, 2, 2).alphaF() == 0 && std::abs(srgbPixel(shown, 150, 40).alphaF() - 0.5) < 0.01;
        },
        QStringLiteral("Spotlight damaged transparent margins or source alpha"));
}

// Drawing, moving, resizing and styling shapes on the canvas.
void checkCanvasShapes(const QImage& image) {
    CanvasView canvas;
    auto drawn = std::make_shared<CaptureDocument>(image);
    canvas.setDocument(drawn);
    canvas.setTool(CanvasTool::rectangle);
    canvas.beginDrag(QPointF(40, 20));
    canvas.updateDrag(false, QPointF(100, 60));
    // The draft is among the displayed annotations but not yet in the document; ending the drag is
    // what commits it.
    expect([&] { return drawn->shapes().isEmpty() && canvas.displayedAnnotations().size() == 1; },
           QStringLiteral("Shape preview committed early"));
    CanvasCommands::handleEscape(canvas);
    expect([&] { return drawn->shapes().isEmpty() && !canvas.pending().shape; },
           QStringLiteral("Escape retained shape draft"));
    canvas.setTool(CanvasTool::rectangle);
    canvas.beginDrag(QPointF(40, 20));
    canvas.endDrag(false, QPointF(100, 60));
    // A newly placed shape is also selected, which the later edits count on.
    expect([&] { return drawn->shapes().size() == 1 && canvas.selected<ShapeAnnotation>(); },
           QStringLiteral("Shape placement failed"));
    canvas.setTool(CanvasTool::select);
    canvas.beginDrag(QPointF(70, 40));
    canvas.endDrag(false, QPointF(80, 45));
    // The drag covers (10, 5), so the start goes from (40, 20) to (50, 25) and the end from (100,
    // 60) to (110, 65).
    expect([&] { return drawn->shapes()[0].start == QPointF(50, 25) && drawn->undoActionName() == "Move Rectangle"; },
           QStringLiteral("Select shape move failed"));
    // Grabs the bottom-right corner where the move left it. The drag must therefore resize and not
    // move, and its undo name shows which one happened.
    canvas.beginDrag(QPointF(110, 65));
    canvas.endDrag(false, QPointF(130, 75));
    expect([&] { return drawn->shapes()[0].bounds().right() == 130 && drawn->undoActionName() == "Resize Rectangle"; },
           QStringLiteral("Select shape resize failed"));
    CanvasCommands::styleSelectedShape(canvas, {ArrowColour::green, 12, true, 0.5, std::nullopt, std::nullopt});
    expect(
        [&] {
            const ShapeAnnotation styled = drawn->shapes()[0];
            return styled.filled && styled.width == 12 && styled.opacity == 0.5;
        },
        QStringLiteral("Shape styling failed"));
    // Acts on the shape still selected from the styling step; the undo brings it back for the
    // selection check further down.
    CanvasCommands::deleteSelection(canvas);
    drawn->undo();
    expect([&] { return drawn->shapes().size() == 1; }, QStringLiteral("Canvas shape delete history failed"));
    canvas.setTool(CanvasTool::line);
    canvas.beginDrag(QPointF(30, 85));
    canvas.endDrag(false, QPointF(170, 85));
    canvas.setTool(CanvasTool::select);
    // Starts exactly on the line's end point, so just that end should follow to (190, 90).
    canvas.beginDrag(QPointF(170, 85));
    canvas.endDrag(false, QPointF(190, 90));
    expect([&] { return drawn->shapes().last().end == QPointF(190, 90); },
           QStringLiteral("Line endpoint resizing failed"));
    canvas.setTool(CanvasTool::spotlight);
    canvas.beginDrag(QPointF(40, 20));
    canvas.endDrag(false, QPointF(100, 60));
    const auto existing = drawn->spotlight();
    // A spotlight exists already, so this draft must stand in for it in the preview; showing both
    // would dim the picture twice.
    canvas.beginDrag(QPointF(120, 10));
    canvas.updateDrag(false, QPointF(180, 80));
    expect([&] { return countSpotlights(canvas.displayedAnnotations()) == 1; },
           QStringLiteral("Spotlight preview doubled mask"));
    CanvasCommands::handleEscape(canvas);
    // The test for existing comes first because two empty values would also compare equal and hide
    // a spotlight that was never placed.
    expect([&] { return existing && drawn->spotlight() == existing; },
           QStringLiteral("Cancelled replacement lost existing spotlight"));
    canvas.setTool(CanvasTool::select);
    // Pressing and releasing at one point is a plain click. Both the filled rectangle, now (50,
    // 25) to (130, 75), and the later-added spotlight cover (70, 40), and the rectangle must win.
    canvas.beginDrag(QPointF(70, 40));
    canvas.endDrag(false, QPointF(70, 40));
    expect(
        [&] {
            return canvas.selected<ShapeAnnotation>() && canvas.selected<ShapeAnnotation>()->kind == Kind::rectangle;
        },
        QStringLiteral("Spotlight stole foreground shape selection"));
    canvas.setTool(CanvasTool::oval);
    canvas.beginDrag(QPointF(0, 0));
    // The document is swapped in the middle of the drag. Ending the drag must neither add the oval
    // to the new document nor leave a draft behind.
    canvas.setDocument(std::make_shared<CaptureDocument>(image));
    canvas.endDrag(false, QPointF(100, 80));
    expect([&] { return canvas.document() && canvas.document()->shapes().isEmpty() && !canvas.pending().shape; },
           QStringLiteral("Stale shape drag committed into replacement image"));
}

} // namespace

void checkShapesAndSpotlight(const QImage& image) {
    CaptureDocument document(image);
    const Shapes shapes;
    // Leaves the styled rectangle, the oval and the line in the document, in that order; the crop
    // and history checks expect exactly these.
    checkShapeEditing(document, shapes);
    checkShapeCropAndHistory(document, shapes);
    checkSpotlight(image, shapes);
    checkCanvasShapes(image);
}

} // namespace SelfTests
