/*
 * Drives the crop canvas with synthetic mouse and key events and reads back its selection. A press
 * on the image starts a drag, moves update the exact rectangle, and the release decides: a short
 * gesture becomes a click that picks the proposal under it, a longer one keeps the exact rectangle
 * and may snap to a nearby proposal. Keys then move, resize, cycle, clear or copy. Fixture tests
 * mostly give positions in image points, which view() converts, and a counter records change
 * notifications.
 */
#include "cropcanvas/CropCanvas.h"

#include "TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// A 400 × 300 canvas over a 200 × 100 image: drawn twice its size in
// (0, 50, 400, 200), so image point (x, y) is view point (2x, 50 + 2y).
class CropCanvasTest : public testing::Test {
protected:
    void SetUp() override {
        canvas.resize(400, 300);
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::darkGreen);
        canvas.setImage(image, candidates);
        // Set after the image, so the counter holds only what the tests themselves cause.
        canvas.changed = [this] { ++changes; };
    }

    static QPoint view(double x, double y) { return QPointF(2 * x, 50 + 2 * y).toPoint(); }
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(&canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(&canvas, to);
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, to);
    }

    CropCanvas canvas;
    QList<CropCandidate> candidates{{QStringLiteral("7"), QStringLiteral("AXTable"), QStringLiteral("Accessibility"),
                                     CropRect{100, 40, 60, 30}, 2}};
    int changes = 0;
};

TEST_F(CropCanvasTest, PlacesTheImageLetterboxedAndEnlarged) {
    EXPECT_EQ(canvas.imageRect(), QRectF(0, 50, 400, 200));
    EXPECT_EQ(canvas.viewRect({10, 10, 20, 5}), QRectF(20, 70, 40, 10));
    EXPECT_EQ(canvas.selection.bounds, (CropRect{0, 0, 200, 100}));
    EXPECT_FALSE(canvas.imagePoint(QPointF(200, 20))) << "above the image, with no drag";
}

TEST(CropCanvas, StartsWithOneTransparentPixelThatTakesADrag) {
    CropCanvas canvas;
    canvas.resize(100, 100);
    EXPECT_EQ(canvas.image().size(), QSize(1, 1));
    EXPECT_EQ(canvas.image().pixel(0, 0), 0u);
    canvas.beginDrag({0, 0});
    canvas.continueDrag({100, 100});
    // The single pixel fills the whole view, so a drag across it covers exactly one pixel. The
    // click rule does not come into play because the drag is never ended.
    EXPECT_EQ(canvas.selection.manual, (CropRect{0, 0, 1, 1}));
    EXPECT_TRUE(canvas.dragging());
}

TEST(CropCanvas, AViewWithoutSizeHasNoImagePoints) {
    CropCanvas canvas;
    // With zero width the image is drawn at no size, so no view point maps to an image point and
    // the drag never starts.
    canvas.resize(0, 80);
    canvas.beginDrag({0, 10});
    canvas.continueDrag({0, 40});
    canvas.endDrag({0, 40});
    EXPECT_FALSE(canvas.selection.manual);
    EXPECT_FALSE(canvas.selection.selected);
}

struct Gesture {
    const char* name;
    QPointF from;
    QPointF to;
    // The exact drag a drag leaves; nothing for a click.
    std::optional<CropRect> manual;
};

class CropCanvasGesture : public CropCanvasTest, public testing::WithParamInterface<Gesture> {};

TEST_P(CropCanvasGesture, IsAClickOnlyUnderFourPixelsBothWays) {
    const Gesture& gesture = GetParam();
    drag(view(gesture.from.x(), gesture.from.y()), view(gesture.to.x(), gesture.to.y()));
    EXPECT_EQ(canvas.selection.manual, gesture.manual);
    if (gesture.manual) EXPECT_EQ(canvas.selection.selected, gesture.manual);
    EXPECT_FALSE(canvas.dragging());
    EXPECT_GE(changes, 1);
}

// The limit counts image pixels, not view pixels: 3.5 both ways is 7 on the canvas and still a
// click. One side of four or more is enough for a drag, as with 3 × 10. A drag to the left is
// normalized: from x 30 to 26 gives left edge 26 and width 4.
INSTANTIATE_TEST_SUITE_P(Rows, CropCanvasGesture,
                         testing::Values(Gesture{"still", {20, 20}, {20, 20}, std::nullopt},
                                         Gesture{"three_and_a_half_both_ways", {20, 20}, {23.5, 23.5}, std::nullopt},
                                         Gesture{"three_by_ten", {20, 20}, {23, 30}, CropRect{20, 20, 3, 10}},
                                         Gesture{"ten_by_three", {20, 20}, {30, 23}, CropRect{20, 20, 10, 3}},
                                         Gesture{"four_by_one", {30, 30}, {26, 31}, CropRect{26, 30, 4, 1}}),
                         TestSupport::RowName());

