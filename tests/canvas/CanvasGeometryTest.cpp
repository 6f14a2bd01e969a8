/*
 * Checks the arithmetic behind the canvas with worked numbers and without a widget: where the
 * image lies, how the zoom is limited, where the view scrolls to and which handle a point hits.
 * Image rectangles and scroll origins are in view points, while the handle tests give their points
 * in image pixels, so the reach of a handle there shrinks as the zoom grows. The last tests pin
 * the tools' numbers and analytics names.
 */
#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasNavigation.h"
#include "canvas/CanvasTool.h"
#include "canvas/CanvasZoomAnchor.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

struct ImageRectRow {
    std::string name;
    QSizeF pixels;
    double zoom;
    QSizeF viewport;
    double backingScale;
    QRectF expected;
};

class ImageRectTest : public testing::TestWithParam<ImageRectRow> {};

TEST_P(ImageRectTest, CentresWithMarginOnDevicePixels) {
    const ImageRectRow& row = GetParam();
    EXPECT_EQ(CanvasNavigation::imageRect(row.pixels, row.zoom, row.viewport, row.backingScale), row.expected);
}

// A smaller image is centred: (1000 - 600) / 2 = 200 and (700 - 400) / 2 = 150. One larger than
// the viewport starts at the margin of 24. With a viewport of 1001 the left edge is 200.5, which
// is a whole device pixel at scale 2 but has to be rounded to 201 at scale 1.
INSTANTIATE_TEST_SUITE_P(
    Worked, ImageRectTest,
    testing::Values(ImageRectRow{"HalfZoomCentred", {1200, 800}, 0.5, {1000, 700}, 2, {200, 150, 600, 400}},
                    ImageRectRow{"LargerThanViewportKeepsMargin", {1200, 800}, 1, {1000, 700}, 2, {24, 24, 1200, 800}},
                    ImageRectRow{"HalfPointAtScaleTwo", {1200, 800}, 0.5, {1001, 701}, 2, {200.5, 150.5, 600, 400}},
                    ImageRectRow{
                        "HalvesAwayFromZeroAtScaleOne", {1200, 800}, 0.5, {1001, 701}, 1, {201, 151, 600, 400}}),
    TestSupport::RowName());

struct ClampRow {
    std::string name;
    double zoom;
    double fallback;
    double sourceScale;
    double fit;
    double expected;
};

class ClampZoomTest : public testing::TestWithParam<ClampRow> {};

TEST_P(ClampZoomTest, KeepsWithinLimits) {
    const ClampRow& row = GetParam();
    EXPECT_DOUBLE_EQ(CanvasNavigation::clampZoom(row.zoom, row.fallback, row.sourceScale, row.fit), row.expected);
}

// A source scale of 2 halves both limits: 16 / 2 = 8 at the top and 0.05 / 2 = 0.025 at the
// bottom. A fit zoom below the bottom limit takes its place, so 0.001 becomes 0.01 when that is
// the fit. Values that are not finite give the fallback, not a limit, even for the infinities.
INSTANTIATE_TEST_SUITE_P(Worked, ClampZoomTest,
                         testing::Values(ClampRow{"AboveSixteenHundredPercent", 10, 1, 2, 0.3, 8},
                                         ClampRow{"BelowFivePercent", 0.001, 1, 2, 0.3, 0.025},
                                         ClampRow{"FitBelowFivePercent", 0.001, 1, 2, 0.01, 0.01},
                                         ClampRow{"Inside", 0.7, 1, 2, 0.3, 0.7},
                                         ClampRow{"NotANumberKeepsCurrent", nan, 0.42, 2, 0.3, 0.42},
                                         ClampRow{"InfinityKeepsCurrent", infinity, 0.42, 2, 0.3, 0.42},
                                         ClampRow{"NegativeInfinityKeepsCurrent", -infinity, 0.42, 2, 0.3, 0.42}),
                         TestSupport::RowName());

