/*
 * Exercises arrow editing at two levels: directly on a CaptureDocument, then through a CanvasView
 * that turns drags and commands into document edits. Each group builds a document and keeps
 * mutating it, so a check depends on the undo and redo state left by the ones before it, and an
 * edit inserted or moved shifts what later undos reach. Arrow coordinates are pixels of the
 * current crop, with y growing downwards, which is why arrows shift when a crop is applied or
 * reset.
 */
#include "canvas/CanvasCommands.h"
#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"
#include "selftest/CanvasChecks.h"
#include "selftest/CheckValues.h"
#include "selftest/SelfTests.h"

#include <cmath>
#include <limits>

namespace SelfTests {

namespace {

// Moving, cropping, resetting and deleting arrows, with their history, and
// an earlier snapshot that stays.
void checkArrowHistory(const QImage& image) {
    CaptureDocument document(image);
    const Arrow a(QPointF(40, 30), QPointF(160, 30), ArrowColour::blue, 8);
    document.addArrow(a);
    // The document holds just arrow a here, so this PNG is the reference for the snapshot built
    // from the same image and {a} further down.
    const QByteArray p0 = document.renderSnapshot().pngData();
    // The move keeps the id and shifts both ends, giving (45, 40) to (165, 40); updateArrow relies
    // on that id to know which arrow to replace.
    const Arrow m = a.moved(5, 10);

    document.updateArrow(m, QStringLiteral("Move Arrow"));
    expect([&] { return document.arrows()[0].id == a.id && document.undoActionName() == "Move Arrow"; },
           QStringLiteral("Arrow identity/history label lost"));
    document.undo();
    expect([&] { return document.arrows() == QList<Arrow>{a} && document.canRedo(); },
           QStringLiteral("Undo move failed"));
    document.redo();
    expect([&] { return document.arrows() == QList<Arrow>{m}; }, QStringLiteral("Redo move failed"));
    expect([&] { return document.crop(QRectF(20, 10, 160, 80)); }, QStringLiteral("Editing crop failed"));
    // The second rectangle is relative to the first crop, so the offsets add up to (20 + 10, 10 +
    // 10) = (30, 20), and m must now start at (45 - 30, 40 - 20) = (15, 20).
    expect([&] { return document.crop(QRectF(10, 10, 140, 60)); }, QStringLiteral("Nested editing crop failed"));
    expect([&] { return document.arrows()[0] == m.moved(-30, -20); },
           QStringLiteral("Crop discarded style/identity or shifted arrow incorrectly"));
    const Arrow b(QPointF(5, 40), QPointF(80, 40), ArrowColour::green, 12);
    document.addArrow(b);
    // Rendered while still cropped to 140 × 60, so it can be compared with the state that undoing
    // the reset brings back.
    const QByteArray p2 = document.renderSnapshot().pngData();
    // Equal constBits pointers mean both images share one pixel buffer, which is stricter than
    // equal pixels: the reset must hand back the original itself.
    expect([&] { return document.resetCrop() && document.image().constBits() == document.originalImage().constBits(); },
           QStringLiteral("Reset crop failed to restore original"));
    // b was drawn in crop coordinates from (5, 40), so adding the (30, 20) offset back puts its
    // start at (35, 60) in the original.
    expect(
        [&] {
            return document.arrows() == QList<Arrow>{m, b.moved(30, 20)};
        },
        QStringLiteral("Reset crop lost later annotations or misaligned originals"));
    document.undo();
    const QByteArray undone = document.renderSnapshot().pngData();
    expect([&] { return undone == p2; }, QStringLiteral("Undo reset crop changed rendered output"));
    document.redo();
    expect([&] { return !document.isCropped() && document.arrows().size() == 2; },
           QStringLiteral("Redo reset crop failed"));
    document.deleteArrow(a.id);
    expect([&] { return document.arrows().size() == 1 && document.arrows()[0].id == b.id; },
           QStringLiteral("Delete removed wrong arrow"));
    document.undo();
    expect(
        [&] {
            return document.arrows().size() == 2 && document.arrows()[0].id == a.id && document.arrows()[1].id == b.id;
        },
        QStringLiteral("Undo delete changed stacking order"));
    const Arrow first = document.arrows()[0];
    // Writing back an identical arrow and resetting a crop that is not there must both report
    // false. The deletion undone just above has to stay redoable after the identical write.
    expect([&] { return !document.updateArrow(first) && document.canRedo() && !document.resetCrop(); },
           QStringLiteral("No-op edit polluted history"));
    document.updateArrow(first.moved(1, 0));
    expect([&] { return !document.canRedo(); }, QStringLiteral("New edit failed to invalidate redo branch"));

    const RenderSnapshot snapshot = RenderSnapshot::withArrows(image, {a});
    // Comparing bytes needs both the drawing and the PNG encoding to give the same result each
    // time for the same image and arrows.
    const QByteArray again = snapshot.pngData();
    expect([&] { return again == p0; }, QStringLiteral("Mutable edits changed earlier snapshot"));
    const QImage rendered = snapshot.render();
    // Arrow a is 8 pixels wide around y = 30, so row 33 is still within its half-width of 4 and
    // must look more blue than red.
    expect(
        [&] {
            const QColor centre = srgbPixel(rendered, 80, 30);
            const QColor off = srgbPixel(rendered, 80, 33);
            return centre.blueF() > 0.8 && centre.redF() < 0.2 && off.blueF() > off.redF();
        },
        QStringLiteral("Colour/thickness export differs from model"));
    expect([&] { return a.hitTest(QPointF(80, 30), 1) && !a.hitTest(QPointF(80, 45), 1); },
           QStringLiteral("Arrow shaft hit test failed"));
    expect([&] { return a.hitTest(a.headPoints().first, 1); }, QStringLiteral("Arrow head cannot be selected"));
    // Undoing the deletion brought a's id back, so adding a again is refused even though the
    // stored arrow has moved since. The other arrow is refused for its NaN coordinate.
    expect(
        [&] {
            const Arrow invalid(QPointF(0, 0), QPointF(std::numeric_limits<double>::quiet_NaN(), 3));
            return !document.addArrow(a) && !document.addArrow(invalid);
        },
        QStringLiteral("Duplicate/invalid arrow accepted"));
}

// Drawing, moving, resizing, styling and cropping arrows on the canvas.
void checkCanvasArrows(const QImage& image) {
    CanvasView canvas;
    // The test keeps its own shared pointer so that it can inspect the document directly while the
    // canvas edits it.
    auto edited = std::make_shared<CaptureDocument>(image);
    canvas.setDocument(edited);
    canvas.setTool(CanvasTool::arrow);
    canvas.beginDrag(QPointF(20, 20));
    canvas.updateDrag(false, QPointF(40, 20));
    // With the update above this makes 41 moves in one drag. If moves were committed as they came,
    // the single undo after the release would not empty the history.
    for (int x = 41; x <= 80; ++x)
        canvas.updateDrag(false, QPointF(x, 20));
    expect([&] { return edited->arrows().isEmpty() && !edited->canUndo(); },
           QStringLiteral("Drag preview committed document/history"));
    canvas.endDrag(false, QPointF(100, 20));
    // The fallback avoids indexing an empty list if the drag added nothing; a later comparison
    // with d then reports the failure.
    const Arrow d = edited->arrows().value(0, Arrow(QPointF(), QPointF()));
    edited->undo();
    expect([&] { return edited->arrows().isEmpty() && !edited->canUndo(); },
           QStringLiteral("Arrow drag created multiple history entries"));
    edited->redo();
    canvas.setTool(CanvasTool::select);
    canvas.beginDrag(QPointF(60, 20));
    canvas.updateDrag(false, QPointF(65, 25));
    // The press at (60, 20) landed on the shaft, so a move is in progress. Cancelling has to drop
    // the pending arrow and leave the stored one equal to d.
    CanvasCommands::cancelInteraction(canvas);
    expect([&] { return edited->arrows() == QList<Arrow>{d} && !canvas.isDragging() && !canvas.pending().arrow; },
           QStringLiteral("Cancelled move changed document"));
    canvas.beginDrag(QPointF(60, 20));
    canvas.endDrag(false, QPointF(70, 30));
    expect([&] { return edited->arrows() == QList<Arrow>{d.moved(10, 10)}; },
           QStringLiteral("Canvas move geometry failed"));
    edited->undo();
    expect([&] { return edited->arrows() == QList<Arrow>{d} && edited->undoActionName() == "Add Arrow"; },
           QStringLiteral("Move drag not undone in one step"));
    // Pressing exactly on the arrow's end grabs that endpoint, so the drag resizes instead of
    // moving and the start stays put.
    canvas.beginDrag(d.end);
    canvas.endDrag(false, QPointF(150, 40));
    expect(
        [&] {
            const Arrow resized = edited->arrows()[0];
            return resized.start == d.start && resized.end == QPointF(150, 40);
        },
        QStringLiteral("Endpoint resize moved wrong point"));
    CanvasCommands::styleSelectedArrow(canvas, ArrowColour::purple, std::nullopt);
    // A nullopt leaves that property alone, and each call is its own history step: the undo below
    // takes the width from 12 back to 5 and keeps purple.
    CanvasCommands::styleSelectedArrow(canvas, std::nullopt, 12);
    edited->undo();
    expect([&] { return edited->arrows()[0].colour == ArrowColour::purple && edited->arrows()[0].width == 5; },
           QStringLiteral("Style undo changed wrong fields"));
    edited->redo();
    expect([&] { return edited->arrows()[0].width == 12; }, QStringLiteral("Style redo failed"));
    CanvasCommands::deleteSelectedArrow(canvas);
    expect([&] { return edited->arrows().isEmpty() && !canvas.selectedIDs().arrowID; },
           QStringLiteral("Canvas delete failed"));
    edited->undo();
    canvas.dropStaleSelection();
    canvas.setTool(CanvasTool::select);
    canvas.setZoom(0.5);
    // The restored arrow runs from (20, 20) to (150, 40), so at x = 80 its axis is near y = 29.2
    // and (80, 34) lies inside the 12-pixel shaft. Drag points are image pixels, so the 0.5 zoom
    // must not shift the hit. Press and release at one point select without an edit, which keeps
    // the deletion redoable.
    canvas.beginDrag(QPointF(80, 34));
    canvas.endDrag(false, QPointF(80, 34));
    expect([&] { return canvas.selectedIDs().arrowID == d.id && edited->canRedo(); },
           QStringLiteral("Selection click broke redo or zoom-scaled hit testing"));
    canvas.setTool(CanvasTool::crop);
    canvas.beginDrag(QPointF(10, 10));
    canvas.endDrag(false, QPointF(180, 90));
    // applyCrop turns the dragged selection into a document crop of 180 - 10 by 90 - 10 pixels.
    expect([&] { return CanvasCommands::applyCrop(canvas) && edited->pixelSize() == QSizeF(170, 80); },
           QStringLiteral("Explicit crop tool failed"));
    edited->resetCrop();
    expect(
        [&] {
            return edited->arrows().value(0, Arrow(QPointF(), QPointF())).id == d.id &&
                   edited->image().constBits() == edited->originalImage().constBits();
        },
        QStringLiteral("Crop reset lost canvas annotation identity"));
    canvas.setTool(CanvasTool::arrow);
    canvas.beginDrag(QPointF(0, 0));
    canvas.updateDrag(false, QPointF(30, 30));
    // The document is swapped in the middle of a drag, so the release that follows must not add
    // the old drag's arrow to the new document.
    canvas.setDocument(std::make_shared<CaptureDocument>(image));
    canvas.endDrag(false, QPointF(50, 50));
    expect(
        [&] { return canvas.document()->arrows().isEmpty() && !canvas.isDragging() && !canvas.selectedIDs().arrowID; },
        QStringLiteral("Document replacement committed stale drag"));
}

} // namespace

void checkArrowsAndCropHistory(const QImage& image) {
    checkArrowHistory(image);
    checkCanvasArrows(image);
}

} // namespace SelfTests
