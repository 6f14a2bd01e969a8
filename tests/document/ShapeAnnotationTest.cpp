/*
 * Pins down the geometry and painting of rectangles, ovals, lines and spotlights. Tables of rows
 * cover validity, hit testing, resizing and constrained dragging, mostly with values just on
 * either side of a limit. The drawing tests paint onto a small canvas and sample pixels whose
 * colour follows from the stroke width, opacity and corner radius. A spotlight is painted in two
 * separate steps, its border by the ordinary draw call and its darkening by another call that
 * takes the area to dim, and the tests check each on its own.
 */
#include "document/ShapeAnnotation.h"

#include "AnnotationTestImages.h"
#include "TestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace AnnotationTestImages;
using Kind = ShapeAnnotation::Kind;

// NaN makes every ordered comparison false, so a range check that only looks for values too small
// or too large would let it through.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The rows name only the fields they change, and designated initialisers must follow the order of
// declaration here. The default opacity of 1 is too high for a valid spotlight, so spotlight rows
// that should be valid set their own.
struct Style {
    double width = 4;
    bool filled = false;
    double opacity = 1;
    double cornerRadius = 0;
    bool hasBorder = false;
    ArrowColour colour = ArrowColour::red;
};

// Each call creates a new id. Tests that compare ids therefore keep the shape they started from
// instead of building it twice.
ShapeAnnotation shape(Kind kind, QPointF start, QPointF end, Style style = {}) {
    return ShapeAnnotation(QUuid::createUuid(), kind, start, end, style.colour, style.width, style.filled,
                           style.opacity, style.cornerRadius, style.hasBorder);
}

// The raw strings, their order and the numeric case values are fixed together. Lookup is
// case-sensitive, so "oval" finds nothing although "Oval" does.
TEST(ShapeKind, RawValuesAndHash) {
    const char* rawValues[] = {"Rectangle", "Oval", "Line", "Spotlight"};
    ASSERT_EQ(Kind::allCases().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const Kind kind = Kind::allCases()[i];
        EXPECT_EQ(int(Kind::Case(kind)), int(i));
        EXPECT_EQ(kind.rawValue(), QString::fromLatin1(rawValues[i]));
        EXPECT_EQ(Kind::fromRawValue(kind.rawValue()), kind);
        // The hash must stay that of the raw string, not of the case number.
        EXPECT_EQ(qHash(kind), qHash(kind.rawValue()));
    }
    EXPECT_FALSE(Kind::fromRawValue(u"oval").has_value());
}

struct ValidityRow {
    const char* name;
    Kind kind;
    QPointF start, end;
    Style style;
    bool valid;
};

class ShapeValidity : public testing::TestWithParam<ValidityRow> {};

TEST_P(ShapeValidity, FollowsSizeStyleAndFiniteness) {
    const ValidityRow& row = GetParam();
    EXPECT_EQ(shape(row.kind, row.start, row.end, row.style).isValid(), row.valid);
}

