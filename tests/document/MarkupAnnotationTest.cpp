/*
 * Pins down how a MarkupAnnotation, either a highlight box given by two corners or a freehand
 * stroke, is validated, measured, hit, moved, resized, compared and drawn. Freehand numbers rest
 * on one smoothed path: straight from the first point to the first midpoint, bends from midpoint
 * to midpoint with the inner points as control points, then straight to the last point. Bounds,
 * hits and pixels are checked against that curve rather than against the raw points. The drawing
 * tests paint onto a canvas and compare pixels, and the last two suites compare partial repaints
 * and growing strokes with whole drawings.
 */
#include "document/MarkupAnnotation.h"

#include "document/Geometry.h"

#include "AnnotationTestImages.h"
#include "TestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace AnnotationTestImages;
using Kind = MarkupAnnotation::Kind;

// Ordered comparisons with NaN are false, so a check that only rejects values below a minimum or
// above a maximum would let it through.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Fills rows of 100 points: index 99 gives (99, 0) and index 100 gives (0, 1). The points are
// finite and distinct, so in the long validity rows the count alone decides.
QList<QPointF> zigzag(qsizetype count) {
    QList<QPointF> points;
    for (qsizetype i = 0; i < count; ++i)
        points.append(QPointF(double(i % 100), double(i / 100)));
    return points;
}

TEST(MarkupKind, RawValues) {
    ASSERT_EQ(Kind::allCases().size(), 2u);
    EXPECT_EQ(Kind::allCases()[0], Kind::highlight);
    EXPECT_EQ(Kind(Kind::highlight).rawValue(), QStringLiteral("Highlight"));
    EXPECT_EQ(Kind(Kind::freehand).rawValue(), QStringLiteral("Freehand"));
    // Raw values are matched by case: "Freehand" is found, "freehand" gives an empty optional
    // rather than a default kind.
    EXPECT_EQ(Kind::fromRawValue(u"Freehand"), Kind::freehand);
    EXPECT_FALSE(Kind::fromRawValue(u"freehand").has_value());
}

// One annotation and the verdict expected from isValid(); the colour is the same for every row.
struct ValidityRow {
    const char* name;
    Kind kind;
    QList<QPointF> points;
    double width;
    bool valid;
};

class MarkupValidity : public testing::TestWithParam<ValidityRow> {};

TEST_P(MarkupValidity, FollowsPointsWidthAndBox) {
    const ValidityRow& row = GetParam();
    EXPECT_EQ(MarkupAnnotation(row.kind, row.points, ArrowColour::yellow, row.width).isValid(), row.valid);
}

// A highlight needs exactly two points and a box at least 2 wide and 2 high, so 1 by 30 fails and
// 2 by 2 passes. A freehand takes 1 to 8192 points. The width limits 1 and 40 are themselves
// allowed. One non-finite coordinate spoils the whole annotation, even in a middle point.
INSTANTIATE_TEST_SUITE_P(
    Table, MarkupValidity,
    testing::Values(
        ValidityRow{"highlight_one_wide", Kind::highlight, {{10, 10}, {11, 40}}, 5, false},
        ValidityRow{"highlight_two_by_two", Kind::highlight, {{10, 10}, {12, 12}}, 5, true},
        ValidityRow{"highlight_three_points", Kind::highlight, {{10, 10}, {50, 50}, {90, 90}}, 5, false},
        ValidityRow{"highlight_one_point", Kind::highlight, {{10, 10}}, 5, false},
        ValidityRow{"freehand_dot", Kind::freehand, {{10, 10}}, 5, true},
        ValidityRow{"freehand_8192_points", Kind::freehand, zigzag(8192), 5, true},
        ValidityRow{"freehand_8193_points", Kind::freehand, zigzag(8193), 5, false},
        ValidityRow{"freehand_no_points", Kind::freehand, {}, 5, false},
        ValidityRow{"width_0_9", Kind::freehand, {{0, 0}, {9, 9}}, 0.9, false},
        ValidityRow{"width_1", Kind::freehand, {{0, 0}, {9, 9}}, 1, true},
        ValidityRow{"width_40", Kind::freehand, {{0, 0}, {9, 9}}, 40, true},
        ValidityRow{"width_40_5", Kind::freehand, {{0, 0}, {9, 9}}, 40.5, false},
        ValidityRow{"width_nan", Kind::freehand, {{0, 0}, {9, 9}}, nan, false},
        ValidityRow{"point_nan", Kind::freehand, {{0, 0}, {nan, 9}, {20, 20}}, 5, false},
        ValidityRow{
            "point_infinite", Kind::highlight, {{0, 0}, {std::numeric_limits<double>::infinity(), 9}}, 5, false}),
    TestSupport::RowName());

