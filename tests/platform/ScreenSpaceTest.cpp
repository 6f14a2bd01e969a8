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

TEST_P(ScreenSpacePoints, ConvertBothWays) {
    const PointRow& row = GetParam();
    const ScreenSpace space(row.primary);
    EXPECT_EQ(space.toModel(row.qt), row.model);
    EXPECT_EQ(space.fromModel(row.model), row.qt);
}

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
    EXPECT_EQ(space.fromModel(QRectF(10, 1010, 100, 50)), QRectF(10, 20, 100, 50));
    // A second display above the primary.
    EXPECT_EQ(space.toModel(QRectF(0, -1440, 2560, 1440)), QRectF(0, 1080, 2560, 1440));
}

} // namespace
