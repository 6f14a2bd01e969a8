/*
 * Checks the state a CanvasView holds between gestures and what follows from it: document, tool,
 * zoom, selection, style, pending items, displayed list and cursor. The fixture's callbacks write
 * into one list of strings, so tests can compare the order of notifications as well as their
 * number. Setting a document or a tool also resets part of the state, which is why several tests
 * set the tool first and the selection afterwards. Free functions in CanvasCommands read and
 * change the same canvas, for Escape, hit testing and selection bounds.
 */
#include "canvas/CanvasView.h"

#include "CanvasTestDocuments.h"
#include "TestSupport.h"
#include "canvas/CanvasCommands.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace CanvasTestDocuments;

namespace {

// A 500 by 400 canvas with a blank document. The callbacks are attached after the document is set,
// so the list starts empty. A tool change is recorded with its raw value; in these tests 0 is
// select and 6 is counter.
class CanvasState : public testing::Test {
protected:
    CanvasState() {
        canvas.resize(500, 400);
        canvas.setDocument(document);
        canvas.onChange = [this] { calls.push_back("change"); };
        canvas.onEscape = [this] { calls.push_back("escape"); };
        canvas.onToolChange = [this](CanvasTool tool) { calls.push_back("tool " + std::to_string(tool.rawValue())); };
    }

