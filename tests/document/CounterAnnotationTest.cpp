/*
 * Checks a numbered disc: which values are valid, where it is hit, how it moves and resizes, which
 * ink its digits take and how it is painted. Tables of rows feed the parameterised suites, and
 * single tests cover the rest. The geometry tests compare returned values, while most drawing
 * tests paint on an image and then measure its pixels, holding the painted digits to the same
 * width limit as numberLine().
 */
#include "document/CounterAnnotation.h"

#include "AnnotationTestImages.h"
#include "TestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace AnnotationTestImages;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Each call makes a new id, so tests that compare ids or whole counters derive both sides from one
// counter.
CounterAnnotation counter(QPointF centre, int number, double diameter, ArrowColour colour = ArrowColour::red) {
    return CounterAnnotation(QUuid::createUuid(), centre, number, diameter, colour);
}

// All three channels must be low, so the mid-grey ring on a white disc does not widen the measured
// digits.
bool isDark(const QColor& c) { return c.red() < 80 && c.green() < 80 && c.blue() < 80; }

struct ValidityRow {
    const char* name;
    QPointF centre;
    int number;
    double diameter;
    bool valid;
};

class CounterValidity : public testing::TestWithParam<ValidityRow> {};

TEST_P(CounterValidity, FollowsNumberDiameterAndFiniteness) {
    const ValidityRow& row = GetParam();
    EXPECT_EQ(counter(row.centre, row.number, row.diameter).isValid(), row.valid);
}

// Both ranges include their ends: numbers 1 to 999 and diameters 24 to 192. Each failing row
// breaks one rule only, so no other rule can hide a missing check.
INSTANTIATE_TEST_SUITE_P(
    Table, CounterValidity,
    testing::Values(
        ValidityRow{"number_0", {50, 50}, 0, 40, false}, ValidityRow{"number_1", {50, 50}, 1, 40, true},
        ValidityRow{"number_999", {50, 50}, 999, 40, true}, ValidityRow{"number_1000", {50, 50}, 1000, 40, false},
        ValidityRow{"diameter_23_9", {50, 50}, 5, 23.9, false}, ValidityRow{"diameter_24", {50, 50}, 5, 24, true},
        ValidityRow{"diameter_192", {50, 50}, 5, 192, true}, ValidityRow{"diameter_192_1", {50, 50}, 5, 192.1, false},
        ValidityRow{"diameter_nan", {50, 50}, 5, nan, false},
        ValidityRow{"diameter_infinite", {50, 50}, 5, std::numeric_limits<double>::infinity(), false},
        ValidityRow{"centre_nan", {nan, 50}, 5, 40, false}),
    TestSupport::RowName());

TEST(CounterAnnotation, BoundsAndCircularHitTest) {
    const CounterAnnotation c = counter({100, 100}, 1, 40);
    EXPECT_EQ(c.bounds(), QRectF(80, 80, 40, 40));
    // The bounding square's corner is outside the circle.
    EXPECT_FALSE(c.hitTest({80, 80}, 0));
    // The directions have length 1, so the factor is the distance from the centre. The radius is
    // 20: 20.5 misses without tolerance, while 20.4 hits because a tolerance of 0.5 reaches to
    // 20.5.
    for (const QPointF direction : {QPointF(1, 0), QPointF(0, -1), QPointF(M_SQRT1_2, M_SQRT1_2)}) {
        EXPECT_TRUE(c.hitTest(QPointF(100, 100) + 20 * direction, 0));
        EXPECT_FALSE(c.hitTest(QPointF(100, 100) + 20.5 * direction, 0));
        EXPECT_TRUE(c.hitTest(QPointF(100, 100) + 20.4 * direction, 0.5));
    }
}

TEST(CounterAnnotation, MovedAndEquality) {
    const CounterAnnotation c = counter({10, 20}, 3, 40, ArrowColour::blue);
    const CounterAnnotation moved = c.moved(5, -5);
    EXPECT_EQ(moved.centre, QPointF(15, 15));
    EXPECT_EQ(moved.id, c.id);
    EXPECT_FALSE(moved == c);
    // Whole-number offsets are exact in doubles, so moving back restores the very same centre.
    EXPECT_TRUE(moved.moved(-5, 5) == c);
    CounterAnnotation renumbered = c;
    renumbered.number = 4;
    EXPECT_FALSE(renumbered == c);
}

