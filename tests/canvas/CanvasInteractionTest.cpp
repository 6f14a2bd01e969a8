/*
 * Drives a CanvasView with synthetic mouse and key events, or with direct beginDrag, updateDrag
 * and endDrag calls, and checks what each gesture leaves in the document, the selection and the
 * owner's callbacks. The fixture's press, move and release take image points and turn them into
 * widget pixels, while the direct calls take image points unchanged. An unfinished gesture shows
 * up in pending() and reaches the document on release, as at most one history step. Tests that
 * compare the recorded calls clear the list just before the step they check, so earlier
 * notifications do not count.
 */
#include "canvas/CanvasCommands.h"
#include "canvas/CanvasView.h"
#include "canvas/DragUpdate.h"

#include "CanvasTestDocuments.h"
#include "TestSupport.h"

#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace CanvasTestDocuments;

namespace {

// Shared setup: a 600 by 500 canvas showing a blank 400 by 300 document, with callbacks that
// record what the canvas reports. The callbacks are installed after setDocument, so nothing the
// first document causes is counted.
class CanvasInteraction : public testing::Test {
protected:
    CanvasInteraction() {
        canvas.resize(600, 500);
        canvas.setDocument(document);
        canvas.onChange = [this] { calls.push_back("change"); };
        canvas.onMeasure = [this] { ++measures; };
        canvas.beep = [this] { ++beeps; };
        canvas.onEditText = [this](const TextAnnotation& text, bool isNew) {
            edited = text;
            editedIsNew = isNew;
        };
    }

    // Scales by the zoom and adds the image's corner, then rounds to a whole pixel, because widget
    // events sent here carry whole positions. Points with fractions therefore reach the canvas
    // slightly moved.
    QPoint view(QPointF imagePoint) const {
        return (canvas.imageRect().topLeft() + imagePoint * canvas.zoom()).toPoint();
    }
    void press(QPointF p, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(&canvas, Qt::LeftButton, modifiers, view(p));
    }
    void move(QPointF p, Qt::KeyboardModifiers modifiers = {}) {
        // Built by hand to look like motion during a drag: no button changed, but the left one is
        // listed as held.
        QMouseEvent event(QEvent::MouseMove, view(p), canvas.mapToGlobal(view(p)), Qt::NoButton, Qt::LeftButton,
                          modifiers);
        QCoreApplication::sendEvent(&canvas, &event);
    }
    void release(QPointF p, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseRelease(&canvas, Qt::LeftButton, modifiers, view(p));
    }
    // Whether the canvas took the key.
    bool key(int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {},
             QEvent::Type type = QEvent::KeyPress) {
        QKeyEvent event(type, key, modifiers, text);
        QCoreApplication::sendEvent(&canvas, &event);
        // The event starts out accepted, so false means the canvas explicitly ignored it. The
        // canvas has no parent, so no other widget gets the key and alters the flag.
        return event.isAccepted();
    }