    std::shared_ptr<CaptureDocument> document = blank();
    CanvasView canvas;
    std::vector<std::string> calls;
};

TEST(CanvasStart, HoldsTheDefaults) {
    CanvasView canvas;
    EXPECT_EQ(canvas.document(), nullptr);
    EXPECT_EQ(canvas.tool(), CanvasTool::select);
    EXPECT_EQ(canvas.zoom(), 1.0);
    EXPECT_EQ(canvas.style.shapeColour, ArrowColour::red);
    EXPECT_EQ(canvas.style.spotlightOpacity, 0.65);
    EXPECT_EQ(canvas.style.spotlightRadius, 12);
    EXPECT_EQ(canvas.style.spotlightColour, ArrowColour::white);
    EXPECT_EQ(canvas.style.counterDiameter, 48);
    EXPECT_EQ(canvas.style.highlightColour, ArrowColour::yellow);
    EXPECT_EQ(canvas.style.textSize, 32);
    EXPECT_EQ(canvas.accessibleName(), QStringLiteral("Screenshot canvas"));
    EXPECT_EQ(canvas.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(canvas.imageRect(), QRectF());
    // Without a document there is no image to map into, so a canvas point gives the origin.
    EXPECT_EQ(canvas.imagePoint({100, 100}), QPointF(0, 0));
}

// Fills every kind of gesture state and then replaces the document. The owner is called twice:
// before the swap, when document() is still the old one, and after it, when the new one is in
// place but the selection has not been cleared yet.
TEST_F(CanvasState, ReplacingTheDocumentBracketsTheStoreAndClearsTheGesture) {
    const Arrow stored = arrow({10, 10}, {100, 100});
    ASSERT_TRUE(document->addArrow(stored));
    canvas.select<Arrow>(stored);
    canvas.setSelection(QRectF(1, 1, 20, 20));
    canvas.setPending<ShapeAnnotation>(shape(ShapeAnnotation::Kind::oval, {5, 5}, {50, 50}));
    canvas.drag = CanvasDrag::DrawShape{};
    canvas.setTool(CanvasTool::crop);
    // Set a second time because changing the tool has just cleared it, and the callback below
    // needs a selection to see.
    canvas.setSelection(QRectF(1, 1, 20, 20));
    calls.clear();

    const auto next = blank();
    canvas.onWillReplaceDocument = [&] {
        calls.push_back(canvas.document() == document ? "will (old stored)" : "will (wrong document)");
    };
    canvas.onDidReplaceDocument = [&] {
        calls.push_back(canvas.document() == next && canvas.selection() ? "did (new stored, not yet reset)"
                                                                        : "did (wrong state)");
    };
    canvas.setDocument(next);
    // The exact list also shows that the reset sends no change of its own.
    EXPECT_EQ(calls, (std::vector<std::string>{"will (old stored)", "did (new stored, not yet reset)"}));
    EXPECT_FALSE(canvas.selection());
    EXPECT_TRUE(canvas.pending().isEmpty());
    EXPECT_FALSE(canvas.isDragging());
    EXPECT_TRUE(canvas.selectedIDs().isEmpty());
    // The tool belongs to the user's session and not to the document, so it survives.
    EXPECT_EQ(canvas.tool(), CanvasTool::crop);

    // The same document again runs the whole replacement too.
    canvas.setSelection(QRectF(1, 1, 20, 20));
    calls.clear();
    canvas.setDocument(next);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_FALSE(canvas.selection());
}

// Choosing the current tool again still clears the selection rectangle, but the owner hears only
// about a real change of tool.
TEST_F(CanvasState, SettingTheSameToolResetsWithoutTellingTheOwner) {
    canvas.setSelection(QRectF(1, 1, 20, 20));
    canvas.setTool(CanvasTool::select);
    EXPECT_FALSE(canvas.selection());
    EXPECT_TRUE(calls.empty());
    canvas.setTool(CanvasTool::counter);
    EXPECT_EQ(calls, std::vector<std::string>{"tool 6"});
    // A counter is not a shape, so it has no kind, while a spotlight is drawn as one.
    EXPECT_EQ(canvas.tool().shapeKind(), std::nullopt);
    canvas.setTool(CanvasTool::spotlight);
    EXPECT_EQ(canvas.tool().shapeKind(), std::optional<ShapeAnnotation::Kind>(ShapeAnnotation::Kind::spotlight));
}

// The canvas itself sets no upper or lower limit, so 100 is stored here although the scroll view
// stops at 16. Zero, negative and non-finite values keep the previous zoom.
TEST_F(CanvasState, ZoomStoresAnyPositiveNumberAndIgnoresTheRest) {
    canvas.setZoom(100);
    EXPECT_EQ(canvas.zoom(), 100);
    canvas.setZoom(0.001);
    EXPECT_EQ(canvas.zoom(), 0.001);
    for (const double bad :
         {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        canvas.setZoom(bad);
        EXPECT_EQ(canvas.zoom(), 0.001) << bad;
    }
}

TEST_F(CanvasState, SelectingKeepsOneItemAndAdoptsItsStyle) {
    TextAnnotation note = text({10, 10});
    note.colour = ArrowColour::green;
    note.fontSize = 44;
    ASSERT_TRUE(document->addText(note));
    const CounterAnnotation step = counter({200, 200});
    ASSERT_TRUE(document->addCounter(step));

    canvas.select<TextAnnotation>(note);
    canvas.select<CounterAnnotation>(step);
    EXPECT_EQ(canvas.selectedIDs().counterID, std::optional<QUuid>(step.id));
    // Selecting the counter dropped the text, because only one item is selected at a time.
    EXPECT_FALSE(canvas.selectedIDs().textID);
    EXPECT_EQ(canvas.selected<CounterAnnotation>(), std::optional<CounterAnnotation>(step));
    EXPECT_EQ(canvas.selected<TextAnnotation>(), std::nullopt);
    // The style adopted from the text stays after the text is deselected; selecting a counter does
    // not touch the text fields.
    EXPECT_EQ(canvas.style.textColour, ArrowColour::green);
    EXPECT_EQ(canvas.style.textSize, 44);
    EXPECT_EQ(canvas.style.counterColour, ArrowColour::purple);
}

// Selecting a shape copies its look into the style for new items, but only into the fields that
// suit its kind. None of these items is in the document, so the style comes from the value passed
// to select.
TEST_F(CanvasState, ShapeKindsAdoptTheirOwnStyles) {
    // Set beforehand to show that a line, which has no interior to fill, leaves this choice alone.
    canvas.style.shapeFilled = true;
    ShapeAnnotation line = shape(ShapeAnnotation::Kind::line, {10, 10}, {100, 10}, 9);
    line.opacity = 0.5;
    canvas.select<ShapeAnnotation>(line);
    EXPECT_EQ(canvas.style.shapeWidth, 9);
    EXPECT_EQ(canvas.style.shapeOpacity, 0.5);
    EXPECT_TRUE(canvas.style.shapeFilled);

    const CanvasStyle before = canvas.style;
    ShapeAnnotation spot = spotlight({10, 10}, {100, 100}, 0.4);
    spot.hasBorder = true;
    canvas.select<ShapeAnnotation>(spot);
    EXPECT_EQ(canvas.style.spotlightOpacity, 0.4);
    EXPECT_TRUE(canvas.style.spotlightBorder);
    // The spotlight wrote to its own fields, so the width of 9 taken from the line is still there.
    EXPECT_EQ(canvas.style.shapeWidth, before.shapeWidth);
    EXPECT_EQ(canvas.style.shapeColour, before.shapeColour);

    canvas.style.freehandWidth = 7;
    canvas.select<MarkupAnnotation>(highlight({1, 1}, {50, 50}));
    EXPECT_EQ(canvas.style.highlightColour, ArrowColour::yellow);
    // A highlight is markup like a freehand stroke, but it must not change the freehand width.
    EXPECT_EQ(canvas.style.freehandWidth, 7);

    canvas.select<ShapeAnnotation>(shape(ShapeAnnotation::Kind::rectangle, {1, 1}, {50, 50}));
    const CanvasStyle chosen = canvas.style;
    // Selecting nothing clears the selection whatever its type, and keeps the style as it was.
    canvas.select<Arrow>(std::nullopt);
    EXPECT_TRUE(canvas.selectedIDs().isEmpty());
    EXPECT_EQ(canvas.style.shapeColour, chosen.shapeColour);
    EXPECT_EQ(canvas.style.shapeWidth, chosen.shapeWidth);
}

TEST_F(CanvasState, EscapeWithNothingToCancelGoesToTheOwner) {
    // A pending item alone, without a drag, a selection or a drawing tool, does not count as
    // something to cancel, so Escape goes straight to the owner.
    canvas.setPending<Arrow>(arrow({1, 1}, {50, 50}));
    CanvasCommands::handleEscape(canvas);
    EXPECT_EQ(calls, std::vector<std::string>{"escape"});
}

TEST_F(CanvasState, EscapeFirstCancelsAndLeavesTheDrawingTool) {
    canvas.setTool(CanvasTool::arrow);
    calls.clear();
    CanvasCommands::handleEscape(canvas);
    // The tool change is reported before the general change. A second Escape then finds nothing
    // left and reaches the owner.
    EXPECT_EQ(calls, (std::vector<std::string>{"tool 0", "change"}));
    EXPECT_EQ(canvas.tool(), CanvasTool::select);
    calls.clear();
    CanvasCommands::handleEscape(canvas);
    EXPECT_EQ(calls, std::vector<std::string>{"escape"});
}

TEST_F(CanvasState, EscapeCancelsADragOrSelection) {
    // Each Escape that cancels something reports one change and does not also call onEscape.
    canvas.drag = CanvasDrag::Crop{{1, 1}};
    CanvasCommands::handleEscape(canvas);
    EXPECT_EQ(calls, std::vector<std::string>{"change"});
    EXPECT_FALSE(canvas.isDragging());

    calls.clear();
    canvas.select<ShapeAnnotation>(shape(ShapeAnnotation::Kind::oval, {1, 1}, {50, 50}));
    CanvasCommands::handleEscape(canvas);
    EXPECT_EQ(calls, std::vector<std::string>{"change"});
    EXPECT_TRUE(canvas.selectedIDs().isEmpty());
}

TEST_F(CanvasState, StaleSelectionsDropExceptTheInlineEditedText) {
    const Arrow added = arrow({10, 10}, {100, 100});
    ASSERT_TRUE(document->addArrow(added));
    canvas.select<Arrow>(added);
    document->undo();
    // Undo removed the arrow from the document, but the selection still holds its ID. Looking it
    // up finds nothing, and the ID goes only when dropStaleSelection is called.
    EXPECT_EQ(canvas.selected<Arrow>(), std::nullopt);
    EXPECT_TRUE(canvas.selectedIDs().arrowID);
    canvas.dropStaleSelection();
    EXPECT_FALSE(canvas.selectedIDs().arrowID);

    // This text was never added to the document. It would count as stale too, were it not the one
    // being edited, and selected() returns the edited copy.
    const TextAnnotation unsaved = text({5, 5});
    canvas.select<TextAnnotation>(unsaved);
    canvas.setEditingText(unsaved);
    canvas.dropStaleSelection();
    EXPECT_EQ(canvas.selectedIDs().textID, std::optional<QUuid>(unsaved.id));
    EXPECT_EQ(canvas.selected<TextAnnotation>(), std::optional<TextAnnotation>(unsaved));
}

// The lookup returns only texts. Anything above the text hides it except a spotlight, which is
// looked through, while items below it do not matter.
TEST_F(CanvasState, TextUnderAPointIsFoundThroughSpotlightsOnly) {
    const TextAnnotation note = text({50, 50}, QStringLiteral("Text"), 20, 200);
    const Arrow below = arrow({40, 60}, {300, 60});
    ASSERT_TRUE(document->addArrow(below));
    ASSERT_TRUE(document->addText(note));
    const QPointF inside(150, 60);
    ASSERT_TRUE(note.frame().contains(inside));
    // A text with nothing above it is found even where an earlier arrow lies.
    EXPECT_EQ(CanvasCommands::annotationAt(canvas, inside), std::optional<TextAnnotation>(note));

    ASSERT_TRUE(document->addShape(spotlight({0, 0}, {300, 250})));
    EXPECT_EQ(CanvasCommands::annotationAt(canvas, inside), std::optional<TextAnnotation>(note));

    ASSERT_TRUE(document->addArrow(arrow({60, 70}, {250, 70}, 2)));
    // At zoom 2 the tolerance is 3 pixels: the arrow (1 pixel half width)
    // covers y 66 to 74.
    canvas.setZoom(2);
    EXPECT_EQ(CanvasCommands::annotationAt(canvas, {150, 74}), std::nullopt);
    EXPECT_EQ(CanvasCommands::annotationAt(canvas, {150, 65}), std::optional<TextAnnotation>(note));
    // The tolerance is fixed on screen, so in image pixels it grows as the zoom falls. At zoom 1
    // the point at y 65, 5 away from the arrow's centre line, hits the arrow, which then hides the
    // text.
    canvas.setZoom(1);
    EXPECT_EQ(CanvasCommands::annotationAt(canvas, {150, 65}), std::nullopt);
}

TEST_F(CanvasState, SelectionBoundsFollowTheWorkedNumbers) {
    EXPECT_EQ(CanvasCommands::selectionBounds(canvas), std::nullopt);
    // The tool comes before the selection because setting a tool clears it.
    canvas.setTool(CanvasTool::crop);
    canvas.setSelection(QRectF(10.4, 20.6, 100.2, 50.1));
    // Rounded outward to whole pixels: the right edge, 10.4 + 100.2 = 110.6, becomes 111 and the
    // bottom, 70.7, becomes 71, so the size is 101 by 51.
    EXPECT_EQ(CanvasCommands::selectionBounds(canvas), std::optional<QRectF>(QRectF(10, 20, 101, 51)));

    canvas.setTool(CanvasTool::select);
    const ShapeAnnotation line = shape(ShapeAnnotation::Kind::line, {10, 10}, {110, 10}, 8);
    ASSERT_TRUE(document->addShape(line));
    canvas.select<ShapeAnnotation>(line);
    // Half the width of 8 is added on all sides: 10 - 4 = 6 on the left and at the top, and 100 +
    // 8 = 108 across.
    EXPECT_EQ(CanvasCommands::selectionBounds(canvas), std::optional<QRectF>(QRectF(6, 6, 108, 8)));

    const Arrow pointer = arrow({100, 100}, {200, 100}, 6);
    ASSERT_TRUE(document->addArrow(pointer));
    canvas.select<Arrow>(pointer);
    const auto [first, second] = pointer.headPoints();
    const QRectF bounds = *CanvasCommands::selectionBounds(canvas);
    // An arrow's head reaches further up and down than its shaft, so the head points set the
    // height, again with half the width, 3, added.
    EXPECT_DOUBLE_EQ(bounds.top(), std::min(first.y(), second.y()) - 3);
    EXPECT_DOUBLE_EQ(bounds.bottom(), std::max(first.y(), second.y()) + 3);
    EXPECT_DOUBLE_EQ(bounds.left(), 97);
    EXPECT_DOUBLE_EQ(bounds.right(), 203);

    // A pending item wins over the selected one of its kind.
    canvas.setPending<Arrow>(arrow({0, 0}, {10, 0}, 2));
    // Half the width of 2 to the left of x 0.
    EXPECT_DOUBLE_EQ(CanvasCommands::selectionBounds(canvas)->left(), -1);
}

// A pending item with the ID of a stored one takes its place in the list, so a dragged annotation
// keeps its position in the stacking order. A pending item with a new ID goes on top.
TEST_F(CanvasState, DisplayedListKeepsAMovedAnnotationInPlace) {
    const Arrow first = arrow({10, 10}, {100, 100});
    const Arrow second = arrow({20, 10}, {120, 100});
    ASSERT_TRUE(document->addArrow(first));
    ASSERT_TRUE(document->addArrow(second));
    canvas.setPending<Arrow>(first.moved(5, 5));
    QList<Annotation> shown = canvas.displayedAnnotations();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], Annotation{first.moved(5, 5)});
    EXPECT_EQ(shown[1], Annotation{second});

    const Arrow drawn = arrow({1, 1}, {30, 30});
    canvas.setPending<Arrow>(drawn);
    shown = canvas.displayedAnnotations();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.last(), Annotation{drawn});