TEST(ZoomAnchor, ScrollOriginPutsImagePointUnderViewportPoint) {
    // The anchor pairs the image point (500, 400) with the viewport point (300, 200).
    const CanvasZoomAnchor anchor{QUuid::createUuid(), {500, 400}, {300, 200}};
    // The image's offset plus the scaled image point, less the viewport point: 24 + 500 × 2 - 300
    // = 724 and 24 + 400 × 2 - 200 = 624.
    EXPECT_EQ(anchor.scrollOrigin({24, 24, 2400, 1600}, 2, {2448, 1648}, {1000, 700}), QPointF(724, 624));
    EXPECT_EQ(anchor.scrollOrigin({24, 24, 24000, 16000}, 20, {24048, 16048}, {1000, 700}), QPointF(9724, 7824));
    // Clamped to the scroll range at both ends, and never negative when the
    // canvas is smaller than the viewport.
    const CanvasZoomAnchor near{QUuid::createUuid(), {10, 10}, {300, 200}};
    // Unclamped this would be 24 + 10 × 2 - 300 = -256 across and -156 down.
    EXPECT_EQ(near.scrollOrigin({24, 24, 2400, 1600}, 2, {2448, 1648}, {1000, 700}), QPointF(0, 0));
    const CanvasZoomAnchor far{QUuid::createUuid(), {1200, 800}, {0, 0}};
    // Unclamped this would be 2424 and 1624; the scroll range ends at 2448 - 1000 = 1448 and 1648
    // - 700 = 948.
    EXPECT_EQ(far.scrollOrigin({24, 24, 2400, 1600}, 2, {2448, 1648}, {1000, 700}), QPointF(1448, 948));
    // The canvas is just as large as the viewport, so the range is empty and the computed 150
    // gives way to 0.
    EXPECT_EQ(anchor.scrollOrigin({200, 150, 600, 400}, 0.5, {1000, 700}, {1000, 700}), QPointF(0, 0));
    // NaN fails every ordered comparison, so a clamp does not remove it by itself; the origin must
    // still come out as a usable 0.
    const CanvasZoomAnchor broken{QUuid::createUuid(), {nan, nan}, {0, 0}};
    EXPECT_EQ(broken.scrollOrigin({24, 24, 2400, 1600}, 2, {2448, 1648}, {1000, 700}), QPointF(0, 0));
}

TEST(CanvasGeometry, ViewPointsBecomeClampedUnroundedImagePoints) {
    // A 400 × 300 image at zoom 2 lies at (24, 24, 800, 600).
    const QRectF image = CanvasNavigation::imageRect({400, 300}, 2, {500, 400}, 1);
    ASSERT_EQ(image, QRectF(24, 24, 800, 600));
    EXPECT_EQ(CanvasGeometry::clampedToImage({image.right() + 50, 100}, image, 2, {400, 300}).x(), 400);
    EXPECT_EQ(CanvasGeometry::clampedToImage({image.left() - 30, 100}, image, 2, {400, 300}).x(), 0);
    // (25 - 24) / 2 = 0.5 and (27 - 24) / 2 = 1.5: the halves survive, so a drag can begin between
    // pixels.
    EXPECT_EQ(CanvasGeometry::clampedToImage({25, 27}, image, 2, {400, 300}), QPointF(0.5, 1.5));
    EXPECT_EQ(CanvasGeometry::clampedToImage({100, image.bottom() + 1}, image, 2, {400, 300}).y(), 300);
}

TEST(CanvasGeometry, ImageRectIsHalfOpen) {
    // The left and top edges belong to the rectangle; the right one at 10 + 100 = 110 and the
    // bottom one at 10 + 50 = 60 do not. QRectF's own contains would count them in.
    const QRectF rect(10, 10, 100, 50);
    EXPECT_TRUE(CanvasGeometry::containsHalfOpen(rect, {10, 10}));
    EXPECT_TRUE(CanvasGeometry::containsHalfOpen(rect, {109.9, 59.9}));
    EXPECT_FALSE(CanvasGeometry::containsHalfOpen(rect, {110, 30}));
    EXPECT_FALSE(CanvasGeometry::containsHalfOpen(rect, {50, 60}));
}

