/*
 * Checks highlights and freehand strokes from the document's side and then from the canvas. One
 * document passes through the rendering checks and on to the history checks, which rely on the
 * arrow, highlight and stroke left in it; a snapshot and its PNG taken early travel along and are
 * compared again after the edits. The canvas checks start on a document of their own and drive
 * drags, undo and selection in one long sequence, where later steps build on what earlier ones
 * left.
 */
#include "canvas/CanvasCommands.h"
#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"
#include "selftest/CanvasChecks.h"
#include "selftest/CheckValues.h"
#include "selftest/SelfTests.h"

#include <limits>

namespace SelfTests {

namespace {

using Kind = MarkupAnnotation::Kind;

// The id is fresh by default; a caller passes one to aim an edit at an annotation already in the
// document.
MarkupAnnotation markup(MarkupAnnotation::Kind kind, QList<QPointF> points, ArrowColour colour, double width,
                        QUuid id = QUuid::createUuid()) {
    return MarkupAnnotation(kind, std::move(points), colour, width, id);
}

// The annotations the checks share: an arrow under a highlight, a stroke,
// a one-point dot and a curve.
struct Markups {
    // Ids are made once per instance, so a repeated add or a later lookup meets the same
    // annotation. The curve is only hit tested and joins no document; the dot is added during the
    // history checks.
    Arrow a{QPointF(40, 40), QPointF(160, 40), ArrowColour::black, 8};
    MarkupAnnotation h = markup(Kind::highlight, {{30, 20}, {170, 60}}, ArrowColour::yellow, 5);
    MarkupAnnotation f = markup(Kind::freehand, {{40, 80}, {150, 80}}, ArrowColour::blue, 8);
    MarkupAnnotation dot = markup(Kind::freehand, {{80, 80}}, ArrowColour::red, 12);
    MarkupAnnotation curve = markup(Kind::freehand, {{40, 50}, {60, 10}, {100, 50}}, ArrowColour::blue, 5);
};

// Highlight and stroke export, hit testing and validation; gives the
// document's snapshot with the highlight and its PNG, taken at once.
std::pair<RenderSnapshot, QByteArray> checkMarkupRendering(CaptureDocument& document, const Markups& m) {
    document.addArrow(m.a);
    expect([&] { return document.addMarkup(m.h) && document.undoActionName() == "Add Highlight"; },
           QStringLiteral("Highlight not committed"));
    // Taken before the stroke goes in, so it holds just the arrow and the highlight. The bytes are
    // the reference that checkMarkupHistory compares with after its edits.
    const RenderSnapshot s0 = document.renderSnapshot();
    const QByteArray p0 = s0.pngData();
    const QImage first = s0.render();
    expect(
        [&] {
            // (80, 25) lies in the highlight, 15 above the arrow's centre line. Blue between 0.4
            // and 0.85 means a tint, neither untouched white nor a solid colour without blue.
            const QColor c = srgbPixel(first, 80, 25);
            return c.redF() > 0.9 && c.greenF() > 0.7 && c.blueF() > 0.4 && c.blueF() < 0.85;
        },
        QStringLiteral("Highlight transparency/colour is wrong"));
    expect(
        [&] {
            // The same column, but on the black arrow inside the highlight: black has to stay
            // black under the tint.
            const QColor c = srgbPixel(first, 80, 40);
            return c.redF() < 0.05 && c.greenF() < 0.05 && c.blueF() < 0.05;
        },
        QStringLiteral("Highlight obscured underlying black text/lines"));
    expect([&] { return document.addMarkup(m.f); }, QStringLiteral("Freehand stroke not committed"));
    const QImage second = document.renderSnapshot().render();
    expect(
        [&] {
            // y 80 is below the highlight's lower edge at 60, so the blue here comes from the
            // stroke alone.
            const QColor c = srgbPixel(second, 90, 80);
            return c.blueF() > 0.8 && c.redF() < 0.3;
        },
        QStringLiteral("Freehand exported at wrong coordinates"));
    // The dot is 12 wide around (80, 80), so it reaches x 86, and (85, 80) is a hit without any
    // tolerance.
    expect([&] { return m.dot.isValid() && m.dot.bounds().width() == 12 && m.dot.hitTest(QPointF(85, 80), 0); },
           QStringLiteral("Single-point freehand dot invalid"));
    // (62.5, 20) is the middle of a quadratic curve from (50, 30) to (80, 30), the midpoints of
    // the two legs, with (60, 10) as its control point. It lies over 5 from the straight legs,
    // beyond half the width plus the tolerance, 2.5 + 1, so testing the raw polyline would miss
    // it.
    expect([&] { return m.curve.hitTest(QPointF(62.5, 20), 1) && !m.curve.hitTest(QPointF(90, 10), 1); },
           QStringLiteral("Smoothed stroke hit test differs from curve geometry"));
    expect([&] { return !document.addMarkup(m.h); }, QStringLiteral("Duplicate markup accepted"));
    expect(
        [&] {
            return !document.addMarkup(markup(Kind::highlight, {{0, 0}, {0, 0}}, ArrowColour::yellow, 5));
        },
        QStringLiteral("Zero-area highlight accepted"));
    expect(
        [&] {
            const double nan = std::numeric_limits<double>::quiet_NaN();
            return !document.addMarkup(markup(Kind::freehand, {{nan, 0}}, ArrowColour::red, 5));
        },
        QStringLiteral("Invalid stroke coordinates accepted"));
    expect(
        [&] {
            // Borrows the stroke's id for a highlight, so the id is found but the kind differs,
            // and the update must be refused.
            return !document.updateMarkup(markup(Kind::highlight, m.h.points, ArrowColour::red, 5, m.f.id),
                                          QStringLiteral("Bad edit"));
        },
        QStringLiteral("Markup edit changed annotation kind"));
    return {s0, p0};
}

// Resize, its history, crop, stacking and a frozen export that stays.
void checkMarkupHistory(CaptureDocument& document, const Markups& m, const RenderSnapshot& s0, const QByteArray& p0) {
    // The highlight spans (30, 20) to (170, 60). Moving its top left to (10, 5) must leave (170,
    // 60) in place, which makes it 160 wide and 55 high.
    const MarkupAnnotation h2 = m.h.resized(TextResizeHandle::topLeft, QPointF(10, 5));
    expect([&] { return h2.bounds() == QRectF(10, 5, 160, 55); },
           QStringLiteral("Highlight resize moved opposite corner"));
    document.updateMarkup(h2, QStringLiteral("Resize Highlight"));
    document.undo();
    expect([&] { return document.markups()[0] == m.h && document.canRedo(); },
           QStringLiteral("Highlight resize undo failed"));
    document.redo();
    expect([&] { return document.markups()[0] == h2; }, QStringLiteral("Highlight resize redo failed"));
    document.crop(QRectF(20, 10, 160, 80));
    expect(
        [&] {
            // The crop's corner (20, 10) becomes the new origin, so points shift by (-20, -10).
            // The highlight now starts at (-10, -5): it is moved but not clipped, which is what
            // lets resetCrop bring it back whole.
            return document.markups() == QList<MarkupAnnotation>{h2.moved(-20, -10), m.f.moved(-20, -10)};
        },
        QStringLiteral("Crop misplaced markup"));
    // Added while cropped, so its (80, 80) counts from the crop's corner; resetting the crop must
    // turn it into (100, 90).
    document.addMarkup(m.dot);
    document.resetCrop();
    expect([&] { return document.markups().last() == m.dot.moved(20, 10) && document.markups()[0] == h2; },
           QStringLiteral("Reset crop misplaced later markup"));
    document.deleteMarkup(m.f.id);
    document.undo();
    expect(
        [&] {
            // The stroke has to return between the highlight and the dot, not on top of the stack.
            return annotationIDs(document) == QList<QUuid>{m.a.id, m.h.id, m.f.id, m.dot.id};
        },
        QStringLiteral("Deleting markup changed stacking order on undo"));
    // The snapshot is encoded again after the resize, crop, addition and deletion; equal bytes
    // show that it shares no state those edits can change.
    const QByteArray again = s0.pngData();
    expect([&] { return again == p0; }, QStringLiteral("Later edits mutated frozen highlight export"));
}

// Drawing, moving, resizing and styling highlights and strokes on the canvas.
void checkCanvasMarkup(const QImage& image, const MarkupAnnotation& h) {
    CanvasView canvas;
    // Shared with the canvas, so the checks read the same document that the drags change. The
    // parameter h serves only as a fallback where a list might be too short.
    auto edited = std::make_shared<CaptureDocument>(image);
    canvas.setDocument(edited);
    canvas.setTool(CanvasTool::highlight);
    canvas.beginDrag(QPointF(30, 20));
    canvas.updateDrag(false, QPointF(130, 60));
    expect([&] { return edited->markups().isEmpty() && canvas.pending().markup; },
           QStringLiteral("Highlight drag prematurely committed"));
    CanvasCommands::handleEscape(canvas);
    expect(
        [&] { return edited->markups().isEmpty() && !canvas.pending().markup && canvas.tool() == CanvasTool::select; },
        QStringLiteral("Escape retained cancelled markup"));
    // Escape has switched the tool back to select, so the highlight tool is chosen again.
    canvas.setTool(CanvasTool::highlight);
    canvas.beginDrag(QPointF(30, 20));
    canvas.endDrag(false, QPointF(130, 60));
    const MarkupAnnotation m0 = edited->markups().value(0, h);
    canvas.setTool(CanvasTool::select);
    canvas.beginDrag(QPointF(80, 40));
    canvas.endDrag(false, QPointF(85, 45));
    expect([&] { return edited->markups()[0] == m0.moved(5, 5) && edited->undoActionName() == "Move Highlight"; },
           QStringLiteral("Select could not move highlight"));
    // Puts the highlight's corner back at (130, 60), where the next drag takes hold; after the
    // move it stood at (135, 65). The undo goes straight to the document, so the canvas is told
    // separately.
    edited->undo();
    canvas.dropStaleSelection();
    canvas.beginDrag(QPointF(130, 60));
    canvas.endDrag(false, QPointF(150, 70));
    expect(
        [&] {
            const QRectF bounds = edited->markups()[0].bounds();
            return bounds.right() == 150 && bounds.bottom() == 70 && edited->undoActionName() == "Resize Highlight";
        },
        QStringLiteral("Select could not resize highlight"));
    CanvasCommands::styleSelectedMarkup(canvas, ArrowColour::green, std::nullopt);
    expect([&] { return edited->markups()[0].colour == ArrowColour::green; },
           QStringLiteral("Highlight colour edit failed"));
    CanvasCommands::deleteSelection(canvas);
    edited->undo();
    expect([&] { return edited->markups().size() == 1; }, QStringLiteral("Markup delete/undo failed"));
    canvas.setTool(CanvasTool::freehand);
    canvas.beginDrag(QPointF(30, 80));
    // 24 updates between the start and the end of the drag. The check below asks for at least 21
    // points, so a few may be merged, but the path must not collapse to its ends.
    for (int x = 35; x <= 150; x += 5)
        canvas.updateDrag(false, QPointF(x, 80));
    canvas.endDrag(false, QPointF(155, 80));
    expect(
        [&] {
            return edited->markups().size() == 2 && edited->markups()[1].points.size() >= 21 &&
                   edited->undoActionName() == "Add Freehand";
        },
        QStringLiteral("Freehand drag did not create one stroke"));
    // One undo must remove the whole stroke; a step per update would leave part of it behind.
    edited->undo();
    expect([&] { return edited->markups().size() == 1; },
           QStringLiteral("Freehand drag created more than one undo step"));
    edited->redo();
    canvas.setTool(CanvasTool::select);
    canvas.select<MarkupAnnotation>(edited->markups().value(1, h));
    CanvasCommands::styleSelectedMarkup(canvas, ArrowColour::blue, 12);
    expect(
        [&] {
            const MarkupAnnotation stroke = edited->markups().value(1, h);
            return stroke.width == 12 && stroke.colour == ArrowColour::blue;
        },
        QStringLiteral("Freehand style edit failed"));
    canvas.setTool(CanvasTool::freehand);
    canvas.beginDrag(QPointF(40, 90));
    // The document is replaced in mid-drag. The later endDrag must find nothing pending, or a
    // stroke begun on the old document would land in the new one.
    canvas.setDocument(std::make_shared<CaptureDocument>(image));
    canvas.endDrag(false, QPointF(90, 90));
    expect([&] { return canvas.document() && canvas.document()->markups().isEmpty() && !canvas.pending().markup; },
           QStringLiteral("Old stroke committed after document replacement"));
}

} // namespace

void checkMarkup(const QImage& image) {
    // This order matters: the history checks need the document as the rendering checks leave it,
    // with arrow, highlight and stroke in that stacking order.
    CaptureDocument document(image);
    const Markups markups;
    const auto [s0, p0] = checkMarkupRendering(document, markups);
    checkMarkupHistory(document, markups, s0, p0);
    checkCanvasMarkup(image, markups.h);
}

} // namespace SelfTests