    const TextAnnotation note = text({200, 200});
    ASSERT_TRUE(document->addText(note));
    canvas.setEditingText(note);
    // Two stored arrows and the pending one. The text being edited is left out, since otherwise it
    // would be drawn under its own editor.
    EXPECT_EQ(canvas.displayedAnnotations().size(), 3);
}

// One cursor check: the tool, what is selected, a point of the image and the shape expected there.
struct CursorRow {
    std::string name;
    CanvasTool::Case tool;
    // Selected: 0 nothing, 1 rectangle, 2 freehand, 3 line, 4 arrow, 5 counter.
    int selected;
    QPointF imagePoint;
    Qt::CursorShape expected;
};

class CursorTest : public testing::TestWithParam<CursorRow> {};

TEST_P(CursorTest, FollowsToolAndHandle) {
    const CursorRow& row = GetParam();
    CanvasView canvas;
    canvas.resize(500, 400);
    auto document = blank();
    canvas.setDocument(document);
    // The 400 by 300 image is centred in 500 by 400, which leaves 50 on each side. The last line
    // of the test adds this offset, because cursorAt takes canvas points.
    ASSERT_EQ(canvas.imageRect(), QRectF(50, 50, 400, 300));
    // Set before anything is selected, so that changing the tool cannot drop the selection the row
    // needs.
    canvas.setTool(row.tool);
    switch (row.selected) {
    case 1: {
        const ShapeAnnotation rectangle = shape(ShapeAnnotation::Kind::rectangle, {100, 100}, {300, 200});
        ASSERT_TRUE(document->addShape(rectangle));
        canvas.select<ShapeAnnotation>(rectangle);
        break;
    }
    case 2: {
        const MarkupAnnotation stroke = freehand({{100, 100}, {200, 150}, {300, 200}});
        ASSERT_TRUE(document->addMarkup(stroke));
        canvas.select<MarkupAnnotation>(stroke);
        break;
    }
    case 3: {
        const ShapeAnnotation line = shape(ShapeAnnotation::Kind::line, {100, 100}, {300, 200});
        ASSERT_TRUE(document->addShape(line));
        canvas.select<ShapeAnnotation>(line);
        break;
    }
    case 4: {
        const Arrow pointer = arrow({100, 100}, {300, 200});
        ASSERT_TRUE(document->addArrow(pointer));
        canvas.select<Arrow>(pointer);
        break;
    }
    case 5: {
        // The counter reaches 24 pixels from its centre, so its top-left corner is at (100, 100)
        // and the middle of its left side at (100, 124), the points used by two rows.
        const CounterAnnotation step = counter({124, 124});
        ASSERT_TRUE(document->addCounter(step));
        canvas.select<CounterAnnotation>(step);
        break;
    }
    default:
        break;
    }
    EXPECT_EQ(canvas.cursorAt(row.imagePoint + QPointF(50, 50)).shape(), row.expected);
}