struct ToleranceRow {
    std::string name;
    double zoom;
    double reach;
};

class HandleToleranceTest : public testing::TestWithParam<ToleranceRow> {};

TEST_P(HandleToleranceTest, CornerHitWithinSixPoints) {
    const ToleranceRow& row = GetParam();
    const ShapeAnnotation shape(QUuid::createUuid(), ShapeAnnotation::Kind::rectangle, {100, 100}, {300, 200},
                                ArrowColour::red, 5, false, 1, 0, false);
    // One percent to either side of the limit, so that the result does not hang on rounding at the
    // limit itself.
    const double inside = row.reach * 0.99;
    const double outside = row.reach * 1.01;
    EXPECT_EQ(CanvasGeometry::shapeHandle(CanvasTool::select, shape, {100 - inside, 100 - inside}, row.zoom),
              std::optional<TextResizeHandle>(TextResizeHandle::topLeft));
    EXPECT_EQ(CanvasGeometry::shapeHandle(CanvasTool::select, shape, {300 + inside, 200 + inside}, row.zoom),
              std::optional<TextResizeHandle>(TextResizeHandle::bottomRight));
    // One axis out of reach is enough to miss. The hits above were 0.99 of the reach away on both
    // axes, about 1.4 along the diagonal, so the zone is a square and not a circle.
    EXPECT_EQ(CanvasGeometry::shapeHandle(CanvasTool::select, shape, {100 - outside, 100 - inside}, row.zoom),
              std::nullopt);
    EXPECT_EQ(CanvasGeometry::shapeHandle(CanvasTool::select, shape, {100 - inside, 100 - outside}, row.zoom),
              std::nullopt);
}

// The reach is 6 view points turned into image pixels: 6 / 0.5 = 12 and 6 / 4 = 1.5.
INSTANTIATE_TEST_SUITE_P(Zooms, HandleToleranceTest,
                         testing::Values(ToleranceRow{"HalfZoomTwelvePixels", 0.5, 12},
                                         ToleranceRow{"FourfoldZoomOneAndAHalfPixels", 4, 1.5}),
                         TestSupport::RowName());

TEST(CanvasGeometry, CornersWinOverSidesAndBottomOverTop) {
    const QRectF rect(100, 100, 200, 8);
    // Near the left edge's top end, outside the corner square: the side strip.
    EXPECT_EQ(CanvasGeometry::handleAt({97, 150}, QRectF(100, 100, 200, 100), 6, false),
              std::optional<TextResizeHandle>(TextResizeHandle::left));
    // Three from the left edge and five from the top, so within 6 of both: the corner is chosen
    // before either side.
    EXPECT_EQ(CanvasGeometry::handleAt({97, 105}, QRectF(100, 100, 200, 100), 6, false),
              std::optional<TextResizeHandle>(TextResizeHandle::topLeft));
    // One below the top edge but 20 from the left one, too far for the corner.
    EXPECT_EQ(CanvasGeometry::handleAt({120, 101}, QRectF(100, 100, 200, 100), 6, false),
              std::optional<TextResizeHandle>(TextResizeHandle::top));
    // A box 8 tall: the top and bottom strips overlap, and bottom wins.
    EXPECT_EQ(CanvasGeometry::handleAt({200, 104}, rect, 6, false),
              std::optional<TextResizeHandle>(TextResizeHandle::bottom));
    // The same point that hit the left side above; with the last argument true the side no longer
    // answers.
    EXPECT_EQ(CanvasGeometry::handleAt({97, 150}, QRectF(100, 100, 200, 100), 6, true), std::nullopt);
}

