/*
 * Pins down the arithmetic of crop rectangles and the choice among the candidates they frame. The
 * tests climb from the rectangle type through snapping, mapping into an image and overlap to
 * rankedChoices, whose second argument tells a click (true, a point of no size) from a drag
 * (false, the drawn rectangle). The last group drives CropSelection, which carries its choices,
 * index and selected rectangle from one call to the next, so the order of select, nextSuggestion,
 * nudge and useExactDrag matters there. Nothing is shared between tests: candidates are built
 * afresh from small helpers.
 */
#include "smartcapture/CropGeometry.h"
#include "smartcapture/CropSelection.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// GoogleTest finds this beside the type it prints.
void PrintTo(const CropRect& rect, std::ostream* out) {
    *out << "(" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << ")";
}

namespace {

// The source is fixed to Accessibility, so a test that needs a visual candidate has to build one
// by hand.
CropCandidate candidate(const QString& id, const CropRect& rect, const QString& role = QStringLiteral("AXGroup"),
                        int depth = 1) {
    return {id, role, QStringLiteral("Accessibility"), rect, depth};
}

QStringList ids(const QList<CropCandidate>& candidates) {
    // Keeps the order given, so one comparison of lists checks both which candidates survived and
    // how they rank.
    QStringList list;
    for (const CropCandidate& candidate : candidates)
        list.append(candidate.id);
    return list;
}

// --- The rectangle type ---

TEST(CropRect, RectanglesWithAGapShareTheNullRectangleAndTouchingOnesAnEmptyOne) {
    const CropRect a{0, 0, 10, 10};
    // The first ends at x 10 and the other starts at 20, so there is no common point at all.
    EXPECT_TRUE(a.intersected({20, 0, 5, 5}).isNull());
    // Here both share the line x = 10: the result has width 0 and height 5, a place without an
    // area.
    const CropRect touching = a.intersected({10, 0, 5, 5});
    EXPECT_FALSE(touching.isNull());
    EXPECT_TRUE(touching.isEmpty());
    EXPECT_EQ(CropGeometry::area(CropRect::null()), 0);
}

TEST(CropRect, TheMaximumEdgesAreOutside) {
    // Covers 10 up to, but not including, 30 on both axes; 30 belongs to the next rectangle.
    const CropRect rect{10, 10, 20, 20};
    EXPECT_TRUE(rect.contains({10, 10}));
    EXPECT_FALSE(rect.contains({30, 15}));
    EXPECT_FALSE(rect.contains({15, 30}));
    // With no width even the starting edge is outside, as no x satisfies 10 <= x < 10.
    EXPECT_FALSE((CropRect{10, 10, 0, 20}).contains({10, 15}));
}

TEST(CropRect, NegativeSizesReadAsStandardised) {
    // Reaches back from x 30 to 10 and from y 40 to 30. The operations below must standardise
    // first, or their minimum and maximum edges would be swapped.
    const CropRect rect{30, 40, -20, -10};
    EXPECT_EQ(rect.standardized(), (CropRect{10, 30, 20, 10}));
    EXPECT_EQ(rect.intersected({0, 0, 100, 100}), (CropRect{10, 30, 20, 10}));
    // The null rectangle adds nothing to a union, yet the other operand still comes back
    // standardised.
    EXPECT_EQ(rect.united(CropRect::null()), (CropRect{10, 30, 20, 10}));
}

// --- Clamp with its snap ---

struct ClampRow {
    std::string name;
    CropRect rect;
    CropRect expected;
};

class ClampTest : public testing::TestWithParam<ClampRow> {};

TEST_P(ClampTest, SnapsOutwardAndCutsToTheBounds) {
    // The bounds are the same for all rows: 0 to 100 on both axes.
    EXPECT_EQ(CropGeometry::clamp(GetParam().rect, {0, 0, 100, 100}), GetParam().expected);
}

// Edges are snapped, not sizes. In the first row x runs from 10.0000004 to 30.2000004 and becomes
// 10 to 31, a width of 21; y runs from 5.5 to 8.5 and becomes 5 to 9. In cutToTheBounds, -5.5 to
// 14.5 widens to -6 to 15 and loses what lies below 0, leaving a width of 15. A rectangle wholly
// outside gives null, not an empty strip on the border.
INSTANTIATE_TEST_SUITE_P(Rows, ClampTest,
                         testing::Values(ClampRow{"nearWholeEdgesRound", {10.0000004, 5.5, 20.2, 3}, {10, 5, 21, 4}},
                                         ClampRow{
                                             "maximumWithinToleranceRoundsDown", {2, 2, 7.9999995, 3}, {2, 2, 8, 3}},
                                         ClampRow{"fractionalEdgesWiden", {1.2, 1.7, 3.1, 2.2}, {1, 1, 4, 3}},
                                         ClampRow{"negativeSizeStandardised", {50, 50, -10, -20}, {40, 30, 10, 20}},
                                         ClampRow{"cutToTheBounds", {-5.5, 90, 20, 20}, {0, 90, 15, 10}},
                                         ClampRow{"whollyOutsideIsNull", {150, 150, 10, 10}, CropRect::null()}),
                         TestSupport::RowName());

// --- Image rectangles and overlap ---

TEST(CropGeometry, MapsOnlyThePartInsideTheWindow) {
    // The image has two pixels per point. Of x -50 to 50 only 0 to 50 is in the window, giving 0
    // to 100 in pixels; y 10 and height 20 double to 20 and 40.
    const std::optional<CropRect> mapped =
        CropGeometry::imageRect(QSize(400, 200), {-50, 10, 100, 20}, {0, 0, 200, 100});
    ASSERT_TRUE(mapped);
    EXPECT_EQ(*mapped, (CropRect{0, 20, 100, 40}));
    // A window without width gives no scale to map by, so there is no result.
    EXPECT_FALSE(CropGeometry::imageRect(QSize(400, 200), {10, 10, 10, 10}, {0, 0, 0, 100}));
    // Starts at 300, past the window's right edge at 200.
    EXPECT_FALSE(CropGeometry::imageRect(QSize(400, 200), {300, 10, 10, 10}, {0, 0, 200, 100}));
}

TEST(CropGeometry, OverlapNeverDividesByLessThanOne) {
    // Intersection and union are both 0.25. Their plain quotient would be 1, but the divisor is
    // raised to 1, so tiny rectangles cannot count as a perfect match.
    EXPECT_DOUBLE_EQ(CropGeometry::overlap({0, 0, 0.5, 0.5}, {0, 0, 0.5, 0.5}), 0.25);
    // They share 5 by 10, which is 50; the union is 100 + 100 - 50 = 150.
    EXPECT_DOUBLE_EQ(CropGeometry::overlap({0, 0, 10, 10}, {5, 0, 10, 10}), 50.0 / 150.0);
}

// --- Filtering, ranking and de-duplication ---

TEST(CropGeometry, ACandidateUnderFourPixelsIsNeverOffered) {
    // NaN needs care in the size check: any ordered comparison with it is false, so a bare "less
    // than four" would let it through.
    const QList<CropCandidate> candidates{
        candidate(QStringLiteral("thin"), {10, 10, 3.9, 40}),
        candidate(QStringLiteral("nan"), {10, 10, std::nan(""), 40}),
        candidate(QStringLiteral("endless"), {10, 10, std::numeric_limits<double>::infinity(), 40})};
    // The point lies inside the thin candidate (x 10 to 13.9, y 10 to 50), so it is refused for
    // its size, not its place.
    EXPECT_TRUE(CropGeometry::rankedChoices(candidates, true, {11, 20, 0, 0}).isEmpty());
    // This drag overlaps the thin candidate by 3.9 / 4, far above what a match needs, and still
    // gets nothing.
    EXPECT_TRUE(CropGeometry::rankedChoices(candidates, false, {10, 10, 4, 40}).isEmpty());
}

TEST(CropGeometry, AClickOnAButtonInARowPicksTheButtonFirst) {
    // The click at (320, 50) is inside all three. Their areas are 960 for the button, 8000 for the
    // row and 120000 for the table, and the smallest comes first.
    const QList<CropCandidate> candidates{
        candidate(QStringLiteral("table"), {0, 0, 400, 300}, QStringLiteral("AXTable"), 2),
        candidate(QStringLiteral("row"), {0, 40, 400, 20}, QStringLiteral("table row"), 3),
        candidate(QStringLiteral("button"), {300, 42, 60, 16}, QStringLiteral("push button"), 4)};
    EXPECT_EQ(ids(CropGeometry::rankedChoices(candidates, true, {320, 50, 0, 0})),
              QStringList({QStringLiteral("button"), QStringLiteral("row"), QStringLiteral("table")}));
}

TEST(CropGeometry, EqualAreasPickTheDeeperElement) {
    // Both areas are 5000, so depth decides. The one point of offset keeps them from being
    // duplicates, and the outer one is listed first so that input order alone would give the wrong
    // answer.
    const QList<CropCandidate> candidates{candidate(QStringLiteral("outer"), {0, 0, 100, 50}, {}, 2),
                                          candidate(QStringLiteral("inner"), {0, 1, 100, 50}, {}, 5)};
    EXPECT_EQ(ids(CropGeometry::rankedChoices(candidates, true, {50, 25, 0, 0})),
              QStringList({QStringLiteral("inner"), QStringLiteral("outer")}));
}

TEST(CropGeometry, AnAccessibilityTableBeatsAnEqualVisualDuplicateWhichIsRemoved) {
    const CropRect box{12.7, 40, 300, 18.2};
    const CropCandidate visual{QStringLiteral("vision-0"), QStringLiteral("Rectangle (visual)"),
                               QStringLiteral("Vision"), box, 0};
    // The same box to the truncated pixel: 12, 40, 300 and 18.
    const CropCandidate nearVisual{QStringLiteral("vision-1"),
                                   QStringLiteral("Rectangle (visual)"),
                                   QStringLiteral("Vision"),
                                   {12.9, 40.5, 300.3, 18.7},
                                   0};
    // Shares the exact box of the first visual candidate, which leaves source and role to tell
    // them apart.
    const CropCandidate table = candidate(QStringLiteral("7"), box, QStringLiteral("AXTable"));
    // The table stands last in the input and is still the one kept: which duplicate survives
    // follows rank, not input order.
    EXPECT_EQ(ids(CropGeometry::rankedChoices({visual, nearVisual, table}, false, box)),
              QStringList({QStringLiteral("7")}));
}

struct DragRow {
    std::string name;
    CropRect candidate;
    CropRect drag;
    bool matched;
};

class DragMatchTest : public testing::TestWithParam<DragRow> {};

TEST_P(DragMatchTest, NeedsOverlapAndContainment) {
    const QList<CropCandidate> choices =
        CropGeometry::rankedChoices({candidate(QStringLiteral("c"), GetParam().candidate)}, false, GetParam().drag);
    // With a single candidate, an empty list can only mean that the drag did not match it.
    EXPECT_EQ(!choices.isEmpty(), GetParam().matched);
}

// Each pair of rows lies on the two sides of one limit, with the other condition met. At 32 wide
// the overlap is 3200 / 10000 and containment is complete. Shifted by 35, the two share 6500 of
// 10000 (0.65), with an overlap of 6500 / 13500, about 0.48.
INSTANTIATE_TEST_SUITE_P(Rows, DragMatchTest,
                         testing::Values(
                             // Inside the drag, 31% of its area: contained, but not alike enough.
                             DragRow{"overlap031", {0, 0, 31, 100}, {0, 0, 100, 100}, false},
                             DragRow{"overlap032", {0, 0, 32, 100}, {0, 0, 100, 100}, true},
                             // Alike as a whole (overlap 0.47), but only 64% of the smaller inside the larger.
                             DragRow{"containment064", {36, 0, 100, 100}, {0, 0, 100, 100}, false},
                             DragRow{"containment065", {35, 0, 100, 100}, {0, 0, 100, 100}, true}),
                         TestSupport::RowName());

TEST(CropGeometry, DragRankingPrefersTablesAndOutlinesByABonus) {
    // The group equals the drag, an overlap of 1, while the outline reaches 0.97. The outline
    // still goes first, so its role has to make up for the difference.
    const CropCandidate group = candidate(QStringLiteral("group"), {0, 0, 100, 100});
    const CropCandidate outline = candidate(QStringLiteral("outline"), {0, 0, 100, 97}, QStringLiteral("AXOutline"));
    EXPECT_TRUE(CropGeometry::ranksBefore(outline, group, false, {0, 0, 100, 100}));
    EXPECT_FALSE(CropGeometry::ranksBefore(group, outline, false, {0, 0, 100, 100}));
    // Equal scores keep their order.
    EXPECT_FALSE(CropGeometry::ranksBefore(group, group, false, {0, 0, 100, 100}));
}

// --- The selection ---

QList<CropCandidate> nested() {
    // Listed from largest to smallest. A click at (35, 35) hits all three and ranks them in
    // reverse: c, b, a.
    return {candidate(QStringLiteral("a"), {10, 10, 100, 100}), candidate(QStringLiteral("b"), {20, 20, 50, 50}),
            candidate(QStringLiteral("c"), {30, 30, 10, 10})};
}

TEST(CropSelection, NextSuggestionCyclesAndStartsAgainAfterANudge) {
    CropSelection selection{{0, 0, 200, 200}, {}, {}, {}, {}};
    selection.select(nested(), true, {35, 35, 0, 0});
    // Reading the index without a check relies on the click having hit something, which sets it.
    QList<int> seen{*selection.index};
    for (int step = 0; step < 3; ++step) {
        selection.nextSuggestion();
        seen.append(*selection.index);
        // Index and selected rectangle must move together.
        EXPECT_EQ(selection.selected, selection.choices[*selection.index].rect);
    }
    EXPECT_EQ(seen, QList<int>({0, 1, 2, 0}));
    // A nudged rectangle is no longer one of the choices, so the index goes; the next suggestion
    // then starts from 0.
    selection.nudge(false, 1, 0);
    EXPECT_FALSE(selection.index);
    selection.nextSuggestion();
    EXPECT_EQ(selection.index, 0);
}

TEST(CropSelection, AClickOnNothingSelectsNothingAndADragOnNothingItself) {
    CropSelection selection{{0, 0, 200, 200}, {}, {}, {}, {}};
    // The largest candidate ends at 110, so this click misses them all.
    selection.select(nested(), true, {150, 150, 0, 0});
    EXPECT_FALSE(selection.selected);
    EXPECT_FALSE(selection.index);
    EXPECT_FALSE(selection.manual);
    // The drag itself is kept, snapped outward: x 150.5 to 170.6 becomes 150 to 171, and y 150.2
    // to 160.2 becomes 150 to 161.
    selection.select(nested(), false, {150.5, 150.2, 20.1, 10});
    EXPECT_EQ(selection.selected, (CropRect{150, 150, 21, 11}));
    EXPECT_EQ(selection.manual, selection.selected);
    EXPECT_FALSE(selection.index);
}

TEST(CropSelection, ExactDragKeepsWhatWasDrawn) {
    CropSelection selection{{0, 0, 200, 200}, {}, {}, {}, {}};
    // Candidate a fills 10000 of the 10506 drawn, so the drag first settles on it; useExactDrag
    // can go back because the drawn rectangle is remembered.
    selection.select(nested(), false, {9, 9, 103, 102});
    EXPECT_EQ(selection.selected, (CropRect{10, 10, 100, 100}));
    selection.useExactDrag();
    EXPECT_EQ(selection.selected, (CropRect{9, 9, 103, 102}));
    EXPECT_FALSE(selection.index);
}

TEST(CropSelection, NudgeStaysWithinTheBounds) {
    // The third field is the selected rectangle. Its right edge already touches the bounds at 200,
    // so moving right has no room.
    CropSelection selection{{0, 0, 200, 100}, {}, CropRect{150, 10, 50, 20}, {}, {}};
    selection.nudge(false, 10, 0);
    EXPECT_EQ(selection.selected, (CropRect{150, 10, 50, 20}));
    // With true the size changes instead of the place. It stops at 1, so the selection cannot
    // vanish or turn inside out.
    selection.nudge(true, -500, 0);
    EXPECT_EQ(selection.selected, (CropRect{150, 10, 1, 20}));
    // From y 10 there are 90 left to the bottom edge at 100.
    selection.nudge(true, 0, 500);
    EXPECT_EQ(selection.selected, (CropRect{150, 10, 1, 90}));
    // Leaves the bounds and drops the rest, so the same image can be selected on again.
    selection.clear();
    EXPECT_EQ(selection, (CropSelection{{0, 0, 200, 100}, {}, {}, {}, {}}));
}

} // namespace