// The rows sit close to the limits. A box 1 wide fails and one of 2 by 2 passes; a line is judged
// by its length, so (0, 0) to (1, 1), about 1.41, is too short while a flat line of 2 is enough.
// Opacity 0.95 suits a rectangle but not a spotlight, which still accepts 0.9. A corner radius of
// 96 passes and 97 fails.
INSTANTIATE_TEST_SUITE_P(
    Table, ShapeValidity,
    testing::Values(
        ValidityRow{"rectangle_one_wide", Kind::rectangle, {10, 10}, {11, 50}, {}, false},
        ValidityRow{"rectangle_two_by_two", Kind::rectangle, {10, 10}, {12, 12}, {}, true},
        ValidityRow{"oval_reversed_corners", Kind::oval, {50, 50}, {10, 10}, {}, true},
        ValidityRow{"line_length_two", Kind::line, {0, 5}, {2, 5}, {}, true},
        ValidityRow{"line_too_short", Kind::line, {0, 0}, {1, 1}, {}, false},
        ValidityRow{"opacity_0_05", Kind::rectangle, {0, 0}, {50, 50}, {.opacity = 0.05}, false},
        ValidityRow{"opacity_0_1", Kind::rectangle, {0, 0}, {50, 50}, {.opacity = 0.1}, true},
        ValidityRow{"opacity_1_1", Kind::oval, {0, 0}, {50, 50}, {.opacity = 1.1}, false},
        ValidityRow{"width_0", Kind::rectangle, {0, 0}, {50, 50}, {.width = 0}, false},
        ValidityRow{"width_41", Kind::line, {0, 0}, {50, 50}, {.width = 41}, false},
        ValidityRow{"radius_negative", Kind::spotlight, {0, 0}, {50, 50}, {.opacity = 0.5, .cornerRadius = -1}, false},
        ValidityRow{"radius_96", Kind::spotlight, {0, 0}, {50, 50}, {.opacity = 0.5, .cornerRadius = 96}, true},
        ValidityRow{"radius_97", Kind::spotlight, {0, 0}, {50, 50}, {.opacity = 0.5, .cornerRadius = 97}, false},
        ValidityRow{"spotlight_opacity_0_95", Kind::spotlight, {0, 0}, {50, 50}, {.opacity = 0.95}, false},
        ValidityRow{"rectangle_opacity_0_95", Kind::rectangle, {0, 0}, {50, 50}, {.opacity = 0.95}, true},
        ValidityRow{"spotlight_opacity_0_9", Kind::spotlight, {0, 0}, {50, 50}, {.opacity = 0.9}, true},
        ValidityRow{"opacity_nan", Kind::rectangle, {0, 0}, {50, 50}, {.opacity = nan}, false},
        ValidityRow{"radius_nan", Kind::rectangle, {0, 0}, {50, 50}, {.cornerRadius = nan}, false},
        ValidityRow{"start_nan", Kind::line, {nan, 0}, {50, 50}, {}, false},
        ValidityRow{"end_infinite", Kind::rectangle, {0, 0}, {50, std::numeric_limits<double>::infinity()}, {}, false}),
    TestSupport::RowName());

TEST(ShapeAnnotation, BoundsSpanBothEndsInAnyOrder) {
    // The start is the top-right corner here, so the box has to take the smaller x from the end
    // and the smaller y from the start.
    EXPECT_EQ(shape(Kind::rectangle, {100, 20}, {10, 80}).bounds(), QRectF(10, 20, 90, 60));
}

TEST(ShapeAnnotation, SpotlightCornersAreCircularAndKeptWithinTheShorterSide) {
    // 20 wide and 200 high with radius 48: corners of radius 10 in both directions.
    const ShapeAnnotation spotlight = shape(Kind::spotlight, {40, 0}, {60, 200}, {.opacity = 0.65, .cornerRadius = 48});
    const QPainterPath path = spotlight.path();
    // Both left and right corners share the centre (50, 10). At y = 15 the side is already
    // straight, so x = 40.5 is inside. Corners 10 wide but 48 high would put the edge near x =
    // 42.7 and leave this point out.
    EXPECT_TRUE(path.contains(QPointF(40.5, 15)));
    EXPECT_TRUE(path.contains(QPointF(48.5, 1.5)));
    // This point is 8.5 and 6.5 from the corner centre, about 10.7 away, just beyond the radius of
    // 10. A square corner would contain it.
    EXPECT_FALSE(path.contains(QPointF(41.5, 3.5)));
}

// The tolerance widens the reach around a stroke, on top of half the stroke's width.
struct HitRow {
    const char* name;
    ShapeAnnotation shape;
    QPointF point;
    double tolerance;
    bool hit;
};

class ShapeHitTest : public testing::TestWithParam<HitRow> {};

TEST_P(ShapeHitTest, InsideFilledShapesNearStrokesOfTheOthers) {
    const HitRow& row = GetParam();
    EXPECT_EQ(row.shape.hitTest(row.point, row.tolerance), row.hit);
}

