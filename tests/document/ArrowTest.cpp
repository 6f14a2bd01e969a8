/*
 * Checks the arrow annotation from its colour table up to the pixels it paints. Colours are
 * compared with a table of names and components, then with the ink chosen for a painter's image.
 * Validity, head shape and hit testing run as parameterised tables, so a new case is one more row
 * in the matching instantiation. The drawing test takes its wing probes from headPoints(), which
 * ties the painted result to the geometry tested before it.
 */
#include "document/Arrow.h"

#include "TestSupport.h"

#include <QColorSpace>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// NaN compares false with both < and >, so a range check written as width < 1 || width > 40 would
// let it through. The rows that use it require such values to be refused.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(ArrowColour, RawValuesAndColoursFollowTheTable) {
    struct Row {
        ArrowColour colour;
        const char* rawValue;
        double red, green, blue;
    };
    const Row rows[] = {
        {ArrowColour::red, "Red", 0.95, 0.22, 0.18},     {ArrowColour::orange, "Orange", 1.0, 0.5, 0.0},
        {ArrowColour::yellow, "Yellow", 1.0, 0.85, 0.0}, {ArrowColour::green, "Green", 0.1, 0.65, 0.3},
        {ArrowColour::blue, "Blue", 0.05, 0.4, 0.95},    {ArrowColour::purple, "Purple", 0.6, 0.2, 0.85},
        {ArrowColour::black, "Black", 0.0, 0.0, 0.0},    {ArrowColour::white, "White", 1.0, 1.0, 1.0},
    };
    // The rows must stand in the order of allCases(), because the loop pairs them by index.
    // Asserting equal sizes first keeps that indexing in bounds when a colour is added.
    ASSERT_EQ(ArrowColour::allCases().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.rawValue);
        EXPECT_EQ(ArrowColour::allCases()[i], row.colour);
        EXPECT_EQ(row.colour.rawValue(), QString::fromLatin1(row.rawValue));
        EXPECT_EQ(ArrowColour::fromRawValue(QString::fromLatin1(row.rawValue)), row.colour);
        const QColor colour = row.colour.color();
        // QColor keeps 16 bits per component.
        EXPECT_NEAR(colour.redF(), row.red, 1e-4);
        EXPECT_NEAR(colour.greenF(), row.green, 1e-4);
        EXPECT_NEAR(colour.blueF(), row.blue, 1e-4);
        EXPECT_EQ(colour.alphaF(), 1.0);
    }
}

// The lookup neither folds case nor trims: "Red " with its trailing space yields no value, and
// neither does the empty string.
TEST(ArrowColour, RawValueMustMatchExactly) {
    for (const char* text : {"red", "RED", "Red ", "", "Grey"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ArrowColour::fromRawValue(QString::fromLatin1(text)).has_value());
    }
}

TEST(ArrowColour, InkIsConvertedIntoTheImageColourSpace) {
    QImage srgb(4, 4, QImage::Format_ARGB32_Premultiplied);
    srgb.setColorSpace(QColorSpace(QColorSpace::SRgb));
    QImage p3(4, 4, QImage::Format_ARGB32_Premultiplied);
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    // The painters are declared after their images and so are destroyed first; a QPainter must end
    // before its paint device goes away.
    QPainter onSrgb(&srgb);
    QPainter onP3(&p3);
    EXPECT_EQ(ArrowColour(ArrowColour::red).ink(onSrgb), ArrowColour(ArrowColour::red).color());
    const QColor inP3 = ArrowColour(ArrowColour::red).ink(onP3);
    // Display P3 is wider, so the same red needs less saturated components.
    EXPECT_LT(inP3.redF(), 0.95f);
    EXPECT_GT(inP3.greenF(), 0.22f);
}

struct ValidityRow {
    const char* name;
    QPointF start, end;
    double width;
    bool valid;
};

class ArrowValidity : public testing::TestWithParam<ValidityRow> {};

TEST_P(ArrowValidity, FollowsLengthWidthAndFiniteness) {
    const ValidityRow& row = GetParam();
    EXPECT_EQ(Arrow(row.start, row.end, ArrowColour::red, row.width).isValid(), row.valid);
}

