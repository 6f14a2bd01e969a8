/*
 * Checks the rectangle, corner radius and insets that NotchReceiptGeometry works out from a screen
 * and the two free areas beside its notch, and the displays for which it yields nothing. Positions
 * are in points with y growing upwards, so the frame's y is its lower edge. The rows are worked by
 * hand and compared exactly. The last tests cover the choice among several displays, the real
 * displays, and equality.
 */
#include "workflow/NotchReceiptGeometry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// QRectF's == is fuzzy; geometry compares exactly.
std::array<double, 4> edges(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// The top edge lies at 300 + 982 = 1282, so the 32-point areas beside the notch start at 1250. The
// negative x puts the screen to the left of the origin.
const QRectF screen(-1512, 300, 1512, 982);
// Ends at -1512 + 660.5 = -851.5, and the right area starts at -659.5, which leaves a notch 192
// points wide.
const QRectF leftArea(-1512, 1250, 660.5, 32);
const QRectF rightArea(-659.5, 1250, 659.5, 32);

struct GeometryRow {
    std::string name;
    double scale;
    double topInset;
    QRectF left;
    QRectF right;
    QRectF frame;
    double radius;
    double leftInset;
    double rightInset;
};

class NotchGeometry : public testing::TestWithParam<GeometryRow> {};

TEST_P(NotchGeometry, WorkedNumbers) {
    const GeometryRow& row = GetParam();
    const auto geometry =
        NotchReceiptGeometry::compute(screen, true, true, false, row.topInset, row.scale, row.left, row.right);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(edges(geometry->frame), edges(row.frame));
    EXPECT_EQ(geometry->radius, row.radius);
    // The frame reaches up into the notch by its own corner radius: with a 32-point inset the
    // notch ends at 1250 and the frame's top is 1202 + 60 = 1262.
    EXPECT_EQ(geometry->overlap, row.radius);
    EXPECT_EQ(geometry->leftInset, row.leftInset);
    EXPECT_EQ(geometry->rightInset, row.rightInset);
    // The frame may be wider than the visible receipt; the insets take off the difference at each
    // side.
    const QRectF content = geometry->contentRect();
    EXPECT_EQ(content.left(), row.frame.left() + row.leftInset);
    EXPECT_EQ(content.right(), row.frame.right() - row.rightInset);
}

// At scale 2 the edges -851.5 and -659.5 move in by one pixel, 0.5, to -851 and -660, a width of
// 191. At scale 1 they are first brought to whole pixels, -851 and -660, then moved in by 1 to
// -850 and -661, a width of 189. In the fractional row -862.2 goes to -862 and then to -861.5; the
// frame keeps whole points, so the left inset carries the remaining 0.5, and the right side works
// likewise.
INSTANTIATE_TEST_SUITE_P(
    Displays, NotchGeometry,
    testing::Values(GeometryRow{"retina", 2, 32, leftArea, rightArea, QRectF(-851, 1202, 191, 60), 12, 0, 0},
                    GeometryRow{"standard", 1, 32, leftArea, rightArea, QRectF(-850, 1202, 189, 60), 12, 0, 0},
                    GeometryRow{"shallowInset", 2, 20, leftArea, rightArea, QRectF(-851, 1214, 191, 56), 8, 0, 0},
                    GeometryRow{"deepInset", 2, 40, leftArea, rightArea, QRectF(-851, 1194, 191, 60), 12, 0, 0},
                    GeometryRow{"fractionalEdges", 2, 32, QRectF(-1512, 1250, 1512 - 862.2, 32),
                                QRectF(-862.2 + 212.4, 1250, 100, 32), QRectF(-862, 1202, 212, 60), 12, 0.5, 0.5}),
    TestSupport::RowName());

TEST(NotchGeometry, ContentStartsOneDevicePixelInsideTheNotch) {
    const auto geometry = NotchReceiptGeometry::compute(screen, true, true, false, 32, 2, leftArea, rightArea);
    ASSERT_TRUE(geometry);
    // Half a point is one device pixel at scale 2.
    EXPECT_EQ(geometry->contentRect().left(), -851.5 + 0.5);
    EXPECT_EQ(geometry->contentRect().right(), -659.5 - 0.5);
}

// The inputs that can rule a display out. Scale and screen stay fixed, so a row that gives no
// geometry does so because of these values.
struct NoneRow {
    std::string name;
    bool builtIn;
    bool active;
    bool asleep;
    double topInset;
    std::optional<QRectF> left;
    std::optional<QRectF> right;
};

class NoNotch : public testing::TestWithParam<NoneRow> {};

TEST_P(NoNotch, YieldsNoGeometry) {
    const NoneRow& row = GetParam();
    EXPECT_FALSE(NotchReceiptGeometry::compute(screen, row.builtIn, row.active, row.asleep, row.topInset, 2, row.left,
                                               row.right));
}

// The notch widths: 99.5 points, and exactly half the screen's 1512.
const QRectF narrowRight(-851.5 + 99.5, 1250, 100, 32);
const QRectF halfRight(-851.5 + 756, 1250, 100, 32);

// Each row differs from a display that does have a notch in a single respect. The last two bound
// the gap: 99.5 points is too narrow, and 756, exactly half of 1512, is already too wide.
INSTANTIATE_TEST_SUITE_P(Displays, NoNotch,
                         testing::Values(NoneRow{"external", false, true, false, 32, leftArea, rightArea},
                                         NoneRow{"inactive", true, false, false, 32, leftArea, rightArea},
                                         NoneRow{"asleep", true, true, true, 32, leftArea, rightArea},
                                         NoneRow{"noTopInset", true, true, false, 0, leftArea, rightArea},
                                         NoneRow{"noLeftArea", true, true, false, 32, std::nullopt, rightArea},
                                         NoneRow{"noRightArea", true, true, false, 32, leftArea, std::nullopt},
                                         NoneRow{"narrowGap", true, true, false, 32, leftArea, narrowRight},
                                         NoneRow{"halfScreenGap", true, true, false, 32, leftArea, halfRight}),
                         TestSupport::RowName());

TEST(NotchGeometry, DetectTakesTheFirstDisplayWithANotch) {
    // Has the same inset and areas as the built-in display, so only its not being built in makes
    // the search pass it over.
    NotchDisplay external{QRectF(0, 0, 1920, 1080), false, true, false, 32, 1, leftArea, rightArea};
    NotchDisplay builtIn{screen, true, true, false, 32, 2, leftArea, rightArea};
    const auto geometry = NotchReceiptGeometry::detect([&] { return std::vector{external, builtIn}; });
    ASSERT_TRUE(geometry);
    EXPECT_EQ(edges(geometry->frame), edges(QRectF(-851, 1202, 191, 60)));
    EXPECT_FALSE(NotchReceiptGeometry::detect([&] { return std::vector{external}; }));
}

TEST(NotchGeometry, RealDisplaysHaveNoNotch) {
    // There must be a display to look at, or the missing geometry would prove nothing.
    EXPECT_FALSE(systemNotchDisplays().empty());
    EXPECT_FALSE(NotchReceiptGeometry::detect());
}

TEST(NotchGeometry, EqualityComparesEveryNumberExactly) {
    const auto a = NotchReceiptGeometry::compute(screen, true, true, false, 32, 2, leftArea, rightArea);
    auto b = a;
    EXPECT_TRUE(*a == *b);
    // The inset was 0; even a difference far below a pixel has to count.
    b->rightInset = 1e-9;
    EXPECT_FALSE(*a == *b);
}

} // namespace
