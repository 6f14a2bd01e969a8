/*
 * Checks the fixture drawing by probing single pixels, then the marker position, caption and timer
 * of the view. Static probes use renderImage(), while liveDrawing() paints at chosen widths to
 * find where the grating stops.
 */
#include "selftest/FixtureView.h"

#include "TestSupport.h"

#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

using TestSupport::pixel;

namespace {

// A live drawing of a given width, for the grating's extent.
QImage liveDrawing(int width) {
    QImage image(width, 800, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    FixtureView::drawFixture(painter, true, QRectF(0, 0, width, 800));
    // Painting is finished before the image leaves the function.
    painter.end();
    return image;
}

// The x of every black column of the grating, read along row 400 from 840.
QList<int> gratingLines(const QImage& image) {
    QList<int> lines;
    for (int x = 840; x < image.width(); ++x)
        if (pixel(image, x, 400) == QColor(Qt::black)) lines.append(x);
    return lines;
}

} // namespace

TEST(FixtureView, StaticImageIsTheSameEveryTime) {
    const QImage first = FixtureView::renderImage();
    ASSERT_EQ(first.size(), QSize(1200, 800));
    EXPECT_EQ(first.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(FixtureView::renderImage(), first);
}

TEST(FixtureView, StaticImagePixelProbes) {
    const QImage image = FixtureView::renderImage();
    // The middle of each swatch is its colour.
    for (int index = 0; index < 6; ++index)
        EXPECT_EQ(pixel(image, 98 + 120 * index, 245), FixtureView::swatchColours()[size_t(index)]) << index;
    // The loop compares the drawing with the class's own table; this literal colour pins the
    // table's first entry too.
    EXPECT_EQ(pixel(image, 98, 245), QColor(255, 59, 48));
    EXPECT_TRUE(TestSupport::near(pixel(image, 849, 400), FixtureView::backgroundColour(), 1));
    EXPECT_EQ(pixel(image, 850, 400), QColor(Qt::black));
    // Columns 849 and 851 match, so the black line at 850 is exactly one pixel wide.
    EXPECT_EQ(pixel(image, 851, 400), pixel(image, 849, 400));
    // The static marker at x 168, 18 wide, from y 565 to 589.
    EXPECT_EQ(pixel(image, 168, 570), QColor(0, 122, 255));
    // The last column and row inside the marker: 168 + 18 - 1 = 185 and 589 - 1 = 588. Columns 186
    // and 167 lie just outside.
    EXPECT_EQ(pixel(image, 185, 588), QColor(0, 122, 255));
    EXPECT_NE(pixel(image, 186, 570), QColor(0, 122, 255));
    EXPECT_NE(pixel(image, 167, 570), QColor(0, 122, 255));
}

TEST(FixtureView, GratingHasOneHundredFiftyLinesUpTo1148) {
    const QList<int> lines = gratingLines(FixtureView::renderImage());
    ASSERT_EQ(lines.size(), 150);
    EXPECT_EQ(lines.front(), 850);
    // With 150 lines this fits a step of two pixels: 850 + 2 × 149 = 1148.
    EXPECT_EQ(lines.back(), 1148);
}

TEST(FixtureView, GratingFollowsTheDrawingWidth) {
    // One more pixel of width, 881 against 880, lets in the line at 850, which leaves 30 pixels to
    // its right. At 1400 the last line is still 1148, so width is not the only limit.
    EXPECT_TRUE(gratingLines(liveDrawing(880)).isEmpty());
    EXPECT_EQ(gratingLines(liveDrawing(881)), QList<int>({850}));
    EXPECT_EQ(gratingLines(liveDrawing(1400)).back(), 1148);
}

TEST(FixtureView, MarkerAndCaption) {
    EXPECT_EQ(FixtureView::markerX(true, 1.0), 248);
    EXPECT_EQ(FixtureView::markerX(true, 2.0), 48);
    // The live values fit steps of 20 each thirtieth of a second, starting again at 48 after 20
    // steps: 1.0 s is step 30, ten into the cycle, so 48 + 200 = 248. Here step 19 gives 48 + 380
    // = 428, and the extra 0.001 keeps rounding from landing on step 18.
    EXPECT_EQ(FixtureView::markerX(true, 19.0 / 30 + 0.001), 428);
    EXPECT_EQ(FixtureView::markerX(false, 1.0), 168);
    EXPECT_EQ(FixtureView::caption(true, 12345.678), "UPTIME  12345.678");
    EXPECT_EQ(FixtureView::caption(false, 1), "STATIC FIXTURE  1200 × 800");
}

TEST(FixtureView, LiveKeepsExactlyOneTimer) {
    FixtureView view;
    EXPECT_FALSE(view.isLive());
    view.setLive(true);
    ASSERT_TRUE(view.timer());
    // A repeated call must not add a second timer, which the count of child timers shows.
    view.setLive(true);
    ASSERT_TRUE(view.timer());
    EXPECT_EQ(view.findChildren<QTimer*>().size(), 1);
    EXPECT_TRUE(view.timer()->isActive());
    EXPECT_EQ(view.timer()->interval(), 33);
    view.setLive(false);
    EXPECT_FALSE(view.isLive());
    // No event loop runs in between, so the timer must stop being a child before setLive(false)
    // returns; deleteLater() alone would leave it listed.
    EXPECT_TRUE(view.findChildren<QTimer*>().isEmpty());
}