// Either corner may come first, as a drag can start anywhere. The box starts at the smaller
// coordinates and its size stays positive: 110 - 10 = 100 wide and 60 - 20 = 40 high.
TEST(MarkupAnnotation, HighlightBoundsDoNotDependOnCornerOrder) {
    const MarkupAnnotation forwards(Kind::highlight, {{10, 20}, {110, 60}}, ArrowColour::yellow);
    const MarkupAnnotation backwards(Kind::highlight, {{110, 60}, {10, 20}}, ArrowColour::yellow);
    EXPECT_EQ(forwards.bounds(), QRectF(10, 20, 100, 40));
    EXPECT_EQ(backwards.bounds(), QRectF(10, 20, 100, 40));
}

TEST(MarkupAnnotation, FreehandBoundsFollowTheCurveNotItsControlPoints) {
    // A single point is bounded as a dot of the stroke's width: half of 6 is 3, so the box starts
    // at (30 - 3, 40 - 3) and is 6 by 6.
    EXPECT_EQ(MarkupAnnotation(Kind::freehand, {{30, 40}}, ArrowColour::red, 6).bounds(), QRectF(27, 37, 6, 6));
    // The curve bends at (50, 100) but only reaches y = 75 between the midpoints.
    const MarkupAnnotation peak(Kind::freehand, {{0, 0}, {50, 100}, {100, 0}}, ArrowColour::red, 4);
    // Half the width, 2, is added on each side of the curve, so the bottom is 75 + 2 = 77. A box
    // around the control points would end at 102 instead.
    const QRectF bounds = peak.bounds();
    EXPECT_NEAR(bounds.left(), -2, 1e-9);
    EXPECT_NEAR(bounds.top(), -2, 1e-9);
    EXPECT_NEAR(bounds.right(), 102, 1e-9);
    EXPECT_NEAR(bounds.bottom(), 77, 1e-6);
}

TEST(MarkupAnnotation, PathRunsThroughMidpointsAndKeepsBothEnds) {
    EXPECT_TRUE(MarkupAnnotation(Kind::freehand, {}, ArrowColour::red).path().isEmpty());
    // A lone point yields just a move. QPainterPath::isEmpty() is also true for such a path, so
    // the element count is what tells it from the path of no points.
    const QPainterPath dot = MarkupAnnotation(Kind::freehand, {{3, 4}}, ArrowColour::red).path();
    EXPECT_EQ(dot.elementCount(), 1);
    EXPECT_EQ(dot.currentPosition(), QPointF(3, 4));
    // Two points have no inner point to bend around, so the path is one plain line.
    const QPainterPath straight = MarkupAnnotation(Kind::freehand, {{0, 0}, {40, 30}}, ArrowColour::red).path();
    ASSERT_EQ(straight.elementCount(), 2);
    EXPECT_TRUE(straight.elementAt(1).isLineTo());
    // The two straight ends are both 50 long and the bend is symmetrical, so half of the path's
    // length falls in the middle of the bend.
    const QPainterPath curve =
        MarkupAnnotation(Kind::freehand, {{0, 0}, {100, 0}, {100, 100}}, ArrowColour::red).path();
    EXPECT_EQ(QPointF(curve.elementAt(0)), QPointF(0, 0));
    EXPECT_EQ(curve.currentPosition(), QPointF(100, 100));
    // Half-way along the bend, (0.25, 0.5, 0.25) of (50, 0), (100, 0), (100, 50).
    EXPECT_NEAR(distance(curve.pointAtPercent(0.5), QPointF(87.5, 12.5)), 0, 0.5);
}