// The rectangle spans (100, 100) to (300, 200). At (97, 103) the pointer is 3 pixels from the
// corner on both axes and gets the diagonal cursor; at (97, 108) it is too far down and gets the
// side's. Freehand strokes, lines and arrows show no resize cursor even at their ends, and a
// counter shows one at its corner but not at its side. The image's right and bottom edges, x 400
// and y 300, already count as outside.
INSTANTIATE_TEST_SUITE_P(
    Table, CursorTest,
    testing::Values(CursorRow{"LeftEdgeMiddle", CanvasTool::select, 1, {97, 150}, Qt::SizeHorCursor},
                    CursorRow{"LeftEdgeNearTopOutsideCorner", CanvasTool::select, 1, {97, 108}, Qt::SizeHorCursor},
                    CursorRow{"TopLeftCorner", CanvasTool::select, 1, {97, 103}, Qt::SizeFDiagCursor},
                    CursorRow{"BottomEdge", CanvasTool::select, 1, {200, 204}, Qt::SizeVerCursor},
                    CursorRow{"RectangleBody", CanvasTool::select, 1, {200, 150}, Qt::ArrowCursor},
                    CursorRow{"HandlesNotLiveForOtherTools", CanvasTool::oval, 1, {97, 150}, Qt::ArrowCursor},
                    CursorRow{"TextToolOverHandleOfShape", CanvasTool::text, 1, {97, 150}, Qt::IBeamCursor},
                    CursorRow{"FreehandNeverResizes", CanvasTool::select, 2, {100, 100}, Qt::ArrowCursor},
                    CursorRow{"LineNeverResizes", CanvasTool::select, 3, {100, 100}, Qt::ArrowCursor},
                    CursorRow{"ArrowNeverResizes", CanvasTool::select, 4, {100, 100}, Qt::ArrowCursor},
                    CursorRow{"CounterCorner", CanvasTool::select, 5, {100, 100}, Qt::SizeFDiagCursor},
                    CursorRow{"CounterSideIsNoHandle", CanvasTool::select, 5, {100, 124}, Qt::ArrowCursor},
                    CursorRow{"TextToolOverImage", CanvasTool::text, 0, {10, 10}, Qt::IBeamCursor},
                    CursorRow{"TextToolOutsideImage", CanvasTool::text, 0, {-10, 10}, Qt::ArrowCursor},
                    CursorRow{"SampleOverImage", CanvasTool::sample, 0, {10, 10}, Qt::CrossCursor},
                    CursorRow{"SampleOutsideImage", CanvasTool::sample, 0, {10, -1}, Qt::ArrowCursor},
                    CursorRow{"RightEdgeIsOutside", CanvasTool::text, 0, {400, 10}, Qt::ArrowCursor},
                    CursorRow{"BottomEdgeIsOutside", CanvasTool::text, 0, {10, 300}, Qt::ArrowCursor}),
    TestSupport::RowName());

// The colour preview is refreshed when the surrounding window becomes active or inactive, so the
// canvas has to follow its window when it gets a new parent.
TEST(CanvasWindow, WatchesOnlyTheWindowItIsIn) {
    QWidget first;
    QWidget second;
    auto* canvas = new CanvasView(&first);
    int refreshes = 0;
    canvas->updateColourPreview = [&](std::optional<QPointF>) { ++refreshes; };

    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&first, &activate);
    EXPECT_EQ(refreshes, 1);

    canvas->setParent(&second);
    // Reset after the move, so a refresh caused by changing the parent is not counted.
    refreshes = 0;
    QCoreApplication::sendEvent(&first, &activate);
    EXPECT_EQ(refreshes, 0);
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&second, &deactivate);
    QCoreApplication::sendEvent(&second, &activate);
    EXPECT_EQ(refreshes, 2);
    // Not active: the chip is told to hide.
    std::optional<QPointF> last{QPointF(1, 1)};
    // The variable starts with a point, so an empty value afterwards can only come from the
    // callback. Neither window was ever shown.
    canvas->updateColourPreview = [&](std::optional<QPointF> point) { last = point; };
    canvas->setTool(CanvasTool::sample);
    EXPECT_EQ(last, std::nullopt);
}

} // namespace