TEST_F(CropCanvasTest, AClickSelectsTheProposalUnderIt) {
    // One pixel each way is a click, and both ends lie in the table, which spans x 100 to 160 and
    // y 40 to 70.
    drag(view(120, 50), view(121, 51));
    EXPECT_EQ(canvas.selection.selected, candidates[0].rect);
    EXPECT_EQ(canvas.selection.index, 0);
    EXPECT_FALSE(canvas.selection.manual);
}

TEST_F(CropCanvasTest, AClickOnNothingClearsTheSelection) {
    drag(view(10, 10), view(60, 40));
    ASSERT_TRUE(canvas.selection.selected);
    // This point is outside the proposal; the click drops the earlier exact drag as well as the
    // selection.
    drag(view(5, 90), view(5, 90));
    EXPECT_FALSE(canvas.selection.selected);
    EXPECT_FALSE(canvas.selection.manual);
}

TEST_F(CropCanvasTest, WhileDraggingTheSelectionIsExactlyTheDrag) {
    QTest::mousePress(&canvas, Qt::LeftButton, {}, view(98, 38));
    QTest::mouseMove(&canvas, view(162, 72));
    EXPECT_TRUE(canvas.dragging());
    EXPECT_EQ(canvas.selection.manual, (CropRect{98, 38, 64, 34}));
    EXPECT_EQ(canvas.selection.selected, canvas.selection.manual) << "no suggestion before the release";
    // The drag overshoots the table by two pixels on each side, which is close enough to snap.
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, view(162, 72));
    EXPECT_EQ(canvas.selection.selected, candidates[0].rect) << "the release snaps to the table";
}

TEST_F(CropCanvasTest, LeavingTheImagePinsTheDragToItsEdge) {
    // View point (460, 295) is image point (230, 122.5), pinned to (200, 100): 200 − 150 = 50 wide
    // and 100 − 20 = 80 high.
    drag(view(150, 20), QPoint(460, 295));
    EXPECT_EQ(canvas.selection.manual, (CropRect{150, 20, 50, 80}));
    drag(view(30, 60), QPoint(-40, -40));
    EXPECT_EQ(canvas.selection.manual, (CropRect{0, 0, 30, 60}));
}

TEST_F(CropCanvasTest, APressBesideTheImageStartsNothing) {
    drag(QPoint(200, 20), view(100, 50));
    EXPECT_FALSE(canvas.selection.manual);
    EXPECT_FALSE(canvas.selection.selected);
    // Not even a notification is sent: the move and release do nothing when the press started no
    // drag.
    EXPECT_EQ(changes, 0);
}

struct Nudge {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    CropRect after;
};

class CropCanvasNudge : public CropCanvasTest, public testing::WithParamInterface<Nudge> {};

TEST_P(CropCanvasNudge, ArrowsMoveOrResizeTheSelection) {
    drag(view(10, 10), view(40, 30));
    ASSERT_EQ(canvas.selection.selected, (CropRect{10, 10, 30, 20}));
    QTest::keyClick(&canvas, GetParam().key, GetParam().modifiers);
    EXPECT_EQ(canvas.selection.selected, GetParam().after);
}

// Shift makes the step 10 instead of 1. Alt keeps the top-left corner in place and changes the
// size instead, so Shift+Alt+Up takes 10 from the height: 20 − 10 = 10.
INSTANTIATE_TEST_SUITE_P(
    Rows, CropCanvasNudge,
    testing::Values(
        Nudge{"left", Qt::Key_Left, {}, {9, 10, 30, 20}},
        Nudge{"shift_right", Qt::Key_Right, Qt::ShiftModifier, {20, 10, 30, 20}},
        Nudge{"down", Qt::Key_Down, {}, {10, 11, 30, 20}},
        Nudge{"shift_up_stops_at_the_top", Qt::Key_Up, Qt::ShiftModifier, {10, 0, 30, 20}},
        Nudge{"alt_right_widens", Qt::Key_Right, Qt::AltModifier, {10, 10, 31, 20}},
        Nudge{"shift_alt_right_widens_by_ten", Qt::Key_Right, Qt::ShiftModifier | Qt::AltModifier, {10, 10, 40, 20}},
        Nudge{"shift_alt_up_shortens_by_ten", Qt::Key_Up, Qt::ShiftModifier | Qt::AltModifier, {10, 10, 30, 10}}),
    TestSupport::RowName());

