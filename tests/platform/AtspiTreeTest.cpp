#include "platform/AtspiTree.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// One 1920 × 1080 display whose application runs at its own scale.
const ScreenSpace space(DisplayLayout{LaidOutDisplay{1, QRect(0, 0, 1920, 1080), 1}});

struct ExtentsRow {
    std::string name;
    QRect units;
    double scale;
    // Nothing: the element has no place.
    std::optional<QRectF> points;
};

class AtspiTreeExtents : public testing::TestWithParam<ExtentsRow> {};

TEST_P(AtspiTreeExtents, AreReadAtTheApplicationsScale) {
    const ExtentsRow& row = GetParam();
    EXPECT_EQ(AtspiTree::inPoints(row.units, row.scale, space), row.points);
}

constexpr int unplaced = std::numeric_limits<int>::min();

INSTANTIATE_TEST_SUITE_P(
    Rows, AtspiTreeExtents,
    testing::Values(ExtentsRow{"unscaled", QRect(10, 20, 30, 40), 1, QRectF(10, 20, 30, 40)},
                    ExtentsRow{"scaleTwo", QRect(10, 20, 30, 40), 2, QRectF(20, 40, 60, 80)},
                    // A closed Qt menu, whose items keep their places.
                    ExtentsRow{"noSizeAtTheOrigin", QRect(0, 0, 0, 0), 1, QRectF(0, 0, 0, 0)},
                    ExtentsRow{"noSizeAtTheOriginAtScaleTwo", QRect(0, 0, 0, 0), 2, QRectF(0, 0, 0, 0)},
                    ExtentsRow{"noSizeAtScaleTwo", QRect(50, 60, 0, 0), 2, QRectF(100, 120, 0, 0)},
                    // GTK's mark of an element without a place.
                    ExtentsRow{"unplacedAtScaleTwo", QRect(unplaced, unplaced, 1, 1), 2, std::nullopt}),
    TestSupport::RowName());

} // namespace
