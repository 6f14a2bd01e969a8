#include "canvas/PaintBounds.h"

#include <QPolygonF>

namespace {

QRectF grown(const QRectF& rect, double by) { return rect.adjusted(-by, -by, by, by); }

QRectF bounds(const Arrow& arrow) {
    const auto [first, second] = arrow.headPoints();
    return grown(QPolygonF({arrow.start, arrow.end, first, second}).boundingRect(), arrow.width / 2);
}

// Lines wrap within the box, anywhere if need be, so glyphs pass its edges
// only by their overhangs; half the type size covers those without reading
// glyph outlines.
QRectF bounds(const TextAnnotation& text) { return grown(text.frame(), text.fontSize / 2); }

QRectF bounds(const MarkupAnnotation& markup) { return markup.bounds(); }

QRectF bounds(const CounterAnnotation& counter) { return counter.bounds(); }

QRectF bounds(const ShapeAnnotation& shape) { return grown(shape.bounds(), shape.width / 2); }

} // namespace

QRectF paintBounds(const Annotation& annotation) {
    return std::visit([](const auto& value) { return bounds(value); }, annotation.payload);
}
