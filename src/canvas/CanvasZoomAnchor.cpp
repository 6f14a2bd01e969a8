/*
 * Turns a zoom anchor into a scroll origin, working out the two axes separately and limiting each
 * one to its scroll range.
 */
#include "canvas/CanvasZoomAnchor.h"

#include <algorithm>

namespace {

double clampedOrigin(double origin, double content, double viewport) {
    // Written so that NaN fails the comparison and becomes 0.
    const double low = origin > 0 ? origin : 0;
    // A canvas 500 wide in a viewport 800 wide leaves no room to scroll, so its origin is 0.
    return std::min(low, std::max(content - viewport, 0.0));
}

} // namespace

QPointF CanvasZoomAnchor::scrollOrigin(const QRectF& imageRect, double zoom, QSizeF contentSize,
                                       QSizeF viewportSize) const {
    const QPointF origin = imageRect.topLeft() + imagePoint * zoom - viewportPoint;
    return {clampedOrigin(origin.x(), contentSize.width(), viewportSize.width()),
            clampedOrigin(origin.y(), contentSize.height(), viewportSize.height())};
}