struct ResizeRow {
    const char* name;
    TextResizeHandle handle;
    QPointF pointer;
    double diameter;
    QPointF centre;
};

class CounterResize : public testing::TestWithParam<ResizeRow> {};

// A counter at (100, 100) with diameter 40: its square is (80, 80)–(120, 120).
TEST_P(CounterResize, ScalesAwayFromTheFixedCorner) {
    const ResizeRow& row = GetParam();
    const CounterAnnotation before = counter({100, 100}, 7, 40);
    const CounterAnnotation after = before.resized(row.handle, row.pointer);
    EXPECT_DOUBLE_EQ(after.diameter, row.diameter);
    EXPECT_DOUBLE_EQ(after.centre.x(), row.centre.x());
    EXPECT_DOUBLE_EQ(after.centre.y(), row.centre.y());
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.number, 7);
}

// The corner opposite the handle stays put, and the new diameter is the mean of the pointer's
// horizontal and vertical distances from it, held to 24 to 192. For bottom_right the fixed corner
// is (80, 80), the distances are 60 and 70, the diameter is 65 and the centre 80 + 32.5 = 112.5.
// Past the fixed corner the distances are negative, so the smallest disc remains. A side handle
// changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, CounterResize,
    testing::Values(ResizeRow{"bottom_right", TextResizeHandle::bottomRight, {140, 150}, 65, {112.5, 112.5}},
                    ResizeRow{"top_left", TextResizeHandle::topLeft, {60, 70}, 55, {92.5, 92.5}},
                    ResizeRow{"top_right", TextResizeHandle::topRight, {130, 50}, 60, {110, 90}},
                    ResizeRow{"past_the_fixed_corner", TextResizeHandle::bottomRight, {0, 0}, 24, {92, 92}},
                    ResizeRow{"far_away", TextResizeHandle::bottomLeft, {-1000, 1000}, 192, {24, 176}},
                    ResizeRow{"side_handle", TextResizeHandle::right, {300, 100}, 40, {100, 100}}),
    TestSupport::RowName());

struct InkRow {
    const char* name;
    ArrowColour colour;
    bool dark;
};

class CounterInk : public testing::TestWithParam<InkRow> {};

TEST_P(CounterInk, DigitsContrastWithTheDisc) {
    const InkRow& row = GetParam();
    const CounterAnnotation c = counter({60, 60}, 8, 96, row.colour);
    EXPECT_EQ(c.usesDarkText(), row.dark);
    const QColor text = row.dark ? QColor(Qt::black) : QColor(Qt::white);
    EXPECT_EQ(c.textColour(), text);

    // The grey canvas is far from both black and white, so it adds nothing to the ink count below.
    const QImage image = drawn(canvas(120, 120, QColor(128, 128, 128)), [&](QPainter& painter) { c.draw(painter); });
    // Below the digits, inside the ring, the disc shows its colour.
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 60, 96), row.colour.color(), 2));
    // The digits are drawn in the chosen ink.
    EXPECT_GT(matchingCount(image, [&](const QColor& c) { return TestSupport::near(c, text, 30); }), 100);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CounterInk,
    testing::Values(InkRow{"red", ArrowColour::red, true}, InkRow{"orange", ArrowColour::orange, true},
                    InkRow{"yellow", ArrowColour::yellow, true}, InkRow{"green", ArrowColour::green, true},
                    InkRow{"blue", ArrowColour::blue, false}, InkRow{"purple", ArrowColour::purple, false},
                    InkRow{"black", ArrowColour::black, false}, InkRow{"white", ArrowColour::white, true}),
    TestSupport::RowName());