// The point and the tolerance are in the annotation's own coordinates. The tolerance is added to
// the shape's reach.
struct HitRow {
    const char* name;
    MarkupAnnotation markup;
    QPointF point;
    double tolerance;
    bool hit;
};

class MarkupHitTest : public testing::TestWithParam<HitRow> {};

TEST_P(MarkupHitTest, HighlightBoxOrFreehandCurve) {
    const HitRow& row = GetParam();
    EXPECT_EQ(row.markup.hitTest(row.point, row.tolerance), row.hit);
}

// Shared by the hit, move, equality, resize and painter state tests. Changing a coordinate or a
// width here shifts the limits worked out in the hit rows.
const MarkupAnnotation box(Kind::highlight, {{10, 10}, {110, 60}}, ArrowColour::yellow);
const MarkupAnnotation bend(Kind::freehand, {{0, 0}, {100, 0}, {100, 100}}, ArrowColour::red, 2);
const MarkupAnnotation dot(Kind::freehand, {{50, 50}}, ArrowColour::red, 10);

// The box ends at x = 110, so x = 113 is hit with tolerance 3 but not with 2. For the bend, half
// the width plus the tolerance is 1 + 1 = 2, which puts 1.9 inside and 2.1 outside. The dot
// reaches 5 + 1 = 6 from x = 50, so 56 still counts and 56.5 does not. The sample (100, 0) misses
// because the smoothed curve cuts that corner.
INSTANTIATE_TEST_SUITE_P(Table, MarkupHitTest,
                         testing::Values(HitRow{"inside_highlight", box, {60, 35}, 0, true},
                                         HitRow{"beside_highlight_within_tolerance", box, {113, 35}, 3, true},
                                         HitRow{"beside_highlight", box, {113, 35}, 2, false},
                                         HitRow{"on_the_smoothed_curve", bend, {87.5, 12.5}, 1, true},
                                         HitRow{"on_the_cut_corner_sample", bend, {100, 0}, 1, false},
                                         HitRow{"along_the_first_straight_piece", bend, {25, 1.9}, 1, true},
                                         HitRow{"off_the_first_straight_piece", bend, {25, 2.1}, 1, false},
                                         HitRow{"near_the_dot", dot, {56, 50}, 1, true},
                                         HitRow{"off_the_dot", dot, {56.5, 50}, 1, false}),
                         TestSupport::RowName());

// moved() returns a shifted copy and leaves bend alone. The last point goes from (100, 100) to
// (110, 95), and the opposite shift gives an annotation equal to the first, the id being kept.
TEST(MarkupAnnotation, MovedKeepsEverythingElse) {
    const MarkupAnnotation moved = bend.moved(10, -5);
    ASSERT_EQ(moved.points.size(), 3);
    EXPECT_EQ(moved.points[2], QPointF(110, 95));
    EXPECT_EQ(moved.id, bend.id);
    EXPECT_EQ(moved.width, 2);
    EXPECT_FALSE(moved == bend);
    EXPECT_TRUE(moved.moved(-10, 5) == bend);
}

TEST(MarkupAnnotation, EqualityComparesEveryPointInOrder) {
    // Reversing keeps the same set of points and the same bounds, so only a comparison by position
    // can tell the two apart.
    MarkupAnnotation reversed = bend;
    std::reverse(reversed.points.begin(), reversed.points.end());
    EXPECT_FALSE(reversed == bend);
    // This is a prefix of bend, which would pass as equal if the comparison stopped at the end of
    // the shorter list.
    MarkupAnnotation shorter = bend;
    shorter.points.removeLast();
    EXPECT_FALSE(shorter == bend);
    EXPECT_TRUE(MarkupAnnotation(bend) == bend);
}

// The pointer is where the handle is dragged to; topLeft and bottomRight are the corners expected
// afterwards.
struct ResizeRow {
    const char* name;
    TextResizeHandle handle;
    QPointF pointer;
    QPointF topLeft, bottomRight;
};

class HighlightResize : public testing::TestWithParam<ResizeRow> {};

