/*
 * Checks what an annotated image looks like once rendered and what its exported PNG and JPEG bytes
 * contain. The tests build a small image and a list of annotations, hand both to a snapshot, then
 * read single pixels of the render or decode the exported bytes again. Dimming, stacking order,
 * transparency, colour space and resolution are each pinned by sample points or header bytes whose
 * expected values follow from the fixture. The last test covers the failing path, where an image
 * over the pixel budget makes the export throw.
 */
#include "document/RenderSnapshot.h"
#include "document/CaptureDocument.h"
#include "document/LabError.h"

#include "TestSupport.h"

#include <QColorSpace>

#include <gtest/gtest.h>

namespace {

// Compared in full with the thrown message, so a change to the wording or to the limit it quotes
// must be made here too.
const QString tooLarge =
    QStringLiteral("This image is too large. Vantrel currently supports images up to 32 million pixels.");

// A white image whose outer 10-pixel margin is fully transparent, like a
// framed window capture.
QImage withTransparentMargins() {
    // The white block covers x 10 to 49 and y 10 to 29, so (2, 2) is a transparent sample and (30,
    // 20) an opaque one.
    QImage image = TestSupport::solidImage(60, 40, Qt::transparent);
    for (int y = 10; y < 30; ++y) {
        for (int x = 10; x < 50; ++x)
            image.setPixelColor(x, y, Qt::white);
    }
    return image;
}

// Without a border the spotlight adds only its dimming. Opacity 0.65 leaves 35 % of the light
// outside the box, so white 255 becomes about 89.
ShapeAnnotation spotlight(QPointF start, QPointF end) {
    return ShapeAnnotation(QUuid::createUuid(), ShapeAnnotation::Kind::spotlight, start, end, ArrowColour::black, 3,
                           false, 0.65, 0, false);
}

TEST(RenderSnapshot, WithoutAnnotationsTheImageItselfComesBack) {
    const QImage image = TestSupport::solidImage(30, 20, Qt::white);
    const QImage rendered = RenderSnapshot(image, {}).render();
    // Equal cache keys mean that both images share the same pixel data. A repainted copy would
    // have another key even with identical pixels.
    EXPECT_EQ(rendered.cacheKey(), image.cacheKey());
}

TEST(RenderSnapshot, AnnotationsLandAtTheirTopLeftCoordinates) {
    const RenderSnapshot snapshot =
        RenderSnapshot::withArrows(TestSupport::solidImage(200, 100, Qt::white), {Arrow({30, 20}, {160, 20})});
    const QImage rendered = snapshot.render();
    ASSERT_EQ(rendered.size(), QSize(200, 100));
    const QColor onArrow = rendered.pixelColor(80, 20);
    EXPECT_GT(onArrow.redF(), 0.8);
    EXPECT_LT(onArrow.greenF(), 0.4);
    // A vertical flip would move the arrow from y = 20 to y = 80 in this 100-pixel-high image.
    EXPECT_EQ(rendered.pixelColor(80, 80), QColor(Qt::white)) << "not mirrored vertically";
}

TEST(RenderSnapshot, DimmingNeverCoversAnAnnotation) {
    // The arrow lies below the spotlight in the stacking order, outside its box.
    const QList<Annotation> annotations{Annotation{Arrow({5, 90}, {95, 90}, ArrowColour::white, 6)},
                                        Annotation{spotlight({20, 20}, {60, 60})}};
    const QImage rendered = RenderSnapshot(TestSupport::solidImage(100, 100, Qt::white), annotations).render();
    // White on white still tells the order: dimming painted over the arrow would leave about 89
    // here, as at (5, 5).
    EXPECT_TRUE(TestSupport::near(rendered.pixelColor(50, 90), Qt::white, 1)) << "the arrow is drawn after the dimming";
    EXPECT_TRUE(TestSupport::near(rendered.pixelColor(5, 5), QColor(89, 89, 89), 2)) << "outside: 35 % of white";
    EXPECT_EQ(rendered.pixelColor(40, 40), QColor(Qt::white)) << "inside the spotlight";
}

TEST(RenderSnapshot, PngKeepsTransparencyAndJpegFlattensOnWhite) {
    const RenderSnapshot snapshot(withTransparentMargins(), {});
    const QImage png = QImage::fromData(snapshot.pngData());
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.pixelColor(2, 2).alpha(), 0);
    EXPECT_EQ(png.pixelColor(30, 20), QColor(Qt::white));

    const QImage jpeg = QImage::fromData(snapshot.encodedData(CaptureFileFormat::jpeg), "JPEG");
    ASSERT_FALSE(jpeg.isNull());
    EXPECT_EQ(jpeg.size(), QSize(60, 40));
    // JPEG has no alpha channel, and transparent pixels usually hold black, so without flattening
    // the margin could come out dark. The tolerance allows for lossy compression.
    EXPECT_TRUE(TestSupport::near(jpeg.pixelColor(2, 2), Qt::white, 3)) << "transparent margins come out white";
}

