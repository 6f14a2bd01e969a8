/*
 * Checks how a text annotation resizes by its corners and edges, then how the canvas picks
 * cursors, answers Escape and ends text editing. The first half works on values: resized returns a
 * new annotation, so t stays the reference to compare with. The second half drives one CanvasView
 * whose tool, selection and edited text carry over from check to check, so the order of its steps
 * matters.
 */
#include "canvas/CanvasCommands.h"
#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"
#include "document/Geometry.h"
#include "selftest/CanvasChecks.h"
#include "selftest/SelfTests.h"

namespace SelfTests {

namespace {

// A corner that moves the left edge leaves the right one fixed, and likewise for top and bottom,
// so this is the point that must stay put during the drag.
QPointF oppositeCorner(TextResizeHandle handle, const QRectF& frame) {
    return {handle.movesLeftEdge() ? frame.right() : frame.left(),
            handle.movesTopEdge() ? frame.bottom() : frame.top()};
}

} // namespace

void checkTextResizeAndCursors(const QImage& image) {
    const TextAnnotation t(QUuid::createUuid(), QPointF(30, 20), QStringLiteral("Text"), 20, ArrowColour::red, 120);
    for (const TextResizeHandle handle : {TextResizeHandle::topLeft, TextResizeHandle::topRight,
                                          TextResizeHandle::bottomLeft, TextResizeHandle::bottomRight}) {
        const QPointF p = t.handlePoint(handle);
        const QPointF a = oppositeCorner(handle, t.frame());
        // Places the dragged corner one and a half times as far from the fixed one on the same
        // diagonal, so font size 20 should become 30 and width 120 should become 180.
        const TextAnnotation r = t.resized(handle, a + 1.5 * (p - a));
        expect([&] { return std::abs(r.fontSize - 30) < 0.01 && std::abs(r.width - 180) < 0.01; },
               QStringLiteral("Corner did not scale proportionally"));
        expect([&] { return distance(oppositeCorner(handle, r.frame()), a) < 0.01; },
               QStringLiteral("Opposite text corner moved"));
    }
    // The text starts at x 30, so the edge moves 20 to the left. The width has to take that up, as
    // the right edge and the font size must not change.
    const TextAnnotation lf = t.resized(TextResizeHandle::left, QPointF(10, 30));
    expect(
        [&] { return lf.position.x() == 10 && lf.frame().right() == t.frame().right() && lf.fontSize == t.fontSize; },
        QStringLiteral("Left edge stretched glyphs or moved right edge"));
    // With the text at y 20, a bottom edge pulled to 120 should give a height of 100.
    const TextAnnotation bt = t.resized(TextResizeHandle::bottom, QPointF(60, 120));
    expect([&] { return bt.frame().height() == 100 && bt.fontSize == t.fontSize; },
           QStringLiteral("Bottom edge did not expand frame"));
    // Starts from the taller bt, whose bottom edge is to stay where it is while the top rises to
    // 5.
    const TextAnnotation tp = bt.resized(TextResizeHandle::top, QPointF(60, 5));
    expect([&] { return tp.position.y() == 5 && tp.frame().bottom() == bt.frame().bottom(); },
           QStringLiteral("Top edge moved bottom edge"));
    // Drags the bottom edge up to the text's own position, which asks for no height at all; the
    // frame must not get lower than it was.
    const TextAnnotation vt = t.resized(TextResizeHandle::bottom, t.position);
    expect([&] { return vt.frame().height() >= t.frame().height(); },
           QStringLiteral("Vertical resize hid text content"));

    CanvasView canvas;
    canvas.resize(500, 300);
    auto document = std::make_shared<CaptureDocument>(image);
    document->addText(t);
    canvas.setDocument(document);
    canvas.setTool(CanvasTool::text);
    canvas.select<TextAnnotation>(t);
    const QPointF probe = canvas.imageRect().topLeft() + QPointF(5, 5);
    expect([&] { return canvas.cursorAt(probe).shape() == Qt::IBeamCursor; },
           QStringLiteral("Text placement cursor is not I-beam"));
    canvas.setTool(CanvasTool::arrow);
    expect([&] { return canvas.cursorAt(probe).shape() == Qt::ArrowCursor; },
           QStringLiteral("Arrow tool inherited text cursor"));
    int escapes = 0;
    canvas.onEscape = [&] { ++escapes; };
    // The arrow tool is still set, so this Escape has something to leave and must not reach
    // onEscape.
    CanvasCommands::handleEscape(canvas);
    expect([&] { return canvas.tool() == CanvasTool::select && !canvas.selected<TextAnnotation>() && escapes == 0; },
           QStringLiteral("First Escape did not select and deselect"));
    // Now the select tool is set and nothing is selected, so Escape goes on to onEscape.
    CanvasCommands::handleEscape(canvas);
    expect([&] { return escapes == 1; }, QStringLiteral("Second Escape did not dismiss editor"));
    canvas.setTool(CanvasTool::text);
    canvas.setEditingText(t);
    canvas.select<TextAnnotation>(t);
    canvas.onFinishTextEditing = [&] { canvas.setEditingText(std::nullopt); };
    expect(
        [&] {
            // The call comes first in the chain, so the tool and the selection are read after it
            // has changed them.
            return canvas.finishTextEditing(QPointF(180, 90)) && canvas.tool() == CanvasTool::select &&
                   !canvas.selected<TextAnnotation>();
        },
        QStringLiteral("Click-away created another text box or kept selection"));
    // The check before left nothing selected, so the text is selected again here.
    canvas.setTool(CanvasTool::select);
    canvas.select<TextAnnotation>(t);
    expect(
        [&] {
            const QRectF frame = t.frame();
            // Halfway down the edge is the point farthest from both left corners, so the edge's
            // handle should answer, not a corner's.
            return canvas.resizeHandleAt(QPointF(frame.left(), frame.center().y())) == TextResizeHandle::left;
        },
        QStringLiteral("Select cannot resize text edges"));
}

} // namespace SelfTests