const ShapeAnnotation square = shape(Kind::rectangle, {0, 0}, {100, 100});
const ShapeAnnotation filledSquare = shape(Kind::rectangle, {0, 0}, {100, 100}, {.filled = true});
const ShapeAnnotation circle = shape(Kind::oval, {0, 0}, {100, 100});
// Marked as filled on purpose: the line_ignores_filled row shows that the flag gives a line no
// inside to hit.
const ShapeAnnotation horizontal = shape(Kind::line, {0, 0}, {100, 0}, {.filled = true});
const ShapeAnnotation spot = shape(Kind::spotlight, {0, 0}, {100, 100}, {.opacity = 0.5, .cornerRadius = 20});

// With a stroke of 4 and a tolerance of 3 the square's border reaches 5 pixels, so 4 outside hits
// and 6 misses. The line reaches 2 + 1 = 3, both beside it and past its end, which 2.9 just meets.
// A spotlight is hit by its inside alone: one pixel outside misses despite a tolerance of 3, and
// (1, 1) lies beyond its rounded corner.
INSTANTIATE_TEST_SUITE_P(Table, ShapeHitTest,
                         testing::Values(HitRow{"unfilled_centre", square, {50, 50}, 3, false},
                                         HitRow{"four_outside_the_border", square, {104, 50}, 3, true},
                                         HitRow{"six_outside_the_border", square, {106, 50}, 3, false},
                                         HitRow{"filled_centre", filledSquare, {50, 50}, 0, true},
                                         HitRow{"spotlight_inside", spot, {50, 50}, 0, true},
                                         HitRow{"spotlight_just_outside", spot, {101, 50}, 3, false},
                                         HitRow{"spotlight_rounded_corner", spot, {1, 1}, 3, false},
                                         HitRow{"oval_box_corner", circle, {2, 2}, 3, false},
                                         HitRow{"oval_edge", circle, {50, 1}, 3, true},
                                         HitRow{"line_beside", horizontal, {50, 2.9}, 1, true},
                                         HitRow{"line_past_the_end_cap", horizontal, {102.9, 0}, 1, true},
                                         HitRow{"line_ignores_filled", horizontal, {50, 50}, 1, false}),
                         TestSupport::RowName());

TEST(ShapeAnnotation, MovedShiftsBothEnds) {
    const ShapeAnnotation before = shape(Kind::oval, {1, 2}, {30, 40});
    const ShapeAnnotation moved = before.moved(5, -3);
    EXPECT_EQ(moved.start, QPointF(6, -1));
    EXPECT_EQ(moved.end, QPointF(35, 37));
    EXPECT_EQ(moved.id, before.id);
    // Moving back must give an equal shape, and these whole-number offsets leave no rounding error
    // behind.
    EXPECT_TRUE(moved.moved(-5, 3) == before);
    ShapeAnnotation bordered = before;
    // The border flag takes part in equality, so shapes that differ only there count as different.
    bordered.hasBorder = true;
    EXPECT_FALSE(bordered == before);
}

// The expected start is the top-left corner and the expected end the bottom-right one, even where
// the row's original ends are reversed.
struct ResizeRow {
    const char* name;
    QPointF start, end;
    TextResizeHandle handle;
    bool proportional;
    QPointF pointer;
    QPointF newStart, newEnd;
};

class ShapeResize : public testing::TestWithParam<ResizeRow> {};

TEST_P(ShapeResize, FreeOrProportional) {
    const ResizeRow& row = GetParam();
    const ShapeAnnotation before = shape(Kind::rectangle, row.start, row.end);
    const ShapeAnnotation after = before.resized(row.handle, row.proportional, row.pointer);
    // Coordinates are compared one by one because QPointF's own equality is approximate.
    EXPECT_DOUBLE_EQ(after.start.x(), row.newStart.x());
    EXPECT_DOUBLE_EQ(after.start.y(), row.newStart.y());
    EXPECT_DOUBLE_EQ(after.end.x(), row.newEnd.x());
    EXPECT_DOUBLE_EQ(after.end.y(), row.newEnd.y());
    EXPECT_EQ(after.id, before.id);
}

