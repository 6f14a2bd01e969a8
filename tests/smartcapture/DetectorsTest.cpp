/*
 * Draws shapes at known places and checks which rectangles are proposed from the pixels alone.
 * BorderCandidates::find goes straight from image to candidates. VisualCandidates has two stages,
 * tested apart and together: detectRectangles yields corner observations, and fromObservations
 * turns their fractions of the image into pixel rectangles and drops those that lean. Expected
 * values are mostly exact, so a shift of one pixel fails a test.
 */
#include "smartcapture/BorderCandidates.h"
#include "smartcapture/CropGeometry.h"
#include "smartcapture/VisualCandidates.h"

#include "CodecBenchImages.h"
#include "TestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage white(int width, int height) { return TestSupport::solidImage(width, height, Qt::white); }

// An outline of the given thickness drawn inside rect, in colour.
void outline(QImage& image, const QRect& rect, int thickness = 1, const QColor& colour = Qt::black) {
    // Ends with this function. An image takes one painter at a time, so callers must not have
    // their own still open on it.
    QPainter painter(&image);
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), thickness), colour);
    // QRect's bottom is its last row, not the one after. For rows 60 to 159 and a thickness of 3
    // the line starts at 159 - 3 + 1 = 157 and stays inside; the right side works alike.
    painter.fillRect(QRect(rect.left(), rect.bottom() - thickness + 1, rect.width(), thickness), colour);
    painter.fillRect(QRect(rect.left(), rect.top(), thickness, rect.height()), colour);
    painter.fillRect(QRect(rect.right() - thickness + 1, rect.top(), thickness, rect.height()), colour);
}

// --- Borders ---

TEST(BorderCandidates, AOnePixelOutlineGivesExactlyItsRectangle) {
    QImage image = white(400, 300);
    outline(image, QRect(50, 60, 200, 100));
    const QList<CropCandidate> found = BorderCandidates::find(image);
    // One result, not two: the inner edge of the line must not be reported as a second rectangle.
    // The assertion also guards the access to the first element.
    ASSERT_EQ(found.size(), 1);
    // Compares the whole candidate, so the numbering of ids, the role, the source and the depth of
    // 0 are fixed along with the place.
    EXPECT_EQ(found[0], (CropCandidate{QStringLiteral("border-0"),
                                       QStringLiteral("Connected border (visual)"),
                                       QStringLiteral("Local borders"),
                                       {50, 60, 200, 100},
                                       0}));
}

struct NoBorderRow {
    std::string name;
    // A plain function pointer, so the lambdas in the rows cannot capture anything.
    void (*draw)(QImage&);
};

class NoBorderTest : public testing::TestWithParam<NoBorderRow> {};

TEST_P(NoBorderTest, FindsNothing) {
    QImage image = white(400, 300);
    GetParam().draw(image);
    EXPECT_TRUE(BorderCandidates::find(image).isEmpty());
}

// The rows vary the outline found above, 200 by 100 at (50, 60), by one property each. The filled
// block has the same outer edge, so its inside must count against it. The narrow and the low row
// fall short in one direction while the other is ample, and grey 160 is too light for a border.
INSTANTIATE_TEST_SUITE_P(
    Rows, NoBorderTest,
    testing::Values(NoBorderRow{"filled", [](QImage& i) { QPainter(&i).fillRect(50, 60, 200, 100, Qt::black); }},
                    NoBorderRow{"narrow59", [](QImage& i) { outline(i, QRect(50, 60, 59, 100)); }},
                    NoBorderRow{"low34", [](QImage& i) { outline(i, QRect(50, 60, 200, 34)); }},
                    NoBorderRow{"gapInAOnePixelSide",
                                [](QImage& i) {
                                    outline(i, QRect(50, 60, 200, 100));
                                    // Wipes out x 100 to 139 of the top side. With a line of one
                                    // pixel nothing is left there to join the two parts.
                                    QPainter(&i).fillRect(100, 60, 40, 1, Qt::white);
                                }},
                    NoBorderRow{"translucent",
                                [](QImage& i) {
                                    // Over opaque white the line would blend to an opaque dark
                                    // grey, so the ground is cleared first.
                                    i.fill(Qt::transparent);
                                    outline(i, QRect(50, 60, 200, 100), 1, QColor(0, 0, 0, 230));
                                }},
                    NoBorderRow{"midGrey",
                                [](QImage& i) { outline(i, QRect(50, 60, 200, 100), 1, QColor(160, 160, 160)); }}),
    TestSupport::RowName());

TEST(BorderCandidates, AThickOutlineWithAGapInItsOutermostLineStillCounts) {
    QImage image = white(400, 300);
    // The top side fills rows 60 to 62 and the gap below removes part of row 60 only, so rows 61
    // and 62 still run unbroken. The result must nevertheless start at 60, the outermost line.
    outline(image, QRect(50, 60, 200, 100), 3);
    QPainter(&image).fillRect(100, 60, 40, 1, Qt::white);
    const QList<CropCandidate> found = BorderCandidates::find(image);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].rect, (CropRect{50, 60, 200, 100}));
}

TEST(BorderCandidates, ALargeImageIsExaminedReducedAndMappedBack) {
    QImage image = white(3200, 2000);
    // Two pixels thick on even coordinates, which a reduction can keep: at half size, for
    // instance, the line is one pixel and 200 falls on 100.
    outline(image, QRect(200, 100, 800, 400), 2);
    const QList<CropCandidate> found = BorderCandidates::find(image);
    ASSERT_EQ(found.size(), 1);
    // In pixels of the full image, not of the reduced one.
    EXPECT_EQ(found[0].rect, (CropRect{200, 100, 800, 400}));
}