TEST_F(CropCanvasTest, AltLeftKeepsOnePixel) {
    drag(view(10, 10), view(14, 30));
    QTest::keyClick(&canvas, Qt::Key_Left, Qt::AltModifier);
    // The width goes from 4 to 3, then 3 − 10 stops at 1, which a further step leaves unchanged.
    QTest::keyClick(&canvas, Qt::Key_Left, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(canvas.selection.selected, (CropRect{10, 10, 1, 20}));
    QTest::keyClick(&canvas, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(canvas.selection.selected, (CropRect{10, 10, 1, 20}));
}

TEST_F(CropCanvasTest, EscapeWithoutACancelActionClears) {
    drag(view(98, 38), view(162, 72));
    ASSERT_TRUE(canvas.selection.selected);
    const int before = changes;
    QTest::keyClick(&canvas, Qt::Key_Escape);
    // Only the bounds survive, since they belong to the image; the other parts are empty again.
    EXPECT_EQ(canvas.selection, (CropSelection{{0, 0, 200, 100}, {}, {}, {}, {}}));
    EXPECT_EQ(changes, before + 1);
}

TEST_F(CropCanvasTest, EscapeWithACancelActionOnlyCallsIt) {
    int cancels = 0;
    canvas.cancelAction = [&] { ++cancels; };
    drag(view(98, 38), view(162, 72));
    const CropSelection before = canvas.selection;
    QTest::keyClick(&canvas, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(canvas.selection, before);
}

TEST_F(CropCanvasTest, ReturnAndKeypadEnterCallCopyEvenWithNothingSelected) {
    int copies = 0;
    // Pressed before a copy action is set: this must be harmless and adds nothing to the count.
    QTest::keyClick(&canvas, Qt::Key_Return);
    canvas.copyAction = [&] { ++copies; };
    QTest::keyClick(&canvas, Qt::Key_Return);
    QTest::keyClick(&canvas, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(copies, 2);
}

TEST_F(CropCanvasTest, TabCyclesAndMKeepsTheExactDrag) {
    const QList<CropCandidate> nested{
        {QStringLiteral("2"), QStringLiteral("AXGroup"), QStringLiteral("Accessibility"), {20, 20, 100, 60}, 1},
        {QStringLiteral("3"), QStringLiteral("AXTable"), QStringLiteral("Accessibility"), {22, 22, 96, 56}, 2}};
    canvas.setImage(canvas.image(), nested);
    // This 98 × 58 drag lies one pixel inside the group and one pixel outside the table, so both
    // are offered as choices.
    drag(view(21, 21), view(119, 79));
    ASSERT_TRUE(canvas.selection.index);
    ASSERT_EQ(canvas.selection.choices.size(), 2);
    const CropRect first = *canvas.selection.selected;
    QTest::keyClick(&canvas, Qt::Key_Tab);
    EXPECT_NE(canvas.selection.selected, first);
    // Shift+Tab steps forwards too, back to the first.
    QTest::keyClick(&canvas, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(canvas.selection.selected, first);
    // M goes back to the drag as drawn, and since that is not a proposal the index is cleared.
    QTest::keyClick(&canvas, Qt::Key_M, Qt::ShiftModifier);
    EXPECT_EQ(canvas.selection.selected, (CropRect{21, 21, 98, 58}));
    EXPECT_FALSE(canvas.selection.index);
}

TEST_F(CropCanvasTest, DrawsTheDragInOrangeAndTheSelectionInBlue) {
    drag(view(10, 10), view(60, 40));
    // The state is set directly so that drag and selection lie apart and each outline can be
    // sampled on its own.
    canvas.selection.select(candidates, false, {100, 40, 60, 30});
    canvas.selection.manual = CropRect{10, 10, 50, 30};
    QImage shot(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.render(&shot);
    // Dark green has no red, so a high red value here has to come from the stroke.
    const QColor edge = shot.pixelColor(view(10, 25).x(), view(10, 25).y() + 1);
    EXPECT_GT(edge.red(), 150) << "orange edge of the exact drag over the dark green image";
    const QColor selectedEdge = shot.pixelColor(view(100, 55) + QPoint(0, 0));
    EXPECT_GT(selectedEdge.blue(), 200) << "blue edge of the selection";
    const QColor inside = shot.pixelColor(view(130, 55));
    EXPECT_GT(inside.blue(), QColor(Qt::darkGreen).blue()) << "blue tint inside the selection";
    // The bottom-right corner is at view point (320, 190); two pixels in, (318, 188) is still
    // within its square.
    EXPECT_EQ(shot.pixelColor(view(160, 70) - QPoint(2, 2)), QColor(Qt::white)) << "corner square";
}

} // namespace