// The limits are inclusive: a length of 2 and widths of 1 and 40 pass, while (10, 10) to (11, 11)
// fails with a length of about 1.41.
INSTANTIATE_TEST_SUITE_P(
    Table, ArrowValidity,
    testing::Values(
        ValidityRow{"too_short", {10, 10}, {11, 11}, 5, false}, ValidityRow{"length_two", {10, 10}, {12, 10}, 5, true},
        ValidityRow{"width_half", {0, 0}, {50, 0}, 0.5, false}, ValidityRow{"width_41", {0, 0}, {50, 0}, 41, false},
        ValidityRow{"width_1", {0, 0}, {50, 0}, 1, true}, ValidityRow{"width_40", {0, 0}, {50, 0}, 40, true},
        ValidityRow{"width_nan", {0, 0}, {50, 0}, nan, false},
        ValidityRow{"width_infinite", {0, 0}, {50, 0}, std::numeric_limits<double>::infinity(), false},
        ValidityRow{"start_nan", {nan, 0}, {50, 0}, 5, false}, ValidityRow{"end_nan", {0, 0}, {50, nan}, 5, false}),
    TestSupport::RowName());

TEST(Arrow, DefaultsAndIdentity) {
    const Arrow arrow({0, 0}, {10, 0});
    EXPECT_EQ(arrow.colour, ArrowColour::red);
    EXPECT_EQ(arrow.width, 5);
    EXPECT_FALSE(arrow.id.isNull());
    EXPECT_NE(arrow.id, Arrow({0, 0}, {10, 0}).id);
}

TEST(Arrow, MovedKeepsIdentityColourAndWidth) {
    const Arrow arrow({1, 2}, {30, 40}, ArrowColour::blue, 7);
    const Arrow moved = arrow.moved(5, -3);
    EXPECT_EQ(moved.id, arrow.id);
    EXPECT_EQ(moved.colour, ArrowColour::blue);
    EXPECT_EQ(moved.width, 7);
    EXPECT_EQ(moved.start, QPointF(6, -1));
    EXPECT_EQ(moved.end, QPointF(35, 37));
    EXPECT_FALSE(moved == arrow);
    // Moving back gives an exactly equal arrow because these small whole numbers add and subtract
    // in a double without rounding.
    EXPECT_TRUE(moved.moved(-5, 3) == arrow);
}

TEST(Arrow, EqualityIsExact) {
    const Arrow arrow({0, 0}, {100, 0});
    Arrow nudged = arrow;
    // QPointF's own == is fuzzy and would take 100 and 100 + 1e-12 for the same value. Arrow
    // therefore has to compare its coordinates exactly, or this nudge would pass as no change.
    nudged.end.setX(100 + 1e-12);
    EXPECT_FALSE(nudged == arrow);
    EXPECT_TRUE(Arrow(arrow) == arrow);
}

struct HeadRow {
    const char* name;
    double length, width, headLength;
};

class ArrowHead : public testing::TestWithParam<HeadRow> {};

