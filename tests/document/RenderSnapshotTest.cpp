#include "document/RenderSnapshot.h"
#include "document/CaptureDocument.h"
#include "document/LabError.h"

#include "TestSupport.h"

#include <QColorSpace>

#include <gtest/gtest.h>

namespace {

const QString tooLarge =
    QStringLiteral("This image is too large. Vantrel currently supports images up to 32 million pixels.");

// A white image whose outer 10-pixel margin is fully transparent, like a
// framed window capture.
QImage withTransparentMargins() {
    QImage image = TestSupport::solidImage(60, 40, Qt::transparent);
    for (int y = 10; y < 30; ++y) {
        for (int x = 10; x < 50; ++x)
            image.setPixelColor(x, y, Qt::white);
    }
    return image;
}

ShapeAnnotation spotlight(QPointF start, QPointF end) {
    return ShapeAnnotation(QUuid::createUuid(), ShapeAnnotation::Kind::spotlight, start, end, ArrowColour::black, 3,
                           false, 0.65, 0, false);
}

TEST(RenderSnapshot, WithoutAnnotationsTheImageItselfComesBack) {
    const QImage image = TestSupport::solidImage(30, 20, Qt::white);
    const QImage rendered = RenderSnapshot(image, {}).render();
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
    EXPECT_EQ(rendered.pixelColor(80, 80), QColor(Qt::white)) << "not mirrored vertically";
}

TEST(RenderSnapshot, DimmingNeverCoversAnAnnotation) {
    // The arrow lies below the spotlight in the stacking order, outside its box.
    const QList<Annotation> annotations{Annotation{Arrow({5, 90}, {95, 90}, ArrowColour::white, 6)},
                                        Annotation{spotlight({20, 20}, {60, 60})}};
    const QImage rendered = RenderSnapshot(TestSupport::solidImage(100, 100, Qt::white), annotations).render();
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
    EXPECT_TRUE(TestSupport::near(jpeg.pixelColor(2, 2), Qt::white, 3)) << "transparent margins come out white";
}

TEST(RenderSnapshot, PngIsLosslessDeterministicAndCarriesNoResolution) {
    QImage image = TestSupport::solidImage(37, 23, Qt::white);
    image.setPixelColor(3, 4, QColor(10, 200, 30));
    image.setDotsPerMeterX(5669);
    const RenderSnapshot snapshot =
        RenderSnapshot::withArrows(image, {Arrow({2, 20}, {30, 2}, ArrowColour::purple, 3)});
    const QByteArray png = snapshot.pngData();
    EXPECT_EQ(png, snapshot.pngData());
    EXPECT_FALSE(png.contains("pHYs"));
    EXPECT_FALSE(png.contains("tEXt"));
    const QImage decoded = QImage::fromData(png).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(decoded, snapshot.render().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(snapshot.encodedData(CaptureFileFormat::png), png);
}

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
