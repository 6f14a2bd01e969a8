/*
 * Turns pixels and annotations into plain values, so that check groups can compare them without
 * regard to an image's colour space.
 */
#include "selftest/CheckValues.h"

#include "document/CaptureDocument.h"

#include <QColorSpace>
#include <QImage>
#include <QUuid>

namespace SelfTests {

QColor srgbPixel(const QImage& image, int x, int y) {
    // Copying one pixel first keeps the colour conversion from running over the whole image.
    // Coordinates outside the image give a zeroed pixel, not an error.
    QImage pixel = image.copy(x, y, 1, 1);
    if (pixel.colorSpace().isValid() && pixel.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
        pixel.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    }
    return pixel.pixelColor(0, 0);
}

bool showsArrowRed(const QImage& image, int x, int y) {
    const QColor colour = srgbPixel(image, x, y);
    return colour.redF() > 0.8 && colour.greenF() < 0.4;
}

QList<QUuid> annotationIDs(const CaptureDocument& document) {
    QList<QUuid> ids;
    for (const Annotation& annotation : document.annotations())
        ids.append(annotation.id());
    return ids;
}

QString uuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

} // namespace SelfTests