// The highlight (10, 10)–(110, 60), given bottom-right first.
TEST_P(HighlightResize, OppositeEdgesStayAndTheBoxNeverFlips) {
    const ResizeRow& row = GetParam();
    const MarkupAnnotation highlight(Kind::highlight, {{110, 60}, {10, 10}}, ArrowColour::yellow);
    const MarkupAnnotation resized = highlight.resized(row.handle, row.pointer);
    ASSERT_EQ(resized.points.size(), 2);
    // The result lists the top-left corner first although the input began with the bottom-right
    // one, so callers must not rely on the points keeping their order.
    EXPECT_TRUE(samePoint(resized.points[0], row.topLeft));
    EXPECT_TRUE(samePoint(resized.points[1], row.bottomRight));
    EXPECT_TRUE(resized.isValid());
}

// A dragged edge stops 2 short of the opposite one, the smallest valid size: left stops at 110 - 2
// = 108, top at 60 - 2 = 58, and bottom at 10 + 2 = 12. An edge handle uses one coordinate only,
// so the bottom handle ignores x = 500. Moving outwards is not held at zero, as the left edge at
// -5 shows.
INSTANTIATE_TEST_SUITE_P(
    Table, HighlightResize,
    testing::Values(ResizeRow{"left_past_the_right_edge", TextResizeHandle::left, {200, 30}, {108, 10}, {110, 60}},
                    ResizeRow{"top_right", TextResizeHandle::topRight, {150, 0}, {10, 0}, {150, 60}},
                    ResizeRow{"bottom", TextResizeHandle::bottom, {500, 80}, {10, 10}, {110, 80}},
                    ResizeRow{"top_past_the_bottom", TextResizeHandle::top, {0, 300}, {10, 58}, {110, 60}},
                    ResizeRow{"bottom_left", TextResizeHandle::bottomLeft, {-5, 5}, {-5, 10}, {110, 12}}),
    TestSupport::RowName());

// A freehand has no box edges to drag, so resized() hands it back unchanged instead of scaling its
// points.
TEST(MarkupAnnotation, FreehandIgnoresResizing) {
    EXPECT_TRUE(bend.resized(TextResizeHandle::bottomRight, {500, 500}) == bend);
}

// Multiplying leaves black at zero whatever the highlight colour, whereas laying a translucent
// yellow on top would lighten the text.
TEST(MarkupDraw, DarkTextUnderAYellowHighlightStaysDark) {
    const QImage image = drawn(canvas(120, 80), [&](QPainter& painter) {
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(10, 10, 100, 60), Qt::AlignCenter, QStringLiteral("Ink"));
        // The box ends at x = 100 on a canvas 120 wide, which leaves a strip of bare paper to
        // compare with.
        MarkupAnnotation(Kind::highlight, {{0, 0}, {100, 80}}, ArrowColour::yellow).draw(painter);
    });
    // Solid black glyph pixels are still pure black.
    EXPECT_GT(matchingCount(image, [](const QColor& c) { return c == QColor(Qt::black); }), 20);
    // White paper is tinted: 0.35 of yellow multiplied in, 0.65 of white kept.
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 5, 5), QColor(255, 242, 166), 2));
    // Outside the highlight the paper is untouched.
    EXPECT_EQ(TestSupport::pixel(image, 110, 5), QColor(Qt::white));
}

TEST(MarkupDraw, FreehandStrokeFollowsTheSmoothedCurve) {
    const QColor blue = ArrowColour(ArrowColour::blue).color();
    const QImage image = drawn(canvas(100, 100), [&](QPainter& painter) {
        MarkupAnnotation(Kind::freehand, {{10, 50}, {90, 50}, {90, 90}}, ArrowColour::blue, 4).draw(painter);
    });
    // This pixel lies inside the straight first piece, from (10, 50) to (50, 50), so it must be
    // nearly the pure colour. The looser 40 further down allows for smoothed edges.
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 30, 50), blue, 2));
    // Half-way along the bend: (0.25, 0.5, 0.25) of (50, 50), (90, 50), (90, 70).
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 80, 55), blue, 40));
    // The corner sample itself is cut.
    EXPECT_EQ(TestSupport::pixel(image, 89, 49), QColor(Qt::white));
    // The last bend ends at the midpoint (90, 70); colour here shows that the stroke goes on to
    // the last point.
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 90, 89), blue, 40));
}

