/*
 * Tests the framing of a window image: it gets a transparent margin on each side, with a soft
 * black shadow in it, and its own pixels stay as they were. The tests cover the margin at
 * different scales, the shadow's strength and direction, the colour space of the result, and the
 * error for a canvas that would be too large.
 */
#include "document/WindowFraming.h"
#include "document/LabError.h"

#include "TestSupport.h"

#include <QColorSpace>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

namespace {

// An opaque window with a title bar and a border, so misplaced pixels show.
QImage windowImage(int width, int height) {
    // The framed image has this format too, so a part copied out of it can be compared with the
    // window directly.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(QColorSpace::SRgb);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    painter.fillRect(0, 0, width, 20, QColor(60, 120, 200));
    painter.setPen(QColor(200, 40, 40));
    // With a one pixel pen, drawRect covers one column and one row more than the size it is given.
    // Without the - 1, the right and bottom borders would fall outside the image.
    painter.drawRect(0, 0, width - 1, height - 1);
    return image;
}

TEST(WindowFraming, PutsTheWindowOnAPaddedTransparentCanvas) {
    const QImage window = windowImage(200, 100);
    const QImage framed = WindowFraming::frame(window, 2);
    // The margin is 2 * 48 = 96 per side, so 200 + 192 = 392 and 100 + 192 = 292.
    ASSERT_EQ(framed.size(), QSize(392, 292));
    EXPECT_EQ(framed.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(framed.copy(96, 96, 200, 100), window);
    // The shadow has to fade out before it reaches the corners.
    for (const QPoint corner : {QPoint(0, 0), QPoint(391, 0), QPoint(0, 291), QPoint(391, 291)})
        EXPECT_EQ(qAlpha(framed.pixel(corner)), 0) << corner.x() << "," << corner.y();
}

struct PaddingRow {
    const char* name;
    double scale;
    int padding;
};

class WindowFramingPadding : public testing::TestWithParam<PaddingRow> {};

TEST_P(WindowFramingPadding, IsFortyEightPointsPerSide) {
    const PaddingRow& row = GetParam();
    const QImage window = windowImage(30, 20);
    const QImage framed = WindowFraming::frame(window, row.scale);
    EXPECT_EQ(framed.size(), QSize(30 + 2 * row.padding, 20 + 2 * row.padding));
    EXPECT_EQ(framed.copy(row.padding, row.padding, 30, 20), window);
}

// The margin is 48 times the scale, rounded up to whole pixels: 1.01 gives 48.48, so 49. A scale
// of 0.5 would give 24 but is raised to 1.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowFramingPadding,
    testing::Values(PaddingRow{"scale_1", 1, 48}, PaddingRow{"scale_2", 2, 96}, PaddingRow{"scale_1_5", 1.5, 72},
                    PaddingRow{"scale_1_01", 1.01, 49}, PaddingRow{"scale_0_5_counts_as_1", 0.5, 48},
                    PaddingRow{"not_a_number_counts_as_1", std::numeric_limits<double>::quiet_NaN(), 48}),
    TestSupport::RowName());

TEST(WindowFraming, ShadowIsSoftBlackAndFallsBelowTheWindow) {
    const QImage framed = WindowFraming::frame(windowImage(200, 100), 1);
    // The middle of the window, well away from its sides, so the samples show how the shadow
    // changes from top to bottom.
    const int centreX = 48 + 100;
    const QColor below = TestSupport::pixel(framed, centreX, 48 + 100 + 8);
    // This sample is one row nearer to the window than the one below it, yet it must be fainter,
    // because the shadow is shifted down.
    const QColor above = TestSupport::pixel(framed, centreX, 48 - 8);
    EXPECT_EQ(below.rgb() & 0xffffff, 0u) << "shadow is black";
    EXPECT_GT(below.alpha(), above.alpha() + 10);
    // Never darker than the shadow colour's own alpha, and fading with distance.
    int previous = 255;
    // Goes from the first row under the window, 148, to the last row of the image, 195.
    // Neighbouring rows may be equal, since alpha has whole steps only.
    for (int y = 48 + 100; y < 48 + 100 + 48; ++y) {
        const int alpha = qAlpha(framed.pixel(centreX, y));
        EXPECT_LE(alpha, 72) << "row " << y;
        EXPECT_LE(alpha, previous) << "row " << y;
        previous = alpha;
    }
    EXPECT_GT(qAlpha(framed.pixel(centreX, 48 + 100 + 20)), 0) << "blurred beyond the drop";
}

// The shadow comes from the window's alpha and not from its rectangle, so a fully transparent
// window casts none.
TEST(WindowFraming, ShadowFollowsTheWindowsAlpha) {
    QImage window(60, 40, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::transparent);
    const QImage framed = WindowFraming::frame(window, 1);
    // The assertion ends the test at the first wrong pixel, where an expectation could report up
    // to 156 * 136 of them.
    for (int y = 0; y < framed.height(); ++y)
        for (int x = 0; x < framed.width(); ++x)
            ASSERT_EQ(framed.pixel(x, y), 0u) << x << "," << y;
}

struct ColourSpaceRow {
    const char* name;
    QColorSpace window;
    QColorSpace framed;
};

class WindowFramingColourSpace : public testing::TestWithParam<ColourSpaceRow> {};

TEST_P(WindowFramingColourSpace, KeepsAnRgbSpaceElseSrgb) {
    QImage window = windowImage(20, 10);
    // This only changes the tag; the pixel values are not converted.
    window.setColorSpace(GetParam().window);
    EXPECT_EQ(WindowFraming::frame(window, 1).colorSpace(), GetParam().framed);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowFramingColourSpace,
                         testing::Values(ColourSpaceRow{"display_p3", QColorSpace(QColorSpace::DisplayP3),
                                                        QColorSpace(QColorSpace::DisplayP3)},
                                         ColourSpaceRow{"srgb", QColorSpace(QColorSpace::SRgb),
                                                        QColorSpace(QColorSpace::SRgb)},
                                         ColourSpaceRow{"none", QColorSpace(), QColorSpace(QColorSpace::SRgb)}),
                         TestSupport::RowName());

TEST(WindowFraming, RefusesACanvasOverTheBudget) {
    // 5,600 × 5,600 fits the budget alone; padded at scale 2 it does not. The
    // pixels are never read, so they stay unset.
    const QImage window(5600, 5600, QImage::Format_ARGB32_Premultiplied);
    // 5600 * 5600 is 31.36 million pixels, but with 96 added per side it is 5792 * 5792, about
    // 33.5 million. An infinite margin has no int value, so that scale has to be refused before
    // any such conversion.
    for (const double scale : {2.0, std::numeric_limits<double>::infinity()}) {
        try {
            WindowFraming::frame(window, scale);
            // Reached only when nothing was thrown; without it, a call that returns normally would
            // pass unnoticed.
            ADD_FAILURE() << "framed at scale " << scale;
        } catch (const LabError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("This image is too large. Vantrel currently supports images "
                                                      "up to 32 million pixels."));
        }
    }
}

} // namespace