TEST(CanvasGeometry, HandlesLiveOnlyForTheirToolsAndKinds) {
    const MarkupAnnotation freehand(MarkupAnnotation::Kind::freehand, {{10, 10}, {50, 50}, {90, 20}}, ArrowColour::red);
    const MarkupAnnotation highlight(MarkupAnnotation::Kind::highlight, {{10, 10}, {90, 50}}, ArrowColour::yellow);
    const ShapeAnnotation line(QUuid::createUuid(), ShapeAnnotation::Kind::line, {10, 10}, {90, 50}, ArrowColour::red,
                               5, false, 1, 0, false);
    // A size of 48 around (50, 50) gives a box from 26 to 74, so (26, 50) below is the middle of
    // its left side and (26, 26) its top left corner.
    const CounterAnnotation counter(QUuid::createUuid(), {50, 50}, 1, 48, ArrowColour::red);
    const TextAnnotation text(QUuid::createUuid(), {10, 10}, QStringLiteral("Note"), 20, ArrowColour::red, 100);

    // The point is the stroke's own first point, yet a freehand has no handle there, while the
    // highlight starting at the same place has one.
    EXPECT_EQ(CanvasGeometry::markupHandle(CanvasTool::select, freehand, {10, 10}, 1), std::nullopt);
    EXPECT_TRUE(CanvasGeometry::markupHandle(CanvasTool::select, highlight, {10, 10}, 1));
    EXPECT_EQ(CanvasGeometry::markupHandle(CanvasTool::arrow, highlight, {10, 10}, 1), std::nullopt);
    EXPECT_EQ(CanvasGeometry::shapeHandle(CanvasTool::select, line, {10, 10}, 1), std::nullopt);
    // A counter answers at its corner but not at its side.
    EXPECT_EQ(CanvasGeometry::counterHandle(CanvasTool::select, counter, {26, 50}, 1), std::nullopt);
    EXPECT_EQ(CanvasGeometry::counterHandle(CanvasTool::select, counter, {26, 26}, 1),
              std::optional<TextResizeHandle>(TextResizeHandle::topLeft));
    EXPECT_TRUE(CanvasGeometry::textHandle(CanvasTool::text, text, {10, 10}, 1));
    EXPECT_EQ(CanvasGeometry::textHandle(CanvasTool::arrow, text, {10, 10}, 1), std::nullopt);
}

TEST(CanvasTool, RawValues) {
    EXPECT_EQ(CanvasTool::fromRawValue(7), std::optional<CanvasTool>(CanvasTool::spotlight));
    EXPECT_EQ(CanvasTool::fromRawValue(7)->shapeKind(),
              std::optional<ShapeAnnotation::Kind>(ShapeAnnotation::Kind::spotlight));
    // Numbers just outside the range from 0 to 11 give no tool; they are not moved to the nearest
    // one.
    EXPECT_EQ(CanvasTool::fromRawValue(12), std::nullopt);
    EXPECT_EQ(CanvasTool::fromRawValue(-1), std::nullopt);
    // Each number must come back unchanged, so no two of them can stand for the same tool.
    for (int raw = 0; raw < 12; ++raw)
        EXPECT_EQ(CanvasTool::fromRawValue(raw)->rawValue(), raw);
    EXPECT_EQ(CanvasTool(CanvasTool::sample).rawValue(), 11);
    EXPECT_EQ(CanvasTool(CanvasTool::select).shapeKind(), std::nullopt);
}

TEST(CanvasTool, AnalyticsNames) {
    QStringList names;
    for (const CanvasTool tool : CanvasTool::allCases())
        names.append(tool.analyticsName());
    // The comparison covers order and length as well as spelling, so a tool added to allCases
    // fails here until its name is listed. Counted from 0, spotlight is at 7 and colour_sample at
    // 11, as in the raw values above.
    EXPECT_EQ(names, QStringList({"select", "arrow", "crop", "text", "highlight", "freehand", "counter", "spotlight",
                                  "rectangle", "oval", "line", "colour_sample"}));
}

} // namespace