TEST(MarkupDraw, OnePointIsADotOfTheWidth) {
    const QColor red = ArrowColour(ArrowColour::red).color();
    const QImage image = drawn(canvas(100, 100), [&](QPainter& painter) {
        MarkupAnnotation(Kind::freehand, {{50, 50}}, ArrowColour::red, 10).draw(painter);
    });
    // The disc spans 45 to 55, but its outermost pixels are only partly covered and blend with the
    // white paper. Those within 2 of pure red therefore measure 8 across, not 10.
    EXPECT_EQ(matchingBounds(image, [&](const QColor& c) { return TestSupport::near(c, red, 2); }),
              QRect(46, 46, 8, 8));
    EXPECT_EQ(TestSupport::pixel(image, 56, 50), QColor(Qt::white));
}

// One bad coordinate suppresses the whole annotation, not just the piece next to it. Hit testing
// agrees: (10, 10) is a finite point of the stroke and still misses.
TEST(MarkupDraw, NonFinitePointsDrawNothing) {
    EXPECT_EQ(
        drawn(canvas(100, 100),
              [&](QPainter& painter) {
                  MarkupAnnotation(Kind::freehand, {{10, 10}, {nan, 50}, {90, 90}}, ArrowColour::red).draw(painter);
                  MarkupAnnotation(Kind::highlight, {{10, 10}, {50, nan}}, ArrowColour::red).draw(painter);
              }),
        canvas(100, 100));
    EXPECT_FALSE(
        MarkupAnnotation(Kind::freehand, {{10, 10}, {nan, 50}, {90, 90}}, ArrowColour::red).hitTest({10, 10}, 3));
}

TEST(MarkupDraw, LeavesThePainterStateAsItWas) {
    QImage image = canvas(100, 100);
    QPainter painter(&image);
    // An opacity other than the default shows that draw() restores the caller's value and does not
    // merely reset it to 1.
    painter.setOpacity(0.8);
    box.draw(painter);
    EXPECT_EQ(painter.opacity(), 0.8);
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
}

// A stroke that loops over itself many times, as a scribble does.
QList<QPointF> scribble(qsizetype count, QPointF centre, double radius) {
    QList<QPointF> points;
    for (qsizetype i = 0; i < count; ++i) {
        const double t = double(i) / 40;
        // The two sines trace a looping figure and the cosine shifts it slowly sideways, so passes
        // do not simply repeat. It stays within 1.3 radii of the centre across and 1 radius up and
        // down: radius 120 around (200, 150) spans at most 44 to 356 by 30 to 270, inside a 400 by
        // 300 canvas.
        points.append(centre + radius * QPointF(std::sin(3 * t) + 0.3 * std::cos(0.07 * i), std::sin(2 * t + 0.5)));
    }
    return points;
}

// count points evenly from a to b.
QList<QPointF> line(QPointF a, QPointF b, qsizetype count) {
    QList<QPointF> points;
    // Dividing by count - 1 puts the last point on b, so count must be at least 2.
    for (qsizetype i = 0; i < count; ++i)
        points.append(a + (b - a) * double(i) / double(count - 1));
    return points;
}

// A device rectangle of size with its centre near centre.
QRect around(QPointF centre, QSize size) {
    // The corner is rounded to whole pixels: centre (200, 150) and size 60 by 40 give the corner
    // (170, 130).
    return {(centre - QPointF(size.width(), size.height()) / 2).toPoint(), size};
}

// The painter's transform from image pixels to device pixels, and a device
// rectangle to repaint.
struct AreaRow {
    std::string name;
    MarkupAnnotation markup;
    double scale;
    // The offset is in device pixels, since the scale applies first: device = image * scale +
    // offset. Rows that aim at a point of the stroke repeat this sum.
    QPointF offset;
    QRect device;
    // Whether pieces away from the area are left out.
    bool leavesOut;
};