// --- Rectangles ---

RectangleObservation observation(const CropRect& box, double lean = 0) {
    RectangleObservation o;
    // The y axis points up here, so the top corners take maxY. Only this corner moves with lean,
    // which tilts the left and top sides' shared end sideways and leaves the bounding box as it
    // was.
    o.topLeft = QPointF(box.minX() + lean, box.maxY());
    o.topRight = QPointF(box.maxX(), box.maxY());
    o.bottomLeft = QPointF(box.minX(), box.minY());
    o.bottomRight = QPointF(box.maxX(), box.minY());
    o.boundingBox = box;
    o.confidence = 1;
    return o;
}

TEST(VisualCandidates, ObservationsAreConvertedToPixelsFromTheBottomLeftOrigin) {
    // Sizes scale directly: 0.5 of 1000 is 500 and 0.3 of 800 is 240. The top has to be flipped: 1
    // - (0.2 + 0.3) = 0.5, which is 400 of 800.
    const QList<CropCandidate> found =
        VisualCandidates::fromObservations({observation({0.1, 0.2, 0.5, 0.3})}, QSize(1000, 800));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], (CropCandidate{QStringLiteral("vision-0"),
                                       QStringLiteral("Rectangle (visual)"),
                                       QStringLiteral("Vision"),
                                       {100, 400, 500, 240},
                                       0}));
}

TEST(VisualCandidates, ALeaningObservationIsDroppedAndLaterOnesKeepTheirPlaces) {
    // On 1000 pixels the second leans by 10 over a side of 200 and is dropped; the third leans by
    // 5 and is kept.
    const QList<CropCandidate> found =
        VisualCandidates::fromObservations({observation({0.1, 0.1, 0.2, 0.2}), observation({0.4, 0.4, 0.2, 0.2}, 0.01),
                                            observation({0.7, 0.7, 0.2, 0.2}, 0.005)},
                                           QSize(1000, 1000));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].id, QStringLiteral("vision-0"));
    // The number is the place among the observations, not among the results, so dropping one
    // leaves a hole.
    EXPECT_EQ(found[1].id, QStringLiteral("vision-2"));
}

TEST(VisualCandidates, ARectangleDrawnOnARealScreenshotIsFound) {
    QImage screenshot = CodecBenchImages::interfaceDesktop();
    const QRect drawn(1210, 700, 900, 520);
    // This temporary painter is gone at the end of the statement, which lets outline open its own.
    QPainter(&screenshot).fillRect(drawn, QColor(250, 250, 245));
    outline(screenshot, drawn, 3, QColor(40, 40, 40));
    const QList<CropCandidate> found = VisualCandidates::rectangles(screenshot);
    // The number of proposals stays bounded even on a busy screen.
    EXPECT_LE(found.size(), 32);
    const bool seen = std::any_of(found.cbegin(), found.cend(), [&](const CropCandidate& candidate) {
        // Leaves a little slack: one pixel too many on all four sides would still give 468000 /
        // 470844, about 0.99. Other rectangles may be found as well.
        return CropGeometry::overlap(candidate.rect, CropRect::fromQRectF(QRectF(drawn))) > 0.95;
    });
    EXPECT_TRUE(seen) << found.size() << " rectangles, none the drawn one";
}

// Rectangles of a known place, each found exactly where it is drawn, not
// where the edge map widened to close its gaps puts it.
TEST(VisualCandidates, AFoundRectangleHugsItsDrawnEdge) {
    QImage image = white(900, 640);
    const QRect thin(40, 50, 300, 200);
    outline(image, thin);
    const QRect thick(420, 60, 400, 240);
    outline(image, thick, 3, QColor(60, 60, 60));
    // A panel with no line around it: its edge is where its fill starts.
    const QRect panel(120, 360, 560, 220);
    QPainter(&image).fillRect(panel, QColor(200, 205, 215));
    const QList<CropCandidate> found = VisualCandidates::rectangles(image);
    for (const QRect& drawn : {thin, thick, panel}) {
        const CropRect expected = CropRect::fromQRectF(QRectF(drawn));
        // Picks the result most like the drawn shape, so extra proposals do no harm. If none
        // overlaps, some unrelated one is compared and the message shows its place.
        const auto nearest = std::max_element(found.cbegin(), found.cend(), [&](const auto& a, const auto& b) {
            return CropGeometry::overlap(a.rect, expected) < CropGeometry::overlap(b.rect, expected);
        });
        // With no results max_element returns the end, which must not be dereferenced.
        ASSERT_NE(nearest, found.cend());
        const CropRect& rect = nearest->rect;
        EXPECT_EQ(rect, expected) << "drawn at " << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x"
                                  << drawn.height() << ", found at " << rect.x << "," << rect.y << " " << rect.width
                                  << "x" << rect.height;
    }
}

TEST(VisualCandidates, ARotatedRectangleIsNoProposal) {
    QImage image = white(1000, 800);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moving the origin before turning makes the rectangle rotate about the centre of the image,
    // so it stays wholly inside.
    painter.translate(500, 400);
    painter.rotate(3);
    painter.setPen(QPen(Qt::black, 4));
    painter.drawRect(-300, -200, 600, 400);
    // Painting has to be finished before the image is read.
    painter.end();
    // The stages are called separately to show where the rectangle is lost: it is detected, then
    // refused. At 3 degrees a side of 600 drifts by about 31 pixels.
    const QList<RectangleObservation> observations = VisualCandidates::detectRectangles(image);
    EXPECT_FALSE(observations.isEmpty()) << "within 5° of right angles it is still a rectangle";
    EXPECT_TRUE(VisualCandidates::fromObservations(observations, image.size()).isEmpty());
}

} // namespace
