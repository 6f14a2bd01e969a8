/*
 * Checks the pure geometry helpers: the zoom that fits an image into a viewport, the flip between
 * vertical origins, and the mapping from view coordinates to image pixels. The helpers keep no
 * state, so each case is its input and expected result.
 */
#include "document/CaptureGeometry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

struct FitRow {
    const char* name;
    double pixelWidth, pixelHeight, scale, viewportWidth, viewportHeight, zoom;
};

class FitZoom : public testing::TestWithParam<FitRow> {};

// The zoom is the smallest of the two viewport ratios and 1 / scale, with 48 taken off each
// viewport side first.
TEST_P(FitZoom, FitsWithMarginNeverAboveNaturalSize) {
    const FitRow& r = GetParam();
    EXPECT_DOUBLE_EQ(CaptureGeometry::fitZoom(r.pixelWidth, r.pixelHeight, r.scale, r.viewportWidth, r.viewportHeight),
                     r.zoom);
}

// A viewport 100 wide gives (100 - 48) / 1000 = 0.052. At 40 the remainder would be negative, so 1
// is used and 1 / 1000 results. A scale that is not finite and positive counts as 1, and an image
// without area gets 1 / scale.
INSTANTIATE_TEST_SUITE_P(Table, FitZoom,
                         testing::Values(FitRow{"fits_height", 2000, 1000, 2, 1048, 1048, 0.5},
                                         FitRow{"natural_size_cap", 2000, 1000, 2, 4048, 4048, 0.5},
                                         FitRow{"narrow_viewport", 1000, 10, 1, 100, 100000, 0.052},
                                         FitRow{"viewport_below_margin", 1000, 10, 1, 40, 100000, 0.001},
                                         FitRow{"scale_zero", 10, 10, 0, 10000, 10000, 1},
                                         FitRow{"scale_negative", 10, 10, -1, 10000, 10000, 1},
                                         FitRow{"scale_infinite", 10, 10, infinity, 10000, 10000, 1},
                                         FitRow{"zero_width_image", 0, 100, 2, 500, 500, 0.5},
                                         FitRow{"zero_height_image", 100, 0, 4, 500, 500, 0.25}),
                         TestSupport::RowName());

// The new top is height - y - rectangle height: 100 - 20 - 40 = 40, and flipping again gives 100 -
// 40 - 40 = 20.
TEST(FlipRect, ConvertsBetweenOriginsAndIsItsOwnInverse) {
    const QRectF flipped = CaptureGeometry::flipRect(QRectF(10, 20, 30, 40), 100);
    EXPECT_EQ(flipped, QRectF(10, 40, 30, 40));
    EXPECT_EQ(CaptureGeometry::flipRect(flipped, 100), QRectF(10, 20, 30, 40));
}

TEST(FlipRect, StandardisesNegativeSizes) {
    EXPECT_EQ(CaptureGeometry::flipRect(QRectF(40, 60, -30, -40), 100), QRectF(10, 40, 30, 40));
}

struct PixelRow {
    const char* name;
    QRectF rect;
    QRectF expected;
};

class PixelRect : public testing::TestWithParam<PixelRow> {};

// A 400 by 200 view over 800 by 400 pixels doubles each coordinate. The row past the right edge
// spans 700 to 900 and is cut at 800.
TEST_P(PixelRect, ScalesIntoImagePixelsAndClips) {
    EXPECT_EQ(CaptureGeometry::pixelRect(GetParam().rect, 400, 200, 800, 400), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PixelRect,
                         testing::Values(PixelRow{"inside", {50, 25, 100, 50}, {100, 50, 200, 100}},
                                         PixelRow{"past_right_edge", {350, 25, 100, 50}, {700, 50, 100, 100}},
                                         PixelRow{"negative_size", {150, 75, -100, -50}, {100, 50, 200, 100}},
                                         PixelRow{"outside", {500, 300, 10, 10}, QRectF()}),
                         TestSupport::RowName());

// This one lies off the top left, while the table's outside row lies off the bottom right.
TEST(PixelRect, OutsideIsTheNullRectangle) {
    EXPECT_TRUE(CaptureGeometry::pixelRect(QRectF(-50, -50, 10, 10), 400, 200, 800, 400).isNull());
}

} // namespace
