/*
 * Checks the conversions between Qt's coordinates, whose y grows downwards, and model coordinates,
 * whose y grows upwards from the primary display's bottom-left corner. The first tables use one
 * primary rectangle; the later ones use a shared three-display layout in which pixels and points
 * differ by each display's scale. Areas go from Qt points through model space to pixels, and
 * windows go from pixels to model space, so both directions of scaling are covered.
 */
#include "platform/ScreenSpace.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct PointRow {
    const char* name;
    QRectF primary;
    QPointF qt;
    QPointF model;
};

class ScreenSpacePoints : public testing::TestWithParam<PointRow> {};

// Both directions are checked from the same row, so a row also proves that the two conversions
// undo each other.
TEST_P(ScreenSpacePoints, ConvertBothWays) {
    const PointRow& row = GetParam();
    const ScreenSpace space(row.primary);
    EXPECT_EQ(space.toModel(row.qt), row.model);
    EXPECT_EQ(space.fromModel(row.model), row.qt);
}

// In the third row the primary starts at x 1280, so Qt's (100, 500) becomes x 100 - 1280 = -1180
// and y 1080 - 500 = 580.
INSTANTIATE_TEST_SUITE_P(Table, ScreenSpacePoints,
                         testing::Values(PointRow{"primary_top_left", {0, 0, 1920, 1080}, {0, 0}, {0, 1080}},
                                         PointRow{"primary_bottom_left", {0, 0, 1920, 1080}, {0, 1080}, {0, 0}},
                                         // A display left of the primary has negative model x.
                                         PointRow{
                                             "display_to_the_left", {1280, 0, 1920, 1080}, {100, 500}, {-1180, 580}},
                                         // A display below the primary has negative model y.
                                         PointRow{"display_below", {0, 0, 1920, 1080}, {10, 1500}, {10, -420}}),
                         TestSupport::RowName());

TEST(ScreenSpace, RectanglesKeepTheirSizeAndSwapTheirVerticalEdge) {
    const ScreenSpace space(QRectF(0, 0, 1920, 1080));
    // A 100 x 50 window whose top-left is at (10, 20) in Qt space has its
    // bottom-left at (10, 1080 - 70) in model space.
    EXPECT_EQ(space.toModel(QRectF(10, 20, 100, 50)), QRectF(10, 1010, 100, 50));
    // The way back subtracts the height as well: 1080 - 1010 - 50 = 20 is the top edge again.
    EXPECT_EQ(space.fromModel(QRectF(10, 1010, 100, 50)), QRectF(10, 20, 100, 50));
    // A second display above the primary.
    EXPECT_EQ(space.toModel(QRectF(0, -1440, 2560, 1440)), QRectF(0, 1080, 2560, 1440));
}

// A 1920 x 1080 primary at scale 1, a 2560 x 1440 display right of it at
// scale 2 (1280 x 720 points), and a 1024 x 768 display left of it at scale
// 1.5 (683 x 512 points, Qt rounding 682.67 up).
const ScreenSpace threeDisplays(DisplayLayout{
    {1, {0, 0, 1920, 1080}, 1}, {2, {1920, 0, 2560, 1440}, 2}, {3, {-1024, 0, 1024, 768}, 1.5}});

// Only sizes are divided, never origins: the second display stays at x 1920 while 2560 x 1440
// pixels become 1280 x 720 points. Its bottom edge is 720 points down from the top, which puts its
// frame at model y 1080 - 720 = 360.
TEST(ScreenSpace, EachDisplayKeepsItsTopLeftAndDividesItsSizeByItsScale) {
    EXPECT_EQ(threeDisplays.displays()[1].points(), QRect(1920, 0, 1280, 720));
    EXPECT_EQ(threeDisplays.displays()[2].points(), QRect(-1024, 0, 683, 512));
    EXPECT_EQ(threeDisplays.frame(threeDisplays.displays()[1]), QRectF(1920, 360, 1280, 720));
    EXPECT_EQ(threeDisplays.toModel(QPointF(0, 0)), QPointF(0, 1080));
}

struct AreaRow {
    const char* name;
    QRectF qtArea;
    QRect pixels;
};

class ScreenSpaceAreas : public testing::TestWithParam<AreaRow> {};

TEST_P(ScreenSpaceAreas, AreTheirDisplaysPixels) {
    const AreaRow& row = GetParam();
    EXPECT_EQ(threeDisplays.toPixels(threeDisplays.toModel(row.qtArea)), row.pixels);
}

// Offsets are scaled from the display's own corner: x 2020 is 100 points into the second display,
// giving 1920 + 100 * 2 = 2120. The clipped row has its centre at x 3190, just inside that
// display's right edge at 3200, so 50 of its 80 points remain, 100 pixels.
INSTANTIATE_TEST_SUITE_P(
    Table, ScreenSpaceAreas,
    testing::Values(AreaRow{"primary_frame", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
                    AreaRow{"scaled_frame", {1920, 0, 1280, 720}, {1920, 0, 2560, 1440}},
                    // 683 points times 1.5 would be 1024.5 pixels.
                    AreaRow{"fractional_frame", {-1024, 0, 683, 512}, {-1024, 0, 1024, 768}},
                    AreaRow{"area_on_scaled_display", {2020, 100, 50, 25}, {2120, 200, 100, 50}},
                    AreaRow{"clipped_to_the_display_holding_its_centre", {3150, 600, 80, 50}, {4380, 1200, 100, 100}},
                    AreaRow{"on_no_display", {5000, 5000, 10, 10}, {}}),
    TestSupport::RowName());

struct WindowRow {
    const char* name;
    QRect pixels;
    QRectF qtFrame;
    double scale;
};

class ScreenSpaceWindows : public testing::TestWithParam<WindowRow> {};

TEST_P(ScreenSpaceWindows, AreInThePointsOfTheDisplayHoldingMostOfThem) {
    const WindowRow& row = GetParam();
    EXPECT_EQ(threeDisplays.fromPixels(row.pixels), threeDisplays.toModel(row.qtFrame));
    ASSERT_NE(threeDisplays.displayHolding(row.pixels), nullptr);
    EXPECT_EQ(threeDisplays.displayHolding(row.pixels)->scale, row.scale);
}

// The window at x 1900 has 20 of its 200 pixels on the primary and 180 on the scaled display, so
// scale 2 applies to the whole of it: x is 1920 + (1900 - 1920) / 2 = 1910. Unlike an area, which
// turns into an empty rectangle when it is on no display, such a window still gets the primary's
// scale.
INSTANTIATE_TEST_SUITE_P(
    Table, ScreenSpaceWindows,
    testing::Values(WindowRow{"on_the_primary", {100, 200, 300, 400}, {100, 200, 300, 400}, 1},
                    WindowRow{"on_the_scaled_display", {2120, 200, 100, 50}, {2020, 100, 50, 25}, 2},
                    WindowRow{"mostly_on_the_scaled_display", {1900, 0, 200, 100}, {1910, 0, 100, 50}, 2},
                    WindowRow{"on_no_display_counts_on_the_primary", {9000, 9000, 10, 10}, {9000, 9000, 10, 10}, 1}),
    TestSupport::RowName());

} // namespace