TEST(CounterNumberLine, ThreeDigitsShrinkToFitASmallDisc) {
    const CounterAnnotation::NumberLine line = counter({0, 0}, 888, 24).numberLine();
    EXPECT_LT(line.fontSize, 0.52 * 24);
    // The limit is 0.7 * 24 = 16.8. The lower bound of 12 catches digits shrunk much further than
    // the limit asks.
    EXPECT_LE(line.frame.inkBounds().width(), 0.7 * 24);
    EXPECT_GT(line.frame.inkBounds().width(), 0.5 * 24);
}

TEST(CounterNumberLine, OneDigitKeepsTheStartSize) {
    const CounterAnnotation::NumberLine line = counter({0, 0}, 1, 192).numberLine();
    // The start size is 0.52 * 192 = 99.84; a single digit fits at that size, so no shrinking may
    // touch it.
    EXPECT_DOUBLE_EQ(line.fontSize, 0.52 * 192);
    EXPECT_LE(line.frame.inkBounds().width(), 0.7 * 192);
}

TEST(CounterDraw, ThreeDigitsOnTheSmallestDiscStayWithinTheWidthRule) {
    // Drawn ten times enlarged so the digits' width can be measured in pixels.
    const QImage image = drawn(canvas(400, 400), [&](QPainter& painter) {
        painter.scale(10, 10);
        counter({20, 20}, 888, 24, ArrowColour::red).draw(painter);
    });
    const QRect digits = matchingBounds(image, isDark);
    ASSERT_FALSE(digits.isNull());
    // The disc is 240 pixels wide here, so the limit is 168 pixels, plus 2 for partly covered
    // edges.
    EXPECT_LE(digits.width(), 0.7 * 24 * 10 + 2);
    EXPECT_GE(digits.width(), 0.6 * 24 * 10);
}

TEST(CounterDraw, InkOfTheDigitsIsCentredOnTheCentre) {
    const CounterAnnotation c = counter({100, 100}, 47, 160, ArrowColour::white);
    const QImage image = drawn(canvas(200, 200), [&](QPainter& painter) { c.draw(painter); });
    const QRect digits = matchingBounds(image, isDark);
    ASSERT_FALSE(digits.isNull());
    // QRect::center() rounds down to whole pixels, which QRectF avoids: columns 60 to 139 give 99
    // there but 100 here.
    const QPointF middle = QRectF(digits).center();
    EXPECT_NEAR(middle.x(), 100, 1.5);
    EXPECT_NEAR(middle.y(), 100, 1.5);
    EXPECT_NEAR(digits.width(), c.numberLine().frame.inkBounds().width(), 2);
    // The ring is the digits' ink at 40%: grey on white, inside the disc's edge.
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 100, 21), QColor(153, 153, 153), 12));
    // The disc's top edge is at y = 100 - 80 = 20, so row 18 must keep the canvas's white: the
    // ring may not spill outwards.
    EXPECT_EQ(TestSupport::pixel(image, 100, 18), QColor(Qt::white));
}

TEST(CounterDraw, LeavesThePainterStateAsItWas) {
    QImage image = canvas(100, 100);
    // Declared after the image so that it is destroyed first; a painter must not outlive its paint
    // device.
    QPainter painter(&image);
    // The pen and the translation differ from a new painter's, so a draw that reset them to
    // defaults would fail too. The brush stays at its default, which shows up one left behind.
    const QPen pen(QColor(1, 2, 3), 3);
    painter.setPen(pen);
    painter.translate(3, 4);
    counter({40, 40}, 12, 48).draw(painter);
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.transform(), QTransform::fromTranslate(3, 4));
    EXPECT_EQ(painter.brush().style(), Qt::NoBrush);
}

TEST(CounterDraw, NonFiniteGeometryDrawsNothing) {
    EXPECT_EQ(drawn(canvas(100, 100),
                    [&](QPainter& painter) {
                        // Only one value is NaN in each call; the rest are valid, so that value
                        // alone must stop the drawing.
                        counter({nan, 40}, 1, 40).draw(painter);
                        counter({40, 40}, 1, nan).draw(painter);
                    }),
              canvas(100, 100));
}

} // namespace