// Dragging a side past its opposite stops at 2 pixels instead of flipping the box. In proportion,
// a corner follows the larger of the two scales: (300, 60) on a 100 by 50 box asks for 3 and 1.2,
// giving 300 by 150 from the fixed corner. A side handle scales by its own axis and grows the
// other one about its middle, so doubling the width turns y 0 to 50 into -25 to 75. At the anchor
// the shorter side stops at 2, hence 4 by 2.
INSTANTIATE_TEST_SUITE_P(
    Table, ShapeResize,
    testing::Values(
        ResizeRow{"right_past_the_left", {0, 0}, {100, 50}, TextResizeHandle::right, false, {-30, 25}, {0, 0}, {2, 50}},
        ResizeRow{
            "left_past_the_right", {0, 0}, {100, 50}, TextResizeHandle::left, false, {300, 25}, {98, 0}, {100, 50}},
        ResizeRow{"reversed_ends_come_back_ordered",
                  {100, 100},
                  {0, 0},
                  TextResizeHandle::bottom,
                  false,
                  {50, 120},
                  {0, 0},
                  {100, 120}},
        ResizeRow{
            "shift_corner", {0, 0}, {100, 50}, TextResizeHandle::bottomRight, true, {300, 60}, {0, 0}, {300, 150}},
        ResizeRow{"shift_right", {0, 0}, {100, 50}, TextResizeHandle::right, true, {200, 999}, {0, -25}, {200, 75}},
        ResizeRow{"shift_top", {0, 0}, {100, 50}, TextResizeHandle::top, true, {999, -50}, {-50, -50}, {150, 50}},
        ResizeRow{
            "shift_top_left", {0, 0}, {100, 50}, TextResizeHandle::topLeft, true, {-100, -10}, {-100, -50}, {100, 50}},
        ResizeRow{"shift_corner_onto_its_anchor",
                  {0, 0},
                  {100, 50},
                  TextResizeHandle::bottomRight,
                  true,
                  {0, 0},
                  {0, 0},
                  {4, 2}}),
    TestSupport::RowName());

TEST(ShapeAnnotation, LinesIgnoreResizing) {
    const ShapeAnnotation line = shape(Kind::line, {0, 0}, {100, 40});
    // Each handle is tried in both modes with a pointer far from the line, so an ignored call
    // can't be mistaken for a small change.
    for (const TextResizeHandle handle : TextResizeHandle::allCases()) {
        EXPECT_TRUE(line.resized(handle, false, {500, 500}) == line);
        EXPECT_TRUE(line.resized(handle, true, {500, 500}) == line);
    }
}

struct ConstraintRow {
    const char* name;
    bool isLine;
    QPointF anchor, pointer, expected;
};

// For a line the pointer's distance from the anchor is kept and only the direction snaps. For a
// box both sides take the larger distance.
class ShapeConstraint : public testing::TestWithParam<ConstraintRow> {};

TEST_P(ShapeConstraint, SnapsLinesAndSquaresBoxes) {
    const ConstraintRow& row = GetParam();
    const QPointF end = ShapeAnnotation::constrainedEnd(row.isLine, row.anchor, row.pointer);
    // Snapping may go through trigonometry or square roots, so a coordinate expected to be 0 can
    // come out as a tiny remainder.
    EXPECT_NEAR(end.x(), row.expected.x(), 1e-9);
    EXPECT_NEAR(end.y(), row.expected.y(), 1e-9);
}