    std::shared_ptr<CaptureDocument> document = blank(400, 300);
    CanvasView canvas;
    std::vector<std::string> calls;
    int measures = 0;
    int beeps = 0;
    // The last text handed to onEditText; empty until the canvas asks for an editor.
    std::optional<TextAnnotation> edited;
    bool editedIsNew = false;
};

// One drag from start to pointer, with end as the place where the shape must finish while Shift
// constrains it.
struct ShiftCase {
    std::string name;
    CanvasTool tool;
    QPointF start;
    QPointF pointer;
    QPointF end;
};

class ShiftDrawing : public CanvasInteraction, public testing::WithParamInterface<ShiftCase> {};

// The true passed to updateDrag and endDrag stands for a held Shift. The test then toggles the key
// without moving the pointer, so the canvas has to remember the last raw pointer position and
// recompute the end from it.
TEST_P(ShiftDrawing, ConstrainsTheEndWhileShiftIsHeld) {
    const ShiftCase& row = GetParam();
    canvas.setTool(row.tool);
    press(row.start);
    canvas.updateDrag(true, row.pointer);
    ASSERT_TRUE(canvas.pending().shape);
    EXPECT_NEAR(canvas.pending().shape->end.x(), row.end.x(), 0.01);
    EXPECT_NEAR(canvas.pending().shape->end.y(), row.end.y(), 0.01);
    // Releasing Shift without moving puts the end back under the pointer.
    EXPECT_TRUE(key(Qt::Key_Shift, Qt::NoModifier, {}, QEvent::KeyRelease));
    // Compared exactly, unlike the snapped ends, because without Shift the pointer position is
    // used without any calculation.
    EXPECT_EQ(canvas.pending().shape->end, row.pointer);
    // Pressing it again snaps at once, whatever the event's own modifiers say.
    EXPECT_TRUE(key(Qt::Key_Shift));
    EXPECT_NEAR(canvas.pending().shape->end.x(), row.end.x(), 0.01);
    canvas.endDrag(true, row.pointer);
    ASSERT_EQ(document->shapes().size(), 1);
    EXPECT_NEAR(document->shapes()[0].end.x(), row.end.x(), 0.01);
    EXPECT_NEAR(document->shapes()[0].end.y(), row.end.y(), 0.01);
}

// A snapped line keeps its length. From (10, 10) to (100, 40) it spans 90 by 30, so its length is
// the root of 9000, about 94.87, and it ends at (104.87, 10). A span of 50 by 48 has the squared
// length 4804, and the diagonal gives each axis the root of half of that, about 49.01. The
// rectangle spans -30 by 40, so the longer side, 40, is used for both while the signs stay: (50 -
// 40, 50 + 40) is (10, 90).
INSTANTIATE_TEST_SUITE_P(
    Cases, ShiftDrawing,
    testing::Values(ShiftCase{"LineToZeroDegrees", CanvasTool::line, {10, 10}, {100, 40}, {10 + std::sqrt(9000.0), 10}},
                    ShiftCase{"LineToTheDiagonal",
                              CanvasTool::line,
                              {10, 10},
                              {60, 58},
                              {10 + std::sqrt(4804.0 / 2), 10 + std::sqrt(4804.0 / 2)}},
                    ShiftCase{"RectangleToASquare", CanvasTool::rectangle, {50, 50}, {20, 90}, {10, 90}}),
    TestSupport::RowName());

// The press lands on the shaft, and the 30 moves follow a slanted path whose y values are mostly
// fractions that view() rounds. The committed offset must still be release minus press, (150 -
// 120, 90 - 100), and not a sum of rounded steps.
TEST_F(CanvasInteraction, AnArrowMovedOverManyEventsIsOneStepWithTheExactOffset) {
    const Arrow stored = arrow({50, 100}, {200, 100});
    ASSERT_TRUE(document->addArrow(stored));
    // Read after adding the arrow, so that step is already part of the baseline.
    const qsizetype steps = document->history().size();
    press({120, 100});
    for (int i = 1; i <= 30; ++i)
        move({120.0 + i, 100.0 - i / 3.0});
    EXPECT_EQ(document->arrows()[0], stored) << "nothing reaches the document during the drag";
    release({150, 90});
    EXPECT_EQ(document->history().size(), steps + 1);
    EXPECT_EQ(document->undoActionName(), QStringLiteral("Move Arrow"));
    EXPECT_EQ(document->arrows()[0], stored.moved(30, -10));
    // One measure for each of the 30 moves and one for the release.
    EXPECT_EQ(measures, 31);
    EXPECT_FALSE(canvas.isDragging());
    EXPECT_TRUE(canvas.pending().isEmpty());
}

// A point is kept when it lies at least half a pixel from the last kept one, not from the last one
// seen. The x values offered are 10.3, 10.6, 10.9, 11.2 and 11.5: 10.3 is only 0.3 away from 10,
// 10.6 is kept, 10.9 is 0.3 from that, 11.2 is kept, and 11.5 is again too close.
TEST_F(CanvasInteraction, FreehandKeepsPointsHalfAPixelApartUpToTheCap) {
    canvas.setTool(CanvasTool::freehand);
    canvas.beginDrag({10, 10});
    for (int i = 1; i <= 5; ++i)
        canvas.updateDrag(false, {10 + 0.3 * i, 10});
    ASSERT_TRUE(canvas.pending().markup);
    // QPointF compares approximately, so sums such as 10 + 0.3 * 2 match the literals despite
    // floating-point rounding.
    EXPECT_EQ(canvas.pending().markup->points, (QList<QPointF>{{10, 10}, {10.6, 10}, {11.2, 10}}));

    QList<QPointF> points;
    // Fills the list exactly to the cap. No x here exceeds 299, so the probe at x 350 is far from
    // every point and only the cap can refuse it.
    for (int i = 0; i < DragUpdate::maxFreehandPoints; ++i)
        points.append(QPointF(i % 300, i / 300));
    EXPECT_FALSE(DragUpdate::keepsFreehandPoint(points, {350, 250}));
    // One below the cap the same probe is accepted, which pins the limit to the exact count.
    points.removeLast();
    EXPECT_TRUE(DragUpdate::keepsFreehandPoint(points, {350, 250}));
}

TEST_F(CanvasInteraction, ARectangleClickWithoutMovingAddsNothing) {
    canvas.setTool(CanvasTool::rectangle);
    press({40, 40});
    // Drops whatever the press reported, so the single change expected below belongs to the
    // release.
    calls.clear();
    release({40, 40});
    EXPECT_TRUE(document->annotations().isEmpty());
    EXPECT_FALSE(document->canUndo());
    EXPECT_TRUE(canvas.selectedIDs().isEmpty());
    EXPECT_EQ(calls, std::vector<std::string>{"change"});
}

struct HandleClick {
    std::string name;
    QPointF press;
};

class HandleClicks : public CanvasInteraction, public testing::WithParamInterface<HandleClick> {};

// The press is slightly off the handle, so treating the pointer as the new handle position would
// resize the shape by that distance. A click has to leave both the shape and the history as they
// were.
TEST_P(HandleClicks, AClickOnAHandleWithoutMovingCommitsNothing) {
    // A rectangle from (100, 100) to (200, 160) and its bottom-right handle
    // grabbed 4 pixels off, or a line end grabbed 6 pixels off.
    const auto kind = GetParam().name == "LineEnd" ? ShapeAnnotation::Kind::line : ShapeAnnotation::Kind::rectangle;
    // The kind depends on the row's name, so renaming the LineEnd row would silently make it test
    // a rectangle.
    const ShapeAnnotation stored = shape(kind, {100, 100}, {200, 160});
    ASSERT_TRUE(document->addShape(stored));
    canvas.select<ShapeAnnotation>(stored);
    const qsizetype steps = document->history().size();
    press(GetParam().press);
    ASSERT_TRUE(canvas.isDragging());
    // Shows that the press took the handle and not the body; otherwise the test would pass without
    // exercising a resize.
    EXPECT_FALSE(std::holds_alternative<CanvasDrag::MoveShape>(*canvas.drag));
    release(GetParam().press);
    EXPECT_EQ(document->shapes()[0], stored);
    EXPECT_EQ(document->history().size(), steps);
}

INSTANTIATE_TEST_SUITE_P(Cases, HandleClicks,
                         testing::Values(HandleClick{"Corner", {204, 164}}, HandleClick{"LineEnd", {206, 160}}),
                         TestSupport::RowName());

// 999 is the last number that can be placed. Using it works silently, and the next press finds no
// number left: it beeps, starts no drag and leaves no pending counter, yet still reports one
// change.
TEST_F(CanvasInteraction, AnEndedCounterSequenceBeepsOnceAndPlacesNothing) {
    ASSERT_TRUE(document->setNextCounterNumber(999));
    canvas.setTool(CanvasTool::counter);
    press({50, 50});
    release({50, 50});
    ASSERT_EQ(document->counters().size(), 1);
    EXPECT_EQ(document->counters()[0].number, 999);
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(canvas.selectedIDs().isEmpty());
    calls.clear();
    press({150, 50});
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(canvas.isDragging());
    EXPECT_FALSE(canvas.pending().counter);
    EXPECT_EQ(calls, std::vector<std::string>{"change"});
    // The refused press left no drag behind, so its release must neither place a counter nor beep
    // a second time.
    release({150, 50});
    EXPECT_EQ(document->counters().size(), 1);
    EXPECT_EQ(beeps, 1);
}

// A press with the text tool and the width the new box must get.
struct Placement {
    std::string name;
    QPointF press;
    double width;
};

class TextPlacement : public CanvasInteraction, public testing::WithParamInterface<Placement> {};

// The width is the room between the press and the right edge of the 1200 pixel wide image, held
// between 80 and 320. A press at 1000 leaves 200, one at 1150 leaves 50 and is raised to 80, and
// one at 100 leaves 1100 and is cut to 320.
TEST_P(TextPlacement, ANewBoxIsCutAtTheRightEdgeButNeverNarrowerThan80) {
    document = blank(1200, 300);
    canvas.setDocument(document);
    canvas.setTool(CanvasTool::text);
    canvas.beginDrag(GetParam().press);
    ASSERT_TRUE(edited);
    EXPECT_TRUE(editedIsNew);
    EXPECT_EQ(edited->width, GetParam().width);
    // The press marks the left edge of the box but its vertical centre.
    EXPECT_EQ(edited->position.x(), GetParam().press.x());
    EXPECT_DOUBLE_EQ(edited->frame().center().y(), GetParam().press.y());
    // The new text goes only to onEditText at this point, so the document stays empty and there is
    // nothing to drag.
    EXPECT_TRUE(document->annotations().isEmpty());
    EXPECT_FALSE(canvas.isDragging());
}

INSTANTIATE_TEST_SUITE_P(Cases, TextPlacement,
                         testing::Values(Placement{"NearTheEdge", {1000, 150}, 200},
                                         Placement{"AtTheEdge", {1150, 150}, 80},
                                         Placement{"FarFromTheEdge", {100, 150}, 320}),
                         TestSupport::RowName());

// Centring the box on y 5 would put its top above the image, so the top is held at 0.
TEST_F(CanvasInteraction, ANewBoxNearTheTopStaysInsideTheImage) {
    canvas.setTool(CanvasTool::text);
    canvas.beginDrag({20, 5});
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->position.y(), 0);
}

