/*
 * Exercises numbered counters, from the document's numbering and history up to drags on the
 * canvas. checkCounters runs four groups: the first three share one counter, and the sequence and
 * crop groups also share one document. The sequence group has to come before the crop group,
 * because it leaves that document with just the shared counter and 1 as the next number, and hands
 * over a snapshot and PNG to compare after further edits. The canvas group builds its own
 * documents. Many expectations perform the edit they test, so their order is part of the checks.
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

// Without an id, each call makes a distinct annotation even for equal values. Passing an id makes
// a value that addresses an existing annotation, which the renumbering and wrong-type checks rely
// on.
CounterAnnotation counter(QPointF centre, int number, double diameter, ArrowColour colour,
                          QUuid id = QUuid::createUuid()) {
    return CounterAnnotation(id, centre, number, diameter, colour);
}

QString printed(const QRectF& rect) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// The numbering sequence, its history and the validation of counters;
// gives the snapshot with the first counter and its PNG, taken at once.
std::pair<RenderSnapshot, QByteArray> checkCounterSequence(CaptureDocument& document, const CounterAnnotation& one) {
    // Carries the id of the first counter, so updateCounter treats it as an edit of that counter
    // and not as a new one.
    const auto renumbered = counter(one.centre, 99, 32, ArrowColour::blue, one.id);
    const auto last = counter(QPointF(120, 60), 999, 48, ArrowColour::red);
    // Both lambdas ask the document again on each call, so an expectation sees the state left by
    // the step just before it.
    const auto next = [&] { return document.nextCounterNumber(); };
    const auto counters = [&] { return document.counters(); };

    // The operands run from left to right: the number is read as 1, the counter is added, and only
    // then is the number read as 2.
    expect([&] { return next() == 1 && document.addCounter(one) && next() == 2; },
           QStringLiteral("Counter sequence did not start/advance"));
    expect([&] { return !document.addCounter(one); }, QStringLiteral("Duplicate counter accepted"));
    document.undo();
    expect([&] { return counters().isEmpty() && next() == 1; },
           QStringLiteral("Undo counter did not restore sequence"));
    document.redo();
    expect([&] { return counters() == QList<CounterAnnotation>{one} && next() == 2; },
           QStringLiteral("Redo counter did not restore sequence"));
    // The PNG is encoded now, while the document holds only this counter. The crop group encodes
    // the same snapshot again later, and the bytes must still match.
    const RenderSnapshot reference = document.renderSnapshot();
    const QByteArray referencePng = reference.pngData();
    const QImage rendered = reference.render();
    expect(
        [&] {
            // The circle is centred on (70, 30) with radius 16, so (60, 30) lies inside it, 10
            // left of the centre. In an image 100 high, a vertical flip would move that point to
            // (60, 70), which must still show the red base.
            const QColor inside = srgbPixel(rendered, 60, 30);
            const QColor mirrored = srgbPixel(rendered, 60, 70);
            return inside.blueF() > 0.8 && inside.redF() < 0.4 && mirrored.redF() > 0.9;
        },
        QStringLiteral("Counter export misplaced or vertically inverted"));
    // The counter now reads 99, yet the next number stays 2: it does not follow the highest number
    // in use.
    expect([&] { return document.updateCounter(renumbered) && next() == 2; },
           QStringLiteral("Editing counter changed next sequence"));
    document.deleteCounter(one.id);
    expect([&] { return next() == 2 && counters().isEmpty(); },
           QStringLiteral("Deleting counter changed next sequence"));
    // Two steps are taken back, first the deletion and then the renumbering, so the counter reads
    // 1 again.
    document.undo();
    document.undo();
    expect([&] { return counters() == QList<CounterAnnotation>{one}; },
           QStringLiteral("Counter edit/delete history failed"));
    // 999 is the highest number. Once it is placed, next() tests false, and undoing the placement
    // has to bring 999 back.
    document.setNextCounterNumber(999);
    expect([&] { return document.addCounter(last) && !next(); }, QStringLiteral("Counter limit did not end sequence"));
    document.undo();
    expect([&] { return next() == 999; }, QStringLiteral("Undo exhausted sequence failed"));
    // The next number may equal one already in use: the existing counter keeps its 1. The crop
    // group later expects this 1 to be unchanged.
    document.setNextCounterNumber(1);
    expect([&] { return next() == 1 && counters() == QList<CounterAnnotation>{one}; },
           QStringLiteral("Restart renumbered existing counters"));
    // 0 and 1000 are the nearest values outside the accepted range of 1 to 999.
    expect([&] { return !document.setNextCounterNumber(0) && !document.setNextCounterNumber(1000); },
           QStringLiteral("Invalid sequence accepted"));
    expect(
        [&] {
            return !document.addCounter(counter(QPointF(0, 0), 0, 48, ArrowColour::red)) &&
                   !document.addCounter(counter(QPointF(0, 0), 1000, 48, ArrowColour::red));
        },
        QStringLiteral("Invalid counter number accepted"));
    expect(
        [&] {
            const double nan = std::numeric_limits<double>::quiet_NaN();
            return !document.addCounter(counter(QPointF(nan, 0), 1, 48, ArrowColour::red));
        },
        QStringLiteral("Invalid counter position accepted"));
    // One more than 192, the largest diameter that resizing gives below.
    expect([&] { return !document.addCounter(counter(QPointF(0, 0), 1, 193, ArrowColour::red)); },
           QStringLiteral("Invalid diameter accepted"));
    return {reference, referencePng};
}

// Hit area, resizing, ink contrast and digits that fit the circle.
void checkCounterGeometry(const CounterAnnotation& one) {
    // With a tolerance of 0, the corner of the bounds lies about 22.6 from the centre, beyond the
    // radius of 16, so a rectangular hit test would fail here.
    expect([&] { return one.hitTest(one.centre, 0) && !one.hitTest(one.bounds().topLeft(), 0); },
           QStringLiteral("Counter hit area is not circular"));
    expect(
        [&] {
            // The top left corner is the fixed one, so a pointer 80 right of and 80 below it asks
            // for a diameter of exactly 80.
            const CounterAnnotation resized =
                one.resized(TextResizeHandle::bottomRight, one.bounds().topLeft() + QPointF(80, 80));
            return resized.diameter == 80 && resized.bounds().topLeft() == one.bounds().topLeft();
        },
        QStringLiteral("Counter corner resize moved fixed corner"));
    expect(
        [&] {
            // The same far point tests both limits. For the top left handle it lies past the fixed
            // bottom right corner, which gives the minimum of 24; for the bottom right handle it
            // is a huge enlargement, cut to 192.
            return one.resized(TextResizeHandle::topLeft, QPointF(1000, 1000)).diameter == 24 &&
                   one.resized(TextResizeHandle::bottomRight, QPointF(1000, 1000)).diameter == 192;
        },
        QStringLiteral("Counter resize limits failed"));
    expect(
        [&] {
            return counter(QPointF(0, 0), 1, 48, ArrowColour::yellow).usesDarkText() &&
                   !counter(QPointF(0, 0), 1, 48, ArrowColour::purple).usesDarkText();
        },
        QStringLiteral("Counter contrast ink failed"));
    // One, two and three digits at the smallest diameter. The width limit is 0.71 * 24 = 17.04,
    // close to the side of a square inscribed in the circle.
    for (const int number : {1, 10, 999}) {
        const QRectF bounds = counter(QPointF(0, 0), number, 24, ArrowColour::red).numberLine().frame.inkBounds();
        expect([&] { return bounds.width() <= 0.71 * 24 && bounds.height() < 0.7 * 24; },
               QStringLiteral("Counter digits overflow circle: %1 %2").arg(number).arg(printed(bounds)));
    }
}

// Crop and reset, a snapshot that stays, and the other annotation kinds
// left alone.
void checkCounterCrop(CaptureDocument& document, const CounterAnnotation& one, const RenderSnapshot& reference,
                      const QByteArray& referencePng) {
    const auto next = [&] { return document.nextCounterNumber(); };
    const auto counters = [&] { return document.counters(); };
    // The crop's corner becomes the new origin, so the centre moves from (70, 30) to (50, 20).
    document.crop(QRectF(20, 10, 140, 80));
    expect([&] { return counters() == QList<CounterAnnotation>{one.moved(-20, -10)}; },
           QStringLiteral("Crop misplaced counter"));
    document.resetCrop();
    expect([&] { return counters() == QList<CounterAnnotation>{one} && next() == 1; },
           QStringLiteral("Reset crop changed counter or sequence"));
    const QByteArray again = reference.pngData();
    expect([&] { return again == referencePng; }, QStringLiteral("Later edits mutated counter export snapshot"));
    // The arrow's id exists in the document but belongs to another kind, so both counter
    // operations must refuse it instead of matching on the id alone.
    const Arrow arrow(QPointF(30, 20), QPointF(160, 20));
    document.addArrow(arrow);
    expect(
        [&] {
            return !document.updateCounter(counter(QPointF(0, 0), 1, 48, ArrowColour::red, arrow.id)) &&
                   !document.deleteCounter(arrow.id);
        },
        QStringLiteral("Counter operation modified other annotation type"));
}

// Placing, moving, resizing and styling counters on the canvas.
void checkCanvasCounters(const QImage& image) {
    CanvasView canvas;
    auto placed = std::make_shared<CaptureDocument>(image);
    canvas.setDocument(placed);
    canvas.setTool(CanvasTool::counter);
    canvas.beginDrag(QPointF(60, 40));
    expect([&] { return placed->counters().isEmpty() && placed->nextCounterNumber() == 1 && canvas.pending().counter; },
           QStringLiteral("Counter preview committed too early"));
    CanvasCommands::handleEscape(canvas);
    expect([&] { return placed->nextCounterNumber() == 1 && !canvas.pending().counter; },
           QStringLiteral("Cancelled counter consumed number"));
    // The tool is chosen again so that the placement does not depend on which tool Escape leaves
    // active.
    canvas.setTool(CanvasTool::counter);
    canvas.beginDrag(QPointF(60, 40));
    canvas.endDrag(false, QPointF(60, 40));
    expect(
        [&] {
            return placed->counters().size() == 1 && placed->nextCounterNumber() == 2 &&
                   !canvas.selected<CounterAnnotation>();
        },
        QStringLiteral("Counter placement did not leave next-number mode"));
    canvas.setTool(CanvasTool::select);
    canvas.beginDrag(QPointF(60, 40));
    canvas.endDrag(false, QPointF(70, 45));
    expect(
        [&] { return placed->counters()[0].centre == QPointF(70, 45) && placed->undoActionName() == "Move Counter"; },
        QStringLiteral("Counter Select move failed"));
    // The move left the centre at (70, 45). With a diameter of 48 the bottom right corner is at
    // (94, 69), and pulling it by 20 in both directions gives 68.
    canvas.beginDrag(QPointF(94, 69));
    canvas.endDrag(false, QPointF(114, 89));
    expect([&] { return placed->counters()[0].diameter == 68 && placed->undoActionName() == "Resize Counter"; },
           QStringLiteral("Canvas counter resize failed"));
    // Acts on the selection, so it needs the counter to be still selected after the drags above.
    CanvasCommands::styleSelectedCounter(canvas, ArrowColour::green, 64);
    expect([&] { return placed->counters()[0].colour == ArrowColour::green && placed->counters()[0].diameter == 64; },
           QStringLiteral("Counter style controls failed"));
    CanvasCommands::deleteSelection(canvas);
    placed->undo();
    expect([&] { return placed->counters().size() == 1 && placed->nextCounterNumber() == 2; },
           QStringLiteral("Counter delete/undo failed"));
    // The document is replaced between press and release. The release must not add the counter
    // begun on the old image to the new one, nor use up its first number.
    canvas.setTool(CanvasTool::counter);
    canvas.beginDrag(QPointF(150, 50));
    canvas.setDocument(std::make_shared<CaptureDocument>(image));
    canvas.endDrag(false, QPointF(150, 50));
    expect(
        [&] {
            return canvas.document() && canvas.document()->counters().isEmpty() &&
                   canvas.document()->nextCounterNumber() == 1;
        },
        QStringLiteral("Stale counter committed into replacement image"));
}

} // namespace

void checkCounters(const QImage& image) {
    CaptureDocument document(image);
    const auto one = counter(QPointF(70, 30), 1, 32, ArrowColour::blue);
    const auto [reference, referencePng] = checkCounterSequence(document, one);
    checkCounterGeometry(one);
    checkCounterCrop(document, one, reference, referencePng);
    checkCanvasCounters(image);
}

} // namespace SelfTests
