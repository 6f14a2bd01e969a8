/*
 * Takes one document through adding an arrow, export, crop and undo, then checks two coordinate
 * conversions on fixed rectangles. The expected numbers depend on a 200 × 100 base image that is
 * blue near its top-left corner and bright at (80, 80).
 */
#include "selftest/BaseDocumentChecks.h"

#include "document/CaptureDocument.h"
#include "document/CaptureGeometry.h"
#include "document/Geometry.h"
#include "selftest/CheckValues.h"
#include "selftest/SelfTests.h"

namespace SelfTests {

void checkBaseDocument(const QImage& image) {
    CaptureDocument document(image);
    document.addArrow(Arrow(QPointF(30, 20), QPointF(160, 20)));

    const QImage exported = QImage::fromData(document.renderSnapshot().pngData());
    expect([&] { return exported.width() == 200 && exported.height() == 100; },
           QStringLiteral("Export changed dimensions"));
    expect([&] { return showsArrowRed(exported, 80, 20); },
           QStringLiteral("Arrow exported at incorrect pixel coordinates"));
    // Row 80 mirrors the arrow's row 20 in an image 100 high, so a vertical flip would put red
    // there and pull the green down.
    expect([&] { return srgbPixel(exported, 80, 80).greenF() > 0.9; }, QStringLiteral("Arrow is vertically inverted"));

    expect([&] { return document.crop(QRectF(0, 0, 100, 50)); }, QStringLiteral("Crop rejected valid rect"));
    expect([&] { return document.image().width() == 100 && document.image().height() == 50; },
           QStringLiteral("Crop size incorrect"));
    expect(
        [&] {
            const QColor colour = srgbPixel(document.image(), 5, 5);
            return colour.blueF() > 0.9 && colour.redF() < 0.1;
        },
        QStringLiteral("Crop origin is inverted"));
    expect([&] { return !document.crop(QRectF(500, 500, 50, 50)); }, QStringLiteral("Out-of-bounds crop accepted"));
    expect([&] { return !document.crop(QRectF(0, 0, 0, 0)); }, QStringLiteral("Empty crop accepted"));

    // The two refused crops must leave no history entry: this undo has to reach the valid crop,
    // and the next one the arrow.
    document.undo();
    expect([&] { return document.image().width() == 200 && document.arrows().size() == 1; },
           QStringLiteral("Undo crop failed"));
    document.undo();
    expect([&] { return document.arrows().isEmpty(); }, QStringLiteral("Undo annotation failed"));

    // The new top is 900 - (-200 + 800) = 300, while x and the size stay as they are.
    expect(
        [] {
            return sameRect(CaptureGeometry::flipRect(QRectF(-1000, -200, 1000, 800), 900),
                            QRectF(-1000, 300, 1000, 800));
        },
        QStringLiteral("Multi-display origin conversion failed"));
    // 200 pixels across 100 units give a factor of 2, applied to the origin and the size alike.
    expect(
        [] {
            return sameRect(CaptureGeometry::pixelRect(QRectF(10, 20, 30, 40), 100, 100, 200, 200),
                            QRectF(20, 40, 60, 80));
        },
        QStringLiteral("Retina area conversion failed"));
}

} // namespace SelfTests