class MarkupAreaDraw : public testing::TestWithParam<AreaRow> {
protected:
    // Runs draw with the row's transform and passes it the repaint rectangle in image coordinates.
    // With clipped false, anything painted beyond that rectangle stays visible.
    QImage drawnThrough(const std::function<void(QPainter&, const QRectF& area)>& draw, bool clipped) const {
        const AreaRow& row = GetParam();
        return drawn(canvas(400, 300), [&](QPainter& painter) {
            // The clip has to be set before the transform, while painter coordinates are still
            // device pixels; later it would be moved and scaled too.
            if (clipped) painter.setClipRect(row.device);
            painter.translate(row.offset);
            painter.scale(row.scale, row.scale);
            // The inverse transform takes the device rectangle back to the image: at scale 2,
            // (100, 90) sized 90 by 30 becomes (50, 45) sized 45 by 15.
            draw(painter, painter.transform().inverted().mapRect(QRectF(row.device)));
        });
    }
};

TEST_P(MarkupAreaDraw, GivesTheWholeDrawingsPixelsInsideTheArea) {
    const MarkupAnnotation& markup = GetParam().markup;
    const auto whole = [&](QPainter& painter, const QRectF&) { markup.draw(painter); };
    const auto part = [&](QPainter& painter, const QRectF& area) { markup.draw(painter, area); };
    const QImage expected = drawnThrough(whole, true);
    // Without this, a rectangle that misses the stroke would compare two blank images and pass.
    ASSERT_NE(expected, canvas(400, 300)) << "the area shows part of the drawing";
    EXPECT_TRUE(drawnThrough(part, true) == expected);
    // Clipping hides whether pieces were skipped, so both drawings are repeated without it: they
    // differ only if the area version left something out. Rows with leavesOut false demand the
    // whole drawing.
    EXPECT_EQ(drawnThrough(part, false) != drawnThrough(whole, false), GetParam().leavesOut);
}

// The thin scribble is 1 * 0.4 = 0.4 device pixels wide and is drawn whole, while width 4 gives
// 1.6 and pieces are skipped. A line of two points, a dot and a highlight are also drawn whole.
// The thick line at y = 100.3 reaches down to 110.3, so it enters the area at y = 107 by its edge
// alone: choosing pieces by their centre line would lose it.
INSTANTIATE_TEST_SUITE_P(
    Table, MarkupAreaDraw,
    testing::Values(AreaRow{"scribble_through_the_middle",
                            MarkupAnnotation(Kind::freehand, scribble(3000, {200, 150}, 120), ArrowColour::red, 5),
                            1,
                            {},
                            around(scribble(3000, {200, 150}, 120)[700], {60, 40}),
                            true},
                    AreaRow{"wide_scribble_scaled_up",
                            MarkupAnnotation(Kind::freehand, scribble(3000, {80, 60}, 50), ArrowColour::blue, 40),
                            2.5,
                            {-3.3, 1.7},
                            QRect(40, 120, 90, 70),
                            true},
                    AreaRow{"fit_zoom_scribble",
                            MarkupAnnotation(Kind::freehand, scribble(3000, {450, 350}, 300), ArrowColour::orange, 5),
                            0.401,
                            {0.3, 0.6},
                            around(scribble(3000, {450, 350}, 300)[1700] * 0.401 + QPointF(0.3, 0.6), {31, 17}),
                            true},
                    AreaRow{"just_wider_than_a_device_pixel",
                            MarkupAnnotation(Kind::freehand, scribble(3000, {450, 350}, 300), ArrowColour::green, 4),
                            0.4,
                            {0.4, 0.2},
                            around(scribble(3000, {450, 350}, 300)[1700] * 0.4 + QPointF(0.4, 0.2), {31, 17}),
                            true},
                    AreaRow{"thin_scribble_reduced",
                            MarkupAnnotation(Kind::freehand, scribble(3000, {450, 350}, 300), ArrowColour::green, 1),
                            0.4,
                            {0.4, 0.2},
                            around(scribble(3000, {450, 350}, 300)[1700] * 0.4 + QPointF(0.4, 0.2), {31, 17}),
                            false},
                    AreaRow{"area_at_the_last_point",
                            MarkupAnnotation(Kind::freehand, scribble(2000, {200, 150}, 120), ArrowColour::black, 12),
                            1,
                            {},
                            around(scribble(2000, {200, 150}, 120).last(), {16, 13}),
                            true},
                    AreaRow{"area_at_the_first_point",
                            MarkupAnnotation(Kind::freehand, scribble(2000, {200, 150}, 120), ArrowColour::purple, 7),
                            1.5,
                            {-100, -75},
                            around(scribble(2000, {200, 150}, 120).first() * 1.5 - QPointF(100, 75), {9, 9}),
                            true},
                    AreaRow{
                        "only_a_stroke_edge_reaches_in",
                        MarkupAnnotation(Kind::freehand, line({10, 100.3}, {390, 100.3}, 381), ArrowColour::black, 20),
                        1,
                        {},
                        QRect(150, 107, 40, 20),
                        true},
                    AreaRow{"three_points",
                            MarkupAnnotation(Kind::freehand, {{10, 50}, {90, 50}, {90, 90}}, ArrowColour::blue, 4),
                            2,
                            {},
                            QRect(100, 90, 90, 30),
                            true},
                    AreaRow{"two_points",
                            MarkupAnnotation(Kind::freehand, {{10, 50}, {190, 150}}, ArrowColour::blue, 4),
                            1,
                            {},
                            QRect(90, 80, 30, 30),
                            false},
                    AreaRow{"dot",
                            MarkupAnnotation(Kind::freehand, {{50, 50}}, ArrowColour::red, 10),
                            1,
                            {},
                            QRect(40, 40, 8, 30),
                            false},
                    AreaRow{"highlight",
                            MarkupAnnotation(Kind::highlight, {{10, 10}, {300, 200}}, ArrowColour::yellow),
                            1.25,
                            {},
                            QRect(100, 100, 300, 100),
                            false}),
    TestSupport::RowName());

