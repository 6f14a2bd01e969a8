/*
 * Tests the resize handles as plain functions of a rectangle: which edges they move, where they
 * sit, where they react and which cursor they show. A table checks these on one fixed rectangle.
 * The other tests cover the order of allCases(), the choice of a corner where hit areas overlap,
 * the anchor of a corner drag, and hashing.
 */
#include "document/TextResizeHandle.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// When movesLeft and movesTop are both false, the rectangle's top left corner stays put and only
// its size changes.
struct FlagRow {
    const char* name;
    TextResizeHandle handle;
    bool corner, movesLeft, movesTop;
    QPointF point;
    QRectF hitRect;
    Qt::CursorShape cursor;
};

class HandleTable : public testing::TestWithParam<FlagRow> {};

// On the rectangle (0, 0, 100, 50) with tolerance 6.
TEST_P(HandleTable, FlagsPointHitAreaAndCursor) {
    const FlagRow& row = GetParam();
    const QRectF rect(0, 0, 100, 50);
    EXPECT_EQ(row.handle.isCorner(), row.corner);
    EXPECT_EQ(row.handle.movesLeftEdge(), row.movesLeft);
    EXPECT_EQ(row.handle.movesTopEdge(), row.movesTop);
    EXPECT_EQ(row.handle.point(rect), row.point);
    EXPECT_EQ(row.handle.hitRect(rect, 6), row.hitRect);
    EXPECT_EQ(row.handle.cursor(), row.cursor);
}

// Side areas run the full length of their edge, so the left one is 12 by 50, and corner areas are
// 12 by 12. They overlap near the corners. The F cursor slopes from top left to bottom right, the
// B cursor from top right to bottom left.
INSTANTIATE_TEST_SUITE_P(
    Table, HandleTable,
    testing::Values(
        FlagRow{"left", TextResizeHandle::left, false, true, false, {0, 25}, {-6, 0, 12, 50}, Qt::SizeHorCursor},
        FlagRow{"right", TextResizeHandle::right, false, false, false, {100, 25}, {94, 0, 12, 50}, Qt::SizeHorCursor},
        FlagRow{"top", TextResizeHandle::top, false, false, true, {50, 0}, {0, -6, 100, 12}, Qt::SizeVerCursor},
        FlagRow{"bottom", TextResizeHandle::bottom, false, false, false, {50, 50}, {0, 44, 100, 12}, Qt::SizeVerCursor},
        FlagRow{"topLeft", TextResizeHandle::topLeft, true, true, true, {0, 0}, {-6, -6, 12, 12}, Qt::SizeFDiagCursor},
        FlagRow{
            "topRight", TextResizeHandle::topRight, true, false, true, {100, 0}, {94, -6, 12, 12}, Qt::SizeBDiagCursor},
        FlagRow{"bottomLeft",
                TextResizeHandle::bottomLeft,
                true,
                true,
                false,
                {0, 50},
                {-6, 44, 12, 12},
                Qt::SizeBDiagCursor},
        FlagRow{"bottomRight",
                TextResizeHandle::bottomRight,
                true,
                false,
                false,
                {100, 50},
                {94, 44, 12, 12},
                Qt::SizeFDiagCursor}),
    TestSupport::RowName());

TEST(TextResizeHandle, AllCasesInDeclarationOrder) {
    const auto& cases = TextResizeHandle::allCases();
    // Stops here on a wrong count. The loop then expects the cases to be numbered from 0 in list
    // order.
    ASSERT_EQ(cases.size(), 8u);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(int(TextResizeHandle::Case(cases[i])), int(i));
}

// The point (2, 2) lies in the areas of left, top and topLeft. Searching backwards meets the
// corner before the two sides, so changing the order of the cases can change which handle a click
// picks.
TEST(TextResizeHandle, CornerWinsWhenTestedFromTheLastHandle) {
    const QRectF rect(0, 0, 100, 50);
    const QPointF click(2, 2);
    EXPECT_TRUE(TextResizeHandle(TextResizeHandle::left).hitRect(rect, 6).contains(click));
    EXPECT_TRUE(TextResizeHandle(TextResizeHandle::top).hitRect(rect, 6).contains(click));
    std::optional<TextResizeHandle> found;
    const auto& cases = TextResizeHandle::allCases();
    for (auto it = cases.rbegin(); it != cases.rend() && !found; ++it) {
        if (it->hitRect(rect, 6).contains(click)) found = *it;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, TextResizeHandle::topLeft);
}

// The anchor is the corner opposite the handle. This rectangle runs from (10, 20) to (110, 70),
// and starting away from the origin shows up an offset that was left out.
TEST(TextResizeHandle, AnchorIsTheCornerThatStays) {
    const QRectF rect(10, 20, 100, 50);
    EXPECT_EQ(TextResizeHandle(TextResizeHandle::topLeft).anchor(rect), QPointF(110, 70));
    EXPECT_EQ(TextResizeHandle(TextResizeHandle::topRight).anchor(rect), QPointF(10, 70));
    EXPECT_EQ(TextResizeHandle(TextResizeHandle::bottomLeft).anchor(rect), QPointF(110, 20));
    EXPECT_EQ(TextResizeHandle(TextResizeHandle::bottomRight).anchor(rect), QPointF(10, 20));
}

// Equal handles must hash alike, or a hash container could not find them again. Different hashes
// for different handles only help to spread the entries.
TEST(TextResizeHandle, HashesByCase) {
    EXPECT_EQ(qHash(TextResizeHandle(TextResizeHandle::top)), qHash(TextResizeHandle(TextResizeHandle::top)));
    EXPECT_NE(qHash(TextResizeHandle(TextResizeHandle::top)), qHash(TextResizeHandle(TextResizeHandle::bottom)));
}

} // namespace