// The drag (100, 40) is at about 21.8 degrees and snaps flat with a length of about 107.7; (100,
// 90), at about 42 degrees, snaps to the diagonal. The box drag (-30, 80) becomes (-80, 80),
// keeping the sign of each axis. Straight up has no horizontal sign to keep, and the box then
// opens to the right: 10 + 15 = 25.
INSTANTIATE_TEST_SUITE_P(
    Table, ShapeConstraint,
    testing::Values(ConstraintRow{"line_snaps_flat", true, {0, 0}, {100, 40}, {std::hypot(100, 40), 0}},
                    ConstraintRow{"line_snaps_diagonal",
                                  true,
                                  {0, 0},
                                  {100, 90},
                                  {std::hypot(100, 90) * M_SQRT1_2, std::hypot(100, 90) * M_SQRT1_2}},
                    ConstraintRow{"line_snaps_backwards", true, {10, 10}, {-90, -30}, {10 - std::hypot(100, 40), 10}},
                    ConstraintRow{"line_snaps_vertical", true, {0, 0}, {10, -100}, {0, -std::hypot(10, 100)}},
                    ConstraintRow{"box_squares_in_the_quadrant", false, {0, 0}, {-30, 80}, {-80, 80}},
                    ConstraintRow{"box_straight_up", false, {10, 10}, {10, -5}, {25, -5}}),
    TestSupport::RowName());

TEST(ShapeDraw, UnfilledRectangleStrokesOnlyItsBorder) {
    const QColor red = ArrowColour(ArrowColour::red).color();
    const QImage image = drawn(canvas(100, 100), [&](QPainter& painter) {
        shape(Kind::rectangle, {20, 20}, {80, 80}).draw(painter);
    });
    // The stroke of 4 is centred on the edge, so it covers x 18 to 22 at the left and y 78 to 82
    // at the bottom. Both samples lie within it.
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 20, 50), red, 2));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 50, 79), red, 2));
    EXPECT_EQ(TestSupport::pixel(image, 50, 50), QColor(Qt::white));
    EXPECT_EQ(TestSupport::pixel(image, 10, 10), QColor(Qt::white));
}

TEST(ShapeDraw, FilledRectangleAtHalfOpacity) {
    const QImage image = drawn(canvas(100, 100), [&](QPainter& painter) {
        shape(Kind::rectangle, {20, 20}, {80, 80}, {.filled = true, .opacity = 0.5}).draw(painter);
    });
    // Half red (0.95, 0.22, 0.18) over white.
    const QColor half(249, 156, 150);
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 50, 50), half, 2));
    // This pixel belongs to the outer half of the border, outside the box itself, so it shows that
    // the border takes the same opacity as the fill.
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 18, 50), half, 2));
}

TEST(ShapeDraw, OvalAndLine) {
    const QColor green = ArrowColour(ArrowColour::green).color();
    const QImage image = drawn(canvas(100, 100), [&](QPainter& painter) {
        shape(Kind::oval, {20, 20}, {80, 80}, {.colour = ArrowColour::green}).draw(painter);
        shape(Kind::line, {10, 95}, {90, 95}, {.colour = ArrowColour::green}).draw(painter);
    });
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 50, 20), green, 30));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 79, 50), green, 30));
    // The corner of the oval's box is about 39 from the centre, well past the stroke's outer
    // radius of 32.
    EXPECT_EQ(TestSupport::pixel(image, 22, 22), QColor(Qt::white));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 50, 95), green, 2));
    // The line covers y 93 to 97, so the row at 90 stays clear of it.
    EXPECT_EQ(TestSupport::pixel(image, 50, 90), QColor(Qt::white));
}