// Dragging up and to the left still has to give a rectangle with positive sides: (300, 200) to
// (100, 50) becomes origin (100, 50) and size 200 by 150. The points in between leave no trace.
TEST_F(CanvasInteraction, ACropDragLeavesTheSpannedSelectionAndNoEdit) {
    canvas.setTool(CanvasTool::crop);
    press({300, 200});
    move({250, 120});
    move({120, 60});
    release({100, 50});
    ASSERT_TRUE(canvas.selection());
    EXPECT_EQ(*canvas.selection(), QRectF(100, 50, 200, 150));
    EXPECT_FALSE(document->canUndo());
    // Two moves and the release; the press itself measures nothing.
    EXPECT_EQ(measures, 3);
    // Only applying the crop edits the document. That records the undo step and uses up the
    // selection.
    EXPECT_TRUE(CanvasCommands::applyCrop(canvas));
    EXPECT_EQ(document->pixelSize(), QSizeF(200, 150));
    EXPECT_EQ(document->undoActionName(), QStringLiteral("Crop"));
    EXPECT_FALSE(canvas.selection());
}

// Adding the shape and 31 nudges make 32 steps, but the history holds 30, so the oldest are
// dropped. The shape has still moved all 31 pixels, since the limit affects undo and not the
// edits.
TEST_F(CanvasInteraction, EveryNudgeIsAStepWithinTheHistoryLimit) {
    const ShapeAnnotation stored = shape(ShapeAnnotation::Kind::rectangle, {10, 10}, {60, 60});
    ASSERT_TRUE(document->addShape(stored));
    canvas.select<ShapeAnnotation>(stored);
    for (int i = 0; i < 31; ++i)
        EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_EQ(document->history().size(), 30);
    EXPECT_EQ(document->undoActionName(), QStringLiteral("Move Rectangle"));
    EXPECT_EQ(document->shapes()[0], stored.moved(31, 0));
    // With Shift a nudge covers 10 pixels instead of 1.
    EXPECT_TRUE(key(Qt::Key_Up, Qt::ShiftModifier));
    EXPECT_EQ(document->shapes()[0], stored.moved(31, -10));
}