// Points appended to the first kept ones of a freehand change its drawing
// only inside appendedBounds.
struct AppendRow {
    std::string name;
    QList<QPointF> points;
    // How many leading points were there before the rest was appended.
    qsizetype kept;
    double width;
};

class MarkupAppend : public testing::TestWithParam<AppendRow> {};

TEST_P(MarkupAppend, ChangesTheDrawingOnlyInsideAppendedBounds) {
    const AppendRow& row = GetParam();
    const MarkupAnnotation after(Kind::freehand, row.points, ArrowColour::red, row.width);
    // Copying keeps the colour and width the same, so the two drawings can differ only through the
    // appended points.
    MarkupAnnotation before = after;
    before.points.resize(row.kept);
    // Rounded outwards to whole pixels, so that partly covered edge pixels count as inside.
    const QRect changed = after.appendedBounds(row.kept).toAlignedRect();
    const auto outside = [&](QImage image) {
        QPainter painter(&image);
        // With the default mode, painting a transparent colour would change nothing. Source mode
        // overwrites the pixels, which blanks the allowed area alike in both images.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(changed, Qt::transparent);
        return image;
    };
    const QImage old = drawn(canvas(400, 300), [&](QPainter& painter) { before.draw(painter); });
    const QImage now = drawn(canvas(400, 300), [&](QPainter& painter) { after.draw(painter); });
    // The stroke must really have changed, or the comparison below would prove nothing.
    ASSERT_NE(old, now);
    EXPECT_TRUE(outside(old) == outside(now));
    EXPECT_TRUE(after.appendedBounds(row.points.size()).isEmpty());
}

// Appending also removes old pixels. A third point replaces the line's second half, from (65, 55)
// to (80, 60), by a bend, so the area must cover the former end as well. In the last row the old
// tip at x = 250 disappears, because the new curve already turns back at x = 225.
INSTANTIATE_TEST_SUITE_P(
    Table, MarkupAppend,
    testing::Values(AppendRow{"dot_to_line", {{50, 50}, {80, 60}}, 1, 10},
                    AppendRow{"line_to_curve", {{50, 50}, {80, 60}, {60, 100}}, 2, 6},
                    AppendRow{"one_point_onto_a_scribble", scribble(1500, {200, 150}, 120), 1499, 5},
                    AppendRow{"many_points_across_a_scribble", scribble(1500, {200, 150}, 120), 1400, 17},
                    AppendRow{"back_over_its_own_end", {{50, 50}, {150, 50}, {250, 50}, {150, 52}}, 3, 20}),
    TestSupport::RowName());

} // namespace