TEST(RenderSnapshot, PngIsLosslessDeterministicAndCarriesNoResolution) {
    QImage image = TestSupport::solidImage(37, 23, Qt::white);
    image.setPixelColor(3, 4, QColor(10, 200, 30));
    // A resolution is set so that the search for a pHYs chunk, where PNG stores it, has something
    // to catch.
    image.setDotsPerMeterX(5669);
    const RenderSnapshot snapshot =
        RenderSnapshot::withArrows(image, {Arrow({2, 20}, {30, 2}, ArrowColour::purple, 3)});
    const QByteArray png = snapshot.pngData();
    EXPECT_EQ(png, snapshot.pngData());
    EXPECT_FALSE(png.contains("pHYs"));
    EXPECT_FALSE(png.contains("tEXt"));
    // QImage equality also compares the pixel format, so both sides are brought to one format
    // first.
    const QImage decoded = QImage::fromData(png).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(decoded, snapshot.render().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(snapshot.encodedData(CaptureFileFormat::png), png);
}

// The markers of a JPEG's header segments, up to the start of the scan.
QList<int> jpegSegments(const QByteArray& jpeg) {
    QList<int> markers;
    // Starts at 2 to skip the start-of-image marker, and needs four bytes for each marker and its
    // length.
    for (qsizetype at = 2; at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xff;) {
        const int marker = quint8(jpeg[at + 1]);
        markers.append(marker);
        // Compressed data without a length follows the scan header, so the walk can't continue
        // past it.
        if (marker == 0xda) break;
        // The big-endian length counts its own two bytes but not the marker. A length of 16 at
        // offset 2 leads to the next segment at 20.
        at += 2 + (quint8(jpeg[at + 2]) << 8 | quint8(jpeg[at + 3]));
    }
    return markers;
}

struct ResolutionRow {
    const char* name;
    int dotsPerMeter;
};

class RenderSnapshotResolution : public testing::TestWithParam<ResolutionRow> {};

// Neither encoder writes a resolution, so the bytes are the same whatever
// resolution the image (or the screen it came from) had.
TEST_P(RenderSnapshotResolution, ExportsCarryNone) {
    const auto snapshotAt = [](int dotsPerMeter) {
        QImage image = TestSupport::solidImage(37, 23, Qt::white);
        image.setPixelColor(3, 4, QColor(10, 200, 30));
        // Zero keeps the resolution that QImage gives a new image.
        if (dotsPerMeter > 0) {
            image.setDotsPerMeterX(dotsPerMeter);
            image.setDotsPerMeterY(dotsPerMeter);
        }
        return RenderSnapshot::withArrows(image, {Arrow({2, 20}, {30, 2}, ArrowColour::purple, 3)});
    };
    const RenderSnapshot snapshot = snapshotAt(GetParam().dotsPerMeter);
    const RenderSnapshot reference = snapshotAt(1);

    const QByteArray png = snapshot.pngData();
    EXPECT_EQ(png, reference.pngData());
    EXPECT_FALSE(png.contains("pHYs"));

    const QByteArray jpeg = snapshot.encodedData(CaptureFileFormat::jpeg);
    EXPECT_EQ(jpeg, reference.encodedData(CaptureFileFormat::jpeg));
    // The explicit length of 11 keeps the zero bytes, at which a plain C string would end.
    ASSERT_TRUE(jpeg.startsWith(QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11)));
    EXPECT_EQ(jpeg.mid(13, 5), QByteArray("\x00\x00\x01\x00\x01", 5)) << "density unit 0, density 1 by 1";
    // One JFIF header and no other application or comment segment.
    for (const int marker : jpegSegments(jpeg).mid(1)) {
        EXPECT_FALSE(marker >= 0xe0 && marker <= 0xef) << std::hex << marker;
        EXPECT_NE(marker, 0xfe);
    }
    EXPECT_EQ(jpegSegments(jpeg).value(0), 0xe0);
    // Ending on the scan marker shows that the walk went through the whole header, so the loop
    // above missed no segment.
    EXPECT_EQ(jpegSegments(jpeg).last(), 0xda);
}

INSTANTIATE_TEST_SUITE_P(Table, RenderSnapshotResolution,
                         testing::Values(ResolutionRow{"as_made", 0}, ResolutionRow{"dpi_96", 3780},
                                         ResolutionRow{"dpi_144", 5669}, ResolutionRow{"dpi_300", 11811}),
                         TestSupport::RowName());

// An annotation is needed to force real painting, since a bare image comes back as it is. Untagged
// gray ends up as sRGB, while Display P3 survives both the render and the PNG.
TEST(RenderSnapshot, ColourSpaces) {
    const QList<Annotation> one{Annotation{Arrow({2, 2}, {20, 20})}};
    QImage gray(30, 30, QImage::Format_Grayscale8);
    gray.fill(200);
    EXPECT_EQ(RenderSnapshot(gray, one).render().colorSpace(), QColorSpace(QColorSpace::SRgb));
    const QColorSpace p3(QColorSpace::DisplayP3);
    EXPECT_EQ(RenderSnapshot(TestSupport::solidImage(30, 30, Qt::white, p3), one).render().colorSpace(), p3);
    EXPECT_EQ(
        QImage::fromData(RenderSnapshot(TestSupport::solidImage(30, 30, Qt::white, p3), one).pngData()).colorSpace(),
        p3);
}

TEST(RenderSnapshot, OversizedImagesFailBothEncodersBeforeRendering) {
    // One bit per pixel keeps the 36-million-pixel fixture small.
    const QImage huge(6000, 6000, QImage::Format_Mono);
    // At one bit a pixel this takes about 4.5 MB, where 32-bit pixels would take 144 MB.
    ASSERT_FALSE(huge.isNull());
    const RenderSnapshot snapshot = RenderSnapshot::withArrows(huge, {Arrow({0, 0}, {100, 100})});
    for (const CaptureFileFormat format : CaptureFileFormat::allCases()) {
        SCOPED_TRACE(format.rawValue().toStdString());
        try {
            snapshot.encodedData(format);
            FAIL() << "the budget let a 6000 x 6000 image through";
        } catch (const LabError& error) {
            EXPECT_EQ(error.message(), tooLarge);
        }
    }
}

} // namespace
