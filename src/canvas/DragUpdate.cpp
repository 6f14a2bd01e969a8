/*
 * Computes what a drag shows from the drag case, the shift key and the pointer alone. preview()
 * picks one rule per kind of drag and returns a changed copy, leaving the drag as it was for the
 * next update. The remaining functions are small geometry rules for freehand strokes and spanned
 * rectangles.
 */
#include "canvas/DragUpdate.h"

#include "document/Geometry.h"

#include <cmath>

namespace DragUpdate {

namespace {

// Joins several lambdas into one callable: the using declaration puts all their call operators
// into a single overload set, from which std::visit can choose.
template <typename... Cases>
struct Rules : Cases... {
    using Cases::operator()...;
};
template <typename... Cases>
Rules(Cases...) -> Rules<Cases...>;

// With shift held, the end is constrained relative to anchor, the point that stays still.
QPointF shapeEnd(const ShapeAnnotation& shape, QPointF anchor, bool shift, QPointF p) {
    if (!shift) return p;
    return ShapeAnnotation::constrainedEnd(shape.kind == ShapeAnnotation::Kind::line, anchor, p);
}

} // namespace

// The first point of a stroke is kept wherever it lies. After (10, 10), the point (10.3, 10.3) is
// about 0.42 away and dropped, while (10.4, 10.4) is about 0.57 away and kept.
bool keepsFreehandPoint(const QList<QPointF>& points, QPointF p) {
    return points.size() < maxFreehandPoints && (points.isEmpty() || distance(points.last(), p) >= 0.5);
}

// Width and height come out non-negative whichever way the pointer went; p equal to anchor gives
// an empty rectangle.
QRectF spanned(QPointF anchor, QPointF p) {
    return {std::min(anchor.x(), p.x()), std::min(anchor.y(), p.y()), std::abs(p.x() - anchor.x()),
            std::abs(p.y() - anchor.y())};
}

std::optional<Preview> preview(const CanvasDrag::Any& drag, bool shift, QPointF p) {
    using namespace CanvasDrag;
    // A lambda naming its drag type is preferred over the generic one at the end, which therefore
    // receives just the cases not listed.
    return std::visit(
        Rules{
            [&](const MoveShape& d) -> std::optional<Preview> {
                // The offset is the total since the press, not the step since the last update. For
                // a press at (100, 100) and updates at (110, 100) and (130, 90), the offsets are
                // (10, 0) and then (30, -10).
                const QPointF delta = p - d.press;
                return d.shape.moved(delta.x(), delta.y());
            },
            [&](const Move& d) -> std::optional<Preview> {
                const QPointF delta = p - d.press;
                return d.arrow.moved(delta.x(), delta.y());
            },
            [&](const MoveText& d) -> std::optional<Preview> {
                const QPointF delta = p - d.press;
                return d.text.moved(delta.x(), delta.y());
            },
            [&](const MoveCounter& d) -> std::optional<Preview> {
                const QPointF delta = p - d.press;
                return d.counter.moved(delta.x(), delta.y());
            },
            [&](const MoveMarkup& d) -> std::optional<Preview> {
                const QPointF delta = p - d.press;
                return d.markup.moved(delta.x(), delta.y());
            },
            [&](const ResizeShape& d) -> std::optional<Preview> { return d.shape.resized(d.handle, shift, p); },
            [&](const ResizeText& d) -> std::optional<Preview> { return d.text.resized(d.handle, p); },
            [&](const ResizeCounter& d) -> std::optional<Preview> { return d.counter.resized(d.handle, p); },
            [&](const ResizeMarkup& d) -> std::optional<Preview> { return d.markup.resized(d.handle, p); },
            [&](const LineEndpoint& d) -> std::optional<Preview> {
                ShapeAnnotation line = d.line;
                // The opposite end serves as the anchor, so snapping turns the line about the end
                // that was not grabbed.
                const QPointF fixed = d.start ? line.end : line.start;
                (d.start ? line.start : line.end) = shapeEnd(line, fixed, shift, p);
                return line;
            },
            [&](const Endpoint& d) -> std::optional<Preview> {
                Arrow arrow = d.arrow;
                (d.start ? arrow.start : arrow.end) = p;
                return arrow;
            },
            // The drawing tools' drags are their handlers' own.
            [](const auto&) -> std::optional<Preview> { return std::nullopt; },
        },
        drag);
}

} // namespace DragUpdate