// The selection's right edge is at 300 + 100, the width of the image, so a nudge to the right has
// nowhere to go. The key is still taken and still reports a change.
TEST_F(CanvasInteraction, CropNudgesStayInsideTheImageAndRecordNothing) {
    canvas.setTool(CanvasTool::crop);
    canvas.setSelection(QRectF(300, 10, 100, 50));
    calls.clear();
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_EQ(*canvas.selection(), QRectF(300, 10, 100, 50));
    EXPECT_TRUE(key(Qt::Key_Left, Qt::ShiftModifier));
    EXPECT_EQ(*canvas.selection(), QRectF(290, 10, 100, 50));
    EXPECT_EQ(calls, (std::vector<std::string>{"change", "change"}));
    EXPECT_FALSE(document->canUndo());
}

TEST_F(CanvasInteraction, CommandChordsAndUnusedKeysPropagate) {
    const Arrow stored = arrow({10, 10}, {100, 100});
    ASSERT_TRUE(document->addArrow(stored));
    canvas.select<Arrow>(stored);
    // With both an arrow and a selection present, a chord wrongly taken as Delete or Return would
    // show up in the arrows or in the crop count.
    canvas.setSelection(QRectF(10, 10, 50, 50));
    int crops = 0;
    canvas.onCrop = [&] { ++crops; };
    calls.clear();
    EXPECT_FALSE(key(Qt::Key_Delete, Qt::ControlModifier));
    EXPECT_FALSE(key(Qt::Key_Return, Qt::ControlModifier));
    EXPECT_FALSE(key(Qt::Key_Right, Qt::AltModifier));
    EXPECT_FALSE(key(Qt::Key_V, Qt::ShiftModifier, QStringLiteral("V")));
    EXPECT_FALSE(key(Qt::Key_Enter));
    EXPECT_EQ(document->arrows().size(), 1);
    EXPECT_EQ(crops, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(canvas.tool(), CanvasTool::select);

    // The same canvas state with plain keys shows that the refusals above came from the modifiers
    // and not from a missing target.
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(crops, 1);
    EXPECT_TRUE(key(Qt::Key_Backspace));
    EXPECT_TRUE(document->arrows().isEmpty());
}

TEST_F(CanvasInteraction, ToolLettersKeepTheSelectionOnlyForSelect) {
    const Arrow stored = arrow({10, 10}, {100, 100});
    ASSERT_TRUE(document->addArrow(stored));
    canvas.select<Arrow>(stored);
    EXPECT_TRUE(key(Qt::Key_V, {}, QStringLiteral("v")));
    EXPECT_EQ(canvas.selectedIDs().arrowID, stored.id);
    EXPECT_TRUE(key(Qt::Key_A, {}, QStringLiteral("a")));
    EXPECT_EQ(canvas.tool(), CanvasTool::arrow);
    EXPECT_TRUE(canvas.selectedIDs().isEmpty());
}

TEST_F(CanvasInteraction, RestylingWithTheSameColourRecordsNothingButReportsTheChange) {
    const Arrow stored = arrow({10, 10}, {100, 100});
    ASSERT_TRUE(document->addArrow(stored));
    canvas.select<Arrow>(stored);
    const qsizetype steps = document->history().size();
    calls.clear();
    // Passing the arrow's own colour leaves the document equal, so no history step is made, but
    // the owner is still told once.
    CanvasCommands::styleSelectedArrow(canvas, stored.colour, std::nullopt);
    EXPECT_EQ(document->history().size(), steps);
    EXPECT_EQ(calls, std::vector<std::string>{"change"});
    CanvasCommands::styleSelectedArrow(canvas, ArrowColour::purple, std::nullopt);
    EXPECT_EQ(document->undoActionName(), QStringLiteral("Style Arrow"));
    // A new colour also becomes the default for arrows drawn later.
    EXPECT_EQ(canvas.style.arrowColour, ArrowColour::purple);
}

TEST_F(CanvasInteraction, ATextUnderALaterArrowLosesThePressAndASpotlightIsTriedLast) {
    const TextAnnotation note = text({40, 40}, QStringLiteral("Note"), 20, 200);
    const Arrow over = arrow({40, 50}, {240, 50});
    const ShapeAnnotation frame = shape(ShapeAnnotation::Kind::rectangle, {100, 100}, {200, 200});
    ASSERT_TRUE(document->addText(note));
    ASSERT_TRUE(document->addArrow(over));
    ASSERT_TRUE(document->addShape(frame));
    const ShapeAnnotation light = spotlight({80, 80}, {300, 280});
    ASSERT_TRUE(document->addShape(light));
    // The point lies on both the text and the arrow's shaft, and the arrow was added later.
    canvas.beginDrag({60, 50});
    EXPECT_EQ(canvas.selectedIDs().arrowID, over.id);
    // On the rectangle's left edge. The spotlight covers this point too and was added last, yet
    // the rectangle wins.
    canvas.beginDrag({100, 150});
    EXPECT_EQ(canvas.selectedIDs().shapeID, frame.id);
    // Inside the unselected rectangle only the spotlight is hit; once the
    // rectangle is selected its interior picks it up.
    canvas.select<Arrow>(std::nullopt);
    canvas.beginDrag({150, 150});
    EXPECT_EQ(canvas.selectedIDs().shapeID, light.id);
    canvas.select<ShapeAnnotation>(frame);
    canvas.beginDrag({150, 150});
    EXPECT_EQ(canvas.selectedIDs().shapeID, frame.id);
}

TEST_F(CanvasInteraction, AReplacedDocumentReceivesNothingFromTheDrag) {
    canvas.setTool(CanvasTool::arrow);
    press({10, 10});
    move({60, 60});
    const auto next = blank(400, 300);
    // Replacing the document in mid-drag discards the gesture, so the release that follows has
    // nothing to commit to either document.
    canvas.setDocument(next);
    release({80, 80});
    EXPECT_TRUE(next->annotations().isEmpty());
    EXPECT_TRUE(document->annotations().isEmpty());
}

TEST_F(CanvasInteraction, ADoubleClickOpensATextWithoutAChange) {
    const TextAnnotation note = text({40, 40});
    ASSERT_TRUE(document->addText(note));
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, view({50, 50}));
    // The first click selects the text and reports that; only the double click must stay silent.
    calls.clear();
    QTest::mouseDClick(&canvas, Qt::LeftButton, {}, view({50, 50}));
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->id, note.id);
    EXPECT_FALSE(editedIsNew);
    EXPECT_EQ(canvas.selectedIDs().textID, note.id);
    EXPECT_FALSE(canvas.isDragging());
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(document->canRedo());
    // The one step is the addText above.
    EXPECT_EQ(document->history().size(), 1) << "the first click's move commits nothing";
}

TEST_F(CanvasInteraction, APressOutsideTheImageDeselects) {
    const Arrow stored = arrow({10, 10}, {100, 100});
    ASSERT_TRUE(document->addArrow(stored));
    canvas.select<Arrow>(stored);
    calls.clear();
    // Three pixels above and to the left of the image's corner, so the press hits the canvas but
    // not the image.
    QTest::mousePress(&canvas, Qt::LeftButton, {}, (canvas.imageRect().topLeft() - QPointF(3, 3)).toPoint());
    EXPECT_TRUE(canvas.selectedIDs().isEmpty());
    EXPECT_EQ(calls, std::vector<std::string>{"change"});
}

} // namespace