// Length 100 with width 5 gives max(10, 25) = 25, cut to the cap of 4.8 * 5 = 24. With width 20
// the floor of 40 beats the quarter of 25 and stays under the cap of 96.
TEST_P(ArrowHead, LengthIsAQuarterBetweenTwiceAndFourPointEightTimesTheWidth) {
    const HeadRow& row = GetParam();
    const Arrow arrow({0, 0}, {row.length, 0}, ArrowColour::red, row.width);
    const auto [first, second] = arrow.headPoints();
    // The wings open 30 degrees either side of the shaft, back from the tip.
    const double back = row.headLength * std::cos(M_PI / 6);
    const double side = row.headLength * std::sin(M_PI / 6);
    EXPECT_NEAR(first.x(), row.length - back, 1e-9);
    EXPECT_NEAR(first.y(), side, 1e-9);
    EXPECT_NEAR(second.x(), row.length - back, 1e-9);
    EXPECT_NEAR(second.y(), -side, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, ArrowHead,
                         testing::Values(HeadRow{"capped_at_4_8_widths", 100, 5, 24},
                                         HeadRow{"floor_of_2_widths", 100, 20, 40},
                                         HeadRow{"quarter_length", 60, 10, 20}),
                         TestSupport::RowName());

// Equal ends give no direction, so the head falls back to positive x. Its length is the floor,
// max(2 * 5, 0) = 10, which puts both wings at an x of about 1.34.
TEST(ArrowHead, ZeroLengthPointsAlongPositiveX) {
    const auto [first, second] = Arrow({10, 10}, {10, 10}, ArrowColour::red, 5).headPoints();
    EXPECT_NEAR(first.x(), 10 - 10 * std::cos(M_PI / 6), 1e-9);
    EXPECT_NEAR(second.x(), first.x(), 1e-9);
}

struct HitRow {
    const char* name;
    QPointF point;
    double tolerance;
    bool hit;
};

class ArrowHitTest : public testing::TestWithParam<HitRow> {};

// The reach includes its limit: a point 3 away from the shaft hits at tolerance 1, since 1 + 2 =
// 3, and misses at 0.5, since 2.5 is less than 3. Past the tail the distance counts from the end
// point, so 2.5 hits and 4 misses.
TEST_P(ArrowHitTest, ReachesToleranceAndHalfTheWidth) {
    // Width 4, from (0, 50) to (100, 50): head length min(max(8, 25), 19.2) = 19.2.
    const Arrow arrow({0, 50}, {100, 50}, ArrowColour::red, 4);
    EXPECT_EQ(arrow.hitTest(GetParam().point, GetParam().tolerance), GetParam().hit);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArrowHitTest,
    testing::Values(HitRow{"beside_shaft_tolerance_1", {50, 53}, 1, true},
                    HitRow{"beside_shaft_tolerance_half", {50, 53}, 0.5, false},
                    HitRow{"past_the_tail", {-2.5, 50}, 0.5, true}, HitRow{"far_past_the_tail", {-4, 50}, 0.5, false},
                    // Outer end of the first wing: (100 - 19.2 cos 30°, 50 + 19.2 sin 30°), far off the shaft.
                    HitRow{"wing_end", {100 - 19.2 * 0.8660254037844386, 50 + 9.6}, 0, true},
                    HitRow{"beyond_wing_end", {100 - 19.2 * 0.8660254037844386 - 4, 50 + 9.6 + 2}, 0, false}),
    TestSupport::RowName());

TEST(ArrowDraw, StrokesShaftAndOpenHeadWhereTheGeometrySays) {
    QImage image = TestSupport::solidImage(120, 100);
    const Arrow arrow({10, 50}, {110, 50}, ArrowColour::blue, 4);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        arrow.draw(painter);
    }
    const QColor blue = ArrowColour(ArrowColour::blue).color();
    // The head is 19.2 long here, so the wings end near (93.4, 59.6) and (93.4, 40.4) and the
    // probes land on (94, 58) and (94, 40). The open-head probe at (93, 55) lies between the
    // shaft, which reaches down to 52, and the lower wing.
    const auto [first, second] = arrow.headPoints();
    // Shaft middle, tip and both wing ends (pulled one pixel towards the tip so
    // the round cap surely covers the probe) are blue; top-left origin, not mirrored.
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 60, 50), blue, 2));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, 109, 50), blue, 2));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, int(first.x()) + 1, int(first.y()) - 1), blue, 40));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(image, int(second.x()) + 1, int(second.y())), blue, 40));
    // The head is open: the middle of the triangle between the wings stays white.
    EXPECT_EQ(TestSupport::pixel(image, int(first.x()), 55), QColor(Qt::white));
    EXPECT_EQ(TestSupport::pixel(image, 60, 80), QColor(Qt::white));
}

TEST(ArrowDraw, LeavesThePainterStateAsItWas) {
    QImage image = TestSupport::solidImage(120, 100);
    QPainter painter(&image);
    // Every pen property is set to something unusual, so that a pen left behind by draw() cannot
    // equal it by chance.
    const QPen pen(QColor(1, 2, 3), 1.5, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(QColor(9, 9, 9));
    Arrow({10, 10}, {90, 90}, ArrowColour::green, 8).draw(painter);
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.brush().color(), QColor(9, 9, 9));
}

TEST(ArrowDraw, ShorterThanTwoPixelsDrawsNothing) {
    QImage image = TestSupport::solidImage(120, 100);
    // This copy shares its pixels with image until something is painted; QImage then detaches, so
    // before keeps the untouched state.
    const QImage before = image;
    {
        QPainter painter(&image);
        // Width 20 is valid, so only the length of about 1.41 keeps this arrow from being drawn.
        Arrow({50, 50}, {51, 51}, ArrowColour::black, 20).draw(painter);
    }
    EXPECT_EQ(image, before);
}

} // namespace
