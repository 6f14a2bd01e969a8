/*
 * Converts points and rectangles between the canvas and the image, keeps moved rectangles inside
 * the image, and finds the resize handle under a point. The handle functions for the annotation
 * kinds first check the tool and the item, then share handleAt, which works in image pixels.
 */
#include "canvas/CanvasGeometry.h"

#include <algorithm>

namespace CanvasGeometry {

QPointF toImage(QPointF viewPoint, const QRectF& imageRect, double zoom) {
    // With the image's corner at (100, 50) and zoom 2, view point (300, 150) becomes (100, 50).
    // zoom must not be zero.
    return (viewPoint - imageRect.topLeft()) / zoom;
}

QPointF clampedToImage(QPointF viewPoint, const QRectF& imageRect, double zoom, QSizeF pixelSize) {
    const QPointF p = toImage(viewPoint, imageRect, zoom);
    // For a width of 800, -5 gives 0 and 803 gives 800.
    const auto clamp = [](double value, double limit) { return value <= 0 ? 0 : std::min(value, limit); };
    return {clamp(p.x(), pixelSize.width()), clamp(p.y(), pixelSize.height())};
}

QRectF toView(const QRectF& imageArea, const QRectF& imageRect, double zoom) {
    // Reverses toImage: the corner is scaled before the image's origin is added, while the size is
    // only scaled.
    return {imageRect.topLeft() + imageArea.topLeft() * zoom, imageArea.size() * zoom};
}

bool containsHalfOpen(const QRectF& rect, QPointF point) {
    // QRectF::contains would also accept points on the right and bottom edges.
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

QRectF clampMovedRect(const QRectF& rect, double dx, double dy, QSizeF size) {
    // The lower bound is applied last, so it wins when the rectangle is larger than the image: a
    // width of 120 in an image of 100 gives a limit of -20, and the origin ends at 0.
    const auto clamp = [](double origin, double limit) { return std::max(std::min(origin, limit), 0.0); };
    return {clamp(rect.x() + dx, size.width() - rect.width()), clamp(rect.y() + dy, size.height() - rect.height()),
            rect.width(), rect.height()};
}

std::optional<TextResizeHandle> handleAt(QPointF point, const QRectF& rect, double tolerance, bool cornersOnly) {
    const auto& handles = TextResizeHandle::allCases();
    // On a small rectangle hit areas can overlap and the first match wins, so the order of
    // allCases, walked backwards, decides which handle is grabbed.
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
        if (cornersOnly && !it->isCorner()) continue;
        if (it->hitRect(rect, tolerance).contains(point)) return *it;
    }
    return std::nullopt;
}

std::optional<TextResizeHandle> textHandle(CanvasTool tool, const std::optional<TextAnnotation>& text, QPointF point,
                                           double zoom) {
    if ((tool != CanvasTool::select && tool != CanvasTool::text) || !text) return std::nullopt;
    // Dividing by zoom turns canvas points into image pixels: 6 becomes 3 at zoom 2 and 12 at zoom
    // 0.5.
    return handleAt(point, text->frame(), hitTolerance / zoom, false);
}

std::optional<TextResizeHandle> markupHandle(CanvasTool tool, const std::optional<MarkupAnnotation>& markup,
                                             QPointF point, double zoom) {
    if (tool != CanvasTool::select || !markup || markup->kind != MarkupAnnotation::Kind::highlight) return std::nullopt;
    return handleAt(point, markup->bounds(), hitTolerance / zoom, false);
}

std::optional<TextResizeHandle> counterHandle(CanvasTool tool, const std::optional<CounterAnnotation>& counter,
                                              QPointF point, double zoom) {
    if (tool != CanvasTool::select || !counter) return std::nullopt;
    return handleAt(point, counter->bounds(), hitTolerance / zoom, true);
}

std::optional<TextResizeHandle> shapeHandle(CanvasTool tool, const std::optional<ShapeAnnotation>& shape, QPointF point,
                                            double zoom) {
    if (tool != CanvasTool::select || !shape || shape->kind == ShapeAnnotation::Kind::line) return std::nullopt;
    return handleAt(point, shape->bounds(), hitTolerance / zoom, false);
}

} // namespace CanvasGeometry
