/*
 * Works out zoom and converts rectangles with plain arithmetic and no shared state; both rectangle
 * functions first normalise rectangles of negative size.
 */
#include "document/CaptureGeometry.h"

#include <algorithm>
#include <cmath>

double CaptureGeometry::fitZoom(double pixelWidth, double pixelHeight, double sourceScale, double viewportWidth,
                                double viewportHeight) {
    const double scale = std::isfinite(sourceScale) && sourceScale > 0 ? sourceScale : 1;
    if (!(pixelWidth > 0) || !(pixelHeight > 0)) return 1 / scale;
    double availableWidth = viewportWidth - 48;
    // The negated test also catches NaN, which a plain "less than 1" would let through.
    if (!(availableWidth >= 1)) availableWidth = 1;
    double availableHeight = viewportHeight - 48;
    if (!(availableHeight >= 1)) availableHeight = 1;
    // A 2000 × 1000 image at scale 1 in a 1048 × 648 viewport gives 0.5, 1 and 0.6, so the width
    // decides: 0.5.
    return std::min({availableWidth / pixelWidth, 1 / scale, availableHeight / pixelHeight});
}

QRectF CaptureGeometry::flipRect(const QRectF& rect, double height) {
    const QRectF r = rect.normalized();
    // In a height of 100, a rect at y 10 and 20 high lands at y 70, and flipping it again gives
    // 10.
    return {r.left(), height - r.bottom(), r.width(), r.height()};
}

QRectF CaptureGeometry::pixelRect(const QRectF& rect, double viewWidth, double viewHeight, double imageWidth,
                                  double imageHeight) {
    const QRectF r = rect.normalized();
    const QRectF scaled(r.left() * imageWidth / viewWidth, r.top() * imageHeight / viewHeight,
                        r.width() * imageWidth / viewWidth, r.height() * imageHeight / viewHeight);
    const QRectF clipped = scaled.intersected(QRectF(0, 0, imageWidth, imageHeight));
    return clipped.isEmpty() ? QRectF() : clipped;
}
