#include "canvas/PaintBounds.h"

#include "document/TextLayout.h"

#include <QPolygonF>

namespace {

QRectF grown(const QRectF& rect, double by) { return rect.adjusted(-by, -by, by, by); }

QRectF bounds(const Arrow& arrow) {
    const auto [first, second] = arrow.headPoints();
    return grown(QPolygonF({arrow.start, arrow.end, first, second}).boundingRect(), arrow.width / 2);
}

QRectF bounds(const TextAnnotation& text) {
    const TextLayout layout = text.layout();
    const QRectF box(text.position, layout.size);
    const QRectF ink = layout.frame.inkBounds();
    return ink.isEmpty() ? box : box.united(ink.translated(text.position));
}

QRectF bounds(const MarkupAnnotation& markup) { return markup.bounds(); }

QRectF bounds(const CounterAnnotation& counter) { return counter.bounds(); }

QRectF bounds(const ShapeAnnotation& shape) { return grown(shape.bounds(), shape.width / 2); }

} // namespace

QRectF paintBounds(const Annotation& annotation) {
    return std::visit([](const auto& value) { return bounds(value); }, annotation.payload);
}