TEST(ShapeDraw, SpotlightDrawsOnlyItsBorderAtFullAlpha) {
    // Without a border, drawing a spotlight must leave the canvas untouched, because the darkening
    // comes from a separate call.
    EXPECT_EQ(drawn(canvas(100, 200),
                    [&](QPainter& painter) {
                        shape(Kind::spotlight, {40, 0}, {60, 200}, {.opacity = 0.65, .cornerRadius = 48}).draw(painter);
                    }),
              canvas(100, 200));
    const QImage image = drawn(canvas(100, 200), [](QPainter& painter) {
        shape(Kind::spotlight, {40, 0}, {60, 200},
              {.opacity = 0.65, .cornerRadius = 48, .hasBorder = true, .colour = ArrowColour::blue})
            .draw(painter);
    });
    const QColor blue = ArrowColour(ArrowColour::blue).color();
    // With radius 10 the left side is straight from y = 10 on; with Qt's own
    // per-axis clamp (10 by 48) it would still curve there, 2.7 pixels in.
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 39, 15), blue, 2));
    // Pixels 39 and 40 lie on either side of the box's edge at x = 40. Full blue in both shows
    // that the border is centred on the edge and ignores the opacity of 0.65.
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 40, 15), blue, 2));
    EXPECT_EQ(TestSupport::pixel(image, 50, 100), QColor(Qt::white));
}

TEST(ShapeDraw, NonFiniteGeometryDrawsNothing) {
    EXPECT_EQ(drawn(canvas(100, 100),
                    [&](QPainter& painter) {
                        // Each shape has a single NaN, in a coordinate, the stroke width or the
                        // opacity, so one missing check is enough to leave a mark on the canvas.
                        shape(Kind::rectangle, {nan, 10}, {50, 50}).draw(painter);
                        shape(Kind::line, {10, 10}, {50, 50}, {.width = nan}).draw(painter);
                        shape(Kind::oval, {10, 10}, {50, 50}, {.opacity = nan}).draw(painter);
                    }),
              canvas(100, 100));
}

// An opaque image with a transparent 20 × 20 patch in its top-left corner.
QImage dimmingCanvas() {
    return drawn(canvas(100, 100, QColor(200, 100, 50)), [](QPainter& painter) {
        // With the default source-over mode, filling with a transparent colour would change
        // nothing. Source mode replaces the pixels, alpha included.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(0, 0, 20, 20, Qt::transparent);
    });
}

const QColor original(200, 100, 50);
// What is left at opacity 0.65 is 35 % of each channel of the original: 70, 35 and 17.5, rounded
// to 18.
const QColor dimmed(70, 35, 18);

// The rectangle limits where the darkening may fall. By default it is the whole canvas.
QImage dimmedBy(const ShapeAnnotation& spotlight, const QRectF& rect = QRectF(0, 0, 100, 100)) {
    return drawn(dimmingCanvas(), [&](QPainter& painter) { spotlight.drawSpotlightDimming(painter, rect); });
}

TEST(SpotlightDimming, DarkensOutsideKeepsInsideAndTransparency) {
    const QImage image = dimmedBy(shape(Kind::spotlight, {40, 40}, {80, 80}, {.opacity = 0.65}));
    EXPECT_EQ(TestSupport::pixel(image, 60, 60), original);
    EXPECT_EQ(TestSupport::pixel(image, 40, 40), original);
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 30, 60), dimmed, 1));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 90, 90), dimmed, 1));
    // Black simply laid over the patch would give it some alpha. The fully zero pixel shows that
    // the dimming keeps transparency as it is.
    EXPECT_EQ(image.pixel(5, 5), 0u);
    // Every opaque pixel is either untouched (the 40 × 40 inside) or dimmed.
    EXPECT_EQ(matchingCount(image, [](const QColor& c) { return c == original; }), 40 * 40);
    // The two counts, 1600 untouched and 8000 dimmed, together with the 400 transparent pixels
    // make up the full 10,000. No pixel on the spotlight's edge may have an in-between shade.
    EXPECT_EQ(matchingCount(image, [](const QColor& c) { return TestSupport::near(c, dimmed, 1); }),
              100 * 100 - 40 * 40 - 20 * 20);
}

