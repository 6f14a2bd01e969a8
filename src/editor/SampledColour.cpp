/*
 * Reads one pixel of an image as unpremultiplied sRGB and formats it as text. Sampling checks the
 * point, copies out a single pixel, converts only that copy, and divides the alpha out last.
 */
#include "editor/SampledColour.h"

#include "document/LabError.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>

namespace {

// A component of 64 at alpha 128 gives 127.5, rounded to 128. Alpha 0 has no colour to recover and
// would divide by zero; the cap holds a component larger than its alpha at 255.
quint8 unpremultiplied(int component, int alpha) {
    if (alpha == 0) return 0;
    return quint8(std::min(255.0, std::round(component * 255.0 / alpha)));
}

} // namespace

QString SampledColour::hexString() const { return QString::asprintf("#%02X%02X%02X", red, green, blue); }

int SampledColour::alphaPercent() const { return int(std::round(alpha / 255.0 * 100)); }

SampledColour SampledColour::samplePixel(QPointF imagePoint, const QImage& image) {
    const double x = imagePoint.x();
    const double y = imagePoint.y();
    // NaN makes every range comparison false, so it needs the test of its own. The far edges are
    // outside: in an image 100 wide, x = 99.9 is pixel 99 and x = 100 throws.
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0 || y < 0 || x >= image.width() || y >= image.height())
        throw LabError(QStringLiteral("Choose a pixel inside the image."));
    QImage pixel = image.copy(int(std::floor(x)), int(std::floor(y)), 1, 1);
    if (pixel.isNull()) throw LabError(QStringLiteral("Choose a pixel inside the image."));
    if (pixel.colorSpace().isValid() && pixel.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
        // Converted unpremultiplied, so a translucent pixel keeps its exact
        // coverage; premultiplied again below as our own rounding expects.
        pixel.convertTo(QImage::Format_ARGB32);
        pixel.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    }
    pixel.convertTo(QImage::Format_ARGB32_Premultiplied);
    const QRgb premultiplied = reinterpret_cast<const QRgb*>(pixel.constScanLine(0))[0];
    const int alpha = qAlpha(premultiplied);
    return {unpremultiplied(qRed(premultiplied), alpha), unpremultiplied(qGreen(premultiplied), alpha),
            unpremultiplied(qBlue(premultiplied), alpha), quint8(alpha)};
}
