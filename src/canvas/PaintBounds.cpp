/*
 * Finds the image-pixel rectangles that a repaint has to cover. paintBounds visits the
 * annotation's payload and lets overloading pick the matching bounds function, which widens the
 * geometry where ink spills over it. appendedPaintBounds answers for the tail of a growing stroke
 * alone, and gives nothing when the two markups differ in any other way.
 */
#include "canvas/PaintBounds.h"

#include "document/Geometry.h"

#include <QPolygonF>

#include <algorithm>

namespace {

QRectF grown(const QRectF& rect, double by) { return rect.adjusted(-by, -by, by, by); }

QRectF bounds(const Arrow& arrow) {
    const auto [first, second] = arrow.headPoints();
    // A stroke lies half on each side of its path, so a width of 6 grows the box by 3 on every
    // side.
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

std::optional<QRectF> appendedPaintBounds(const MarkupAnnotation& before, const MarkupAnnotation& after) {
    const qsizetype kept = before.points.size();
    // The size test must stay ahead of std::equal, which reads as many points from after as before
    // has: with 5 old points and 4 new ones it would run past the end.
    const bool appended = after.kind == MarkupAnnotation::Kind::freehand && before.id == after.id &&
                          before.kind == after.kind && before.colour == after.colour && before.width == after.width &&
                          kept > 0 && after.points.size() > kept &&
                          std::equal(before.points.begin(), before.points.end(), after.points.begin(), samePoint);
    if (!appended) return std::nullopt;
    // The count of old points is also the index of the first new one.
    return after.appendedBounds(kept);
}