TEST(SpotlightDimming, RoundedCornersUseOneRadius) {
    const QImage image = drawn(canvas(100, 200, QColor(200, 100, 50)), [&](QPainter& painter) {
        shape(Kind::spotlight, {40, 0}, {60, 200}, {.opacity = 0.65, .cornerRadius = 48})
            .drawSpotlightDimming(painter, QRectF(0, 0, 100, 200));
    });
    // Corners 10 wide and 48 high would curve about 2.7 pixels in at this height and darken this
    // pixel. A single radius of 10 leaves it alone.
    EXPECT_EQ(TestSupport::pixel(image, 41, 15), original);
    EXPECT_EQ(TestSupport::pixel(image, 48, 1), original);
    // The pixel's middle is about 11.3 from the corner centre (50, 10), so it lies outside the
    // rounding and is darkened.
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 41, 2), dimmed, 1));
}

// Only the part of the spotlight over the canvas, up to (50, 50), stays bright. Negative
// coordinates must not shift or shrink it.
TEST(SpotlightDimming, ReachingBeyondTheImageDimsTheRest) {
    const QImage image = dimmedBy(shape(Kind::spotlight, {-50, -50}, {50, 50}, {.opacity = 0.65}));
    EXPECT_EQ(TestSupport::pixel(image, 25, 25), original);
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 75, 75), dimmed, 1));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 75, 5), dimmed, 1));
}

TEST(SpotlightDimming, EntirelyOutsideDimsEverything) {
    const QImage image = dimmedBy(shape(Kind::spotlight, {200, 200}, {300, 300}, {.opacity = 0.65}));
    // The 400 pixels of the transparent patch are left out, since they keep their zero value.
    EXPECT_EQ(matchingCount(image, [](const QColor& c) { return TestSupport::near(c, dimmed, 1); }),
              100 * 100 - 20 * 20);
}

TEST(SpotlightDimming, StaysWithinTheGivenRectangle) {
    const QImage image = dimmedBy(shape(Kind::spotlight, {60, 60}, {80, 80}, {.opacity = 0.65}), QRectF(0, 0, 50, 100));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 30, 50), dimmed, 1));
    // This pixel lies outside the spotlight too, so only the 50-pixel-wide rectangle can have kept
    // it bright.
    EXPECT_EQ(TestSupport::pixel(image, 75, 10), original);
}

// Shapes for which the dimming call must do nothing: another kind, a spotlight too narrow to be
// valid, and one whose opacity is above the spotlight limit. The last would otherwise black out
// the surroundings.
struct NoDimmingRow {
    const char* name;
    ShapeAnnotation shape;
};

class SpotlightNoDimming : public testing::TestWithParam<NoDimmingRow> {};

// Compares whole images, so even a slight change at an edge fails the test.
TEST_P(SpotlightNoDimming, LeavesTheImageAsItWas) { EXPECT_EQ(dimmedBy(GetParam().shape), dimmingCanvas()); }

INSTANTIATE_TEST_SUITE_P(
    Table, SpotlightNoDimming,
    testing::Values(NoDimmingRow{"rectangle", shape(Kind::rectangle, {40, 40}, {80, 80}, {.opacity = 0.65})},
                    NoDimmingRow{"one_pixel_wide_spotlight",
                                 shape(Kind::spotlight, {40, 40}, {41, 80}, {.opacity = 0.65})},
                    NoDimmingRow{"opaque_spotlight", shape(Kind::spotlight, {40, 40}, {80, 80}, {.opacity = 1})}),
    TestSupport::RowName());

// A caller goes on to paint annotations with the same painter. A clip left behind would cut them
// off at the spotlight's surroundings, and another composition mode would blend them wrongly.
TEST(SpotlightDimming, LeavesThePainterStateAsItWas) {
    QImage image = dimmingCanvas();
    QPainter painter(&image);
    shape(Kind::spotlight, {40, 40}, {80, 80}, {.opacity = 0.65}).drawSpotlightDimming(painter, image.rect());
    EXPECT_FALSE(painter.hasClipping());
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
}

} // namespace
