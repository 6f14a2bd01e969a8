/*
 * Checks two rectangle helpers: sameRect(), an exact comparison, and isFinite(), which looks at
 * all four stored values. Each has a table of rows run through one parameterised test.
 */
#include "document/Geometry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

struct RectRow {
    std::string name;
    QRectF a;
    QRectF b;
    bool same;
};

class SameRect : public testing::TestWithParam<RectRow> {};

TEST_P(SameRect, ComparesEveryCoordinateExactly) {
    const RectRow& row = GetParam();
    EXPECT_EQ(sameRect(row.a, row.b), row.same);
    // The swapped call checks that the order of the arguments does not matter.
    EXPECT_EQ(sameRect(row.b, row.a), row.same);
}

// QRectF's own == is fuzzy and would accept differences as small as 1e-13 next to 1, which these
// rows must tell apart. The row with another origin covers the same area but stores other numbers,
// so it differs. NaN never equals itself, so a rectangle holding it is not even the same as its
// own copy.
INSTANTIATE_TEST_SUITE_P(
    Table, SameRect,
    testing::Values(RectRow{"equal", QRectF(1, 2, 3, 4), QRectF(1, 2, 3, 4), true},
                    RectRow{"x_differs_below_fuzz", QRectF(1, 2, 3, 4), QRectF(1 + 1e-13, 2, 3, 4), false},
                    RectRow{"y_differs", QRectF(1, 2, 3, 4), QRectF(1, 2.5, 3, 4), false},
                    RectRow{"width_differs_below_fuzz", QRectF(0, 0, 200, 100), QRectF(0, 0, 200 + 1e-12, 100), false},
                    RectRow{"height_differs", QRectF(0, 0, 200, 100), QRectF(0, 0, 200, 99), false},
                    RectRow{"same_corners_other_origin", QRectF(0, 0, 10, 10), QRectF(10, 10, -10, -10), false},
                    RectRow{"not_a_number", QRectF(nan, 0, 1, 1), QRectF(nan, 0, 1, 1), false}),
    TestSupport::RowName());

struct FiniteRow {
    std::string name;
    QRectF rect;
    bool finite;
};

class FiniteRect : public testing::TestWithParam<FiniteRow> {};

TEST_P(FiniteRect, NeedsEveryCoordinateFinite) { EXPECT_EQ(isFinite(GetParam().rect), GetParam().finite); }

// A default QRectF is four zeros, so it is empty yet finite. The failing rows spoil one value at a
// time, so skipping any of the four checks fails a row.
INSTANTIATE_TEST_SUITE_P(Table, FiniteRect,
                         testing::Values(FiniteRow{"ordinary", QRectF(-5, 2, 3, 4), true},
                                         FiniteRow{"empty", QRectF(), true},
                                         FiniteRow{"x_nan", QRectF(nan, 0, 1, 1), false},
                                         FiniteRow{"y_infinite", QRectF(0, -infinity, 1, 1), false},
                                         FiniteRow{"width_infinite", QRectF(0, 0, infinity, 1), false},
                                         FiniteRow{"height_nan", QRectF(0, 0, 1, nan), false}),
                         TestSupport::RowName());

} // namespace
