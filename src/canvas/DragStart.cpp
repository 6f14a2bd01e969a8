/*
 * Decides which drag a press begins by testing the point against handles, ends and bodies. Each
 * function returns a ready drag case holding the annotation and what was grabbed, or nothing on a
 * miss, and changes no state. Limits given in canvas points are divided by the zoom because the
 * points compared are in image pixels.
 */
#include "canvas/DragStart.h"

#include "canvas/CanvasGeometry.h"
#include "document/Geometry.h"

#include <QPainterPath>

namespace DragStart {

namespace {

// True means the start, false the end, and nothing means neither is in reach. Callers must test
// the optional itself, since false is a hit too. On a line so short that both ends are in reach,
// the start wins.
std::optional<bool> endWithinReach(QPointF start, QPointF end, QPointF p, double zoom) {
    const double radius = CanvasGeometry::endpointRadius / zoom;
    if (distance(p, start) <= radius) return true;
    if (distance(p, end) <= radius) return false;
    return std::nullopt;
}

bool grabsShape(const ShapeAnnotation& shape, QPointF p, double tolerance,
                const std::optional<QUuid>& selectedShapeID) {
    if (shape.hitTest(p, tolerance)) return true;
    // The interior counts only for the selected shape, so a press inside any other outline can
    // reach what lies beneath it. A line encloses no area and is left to the hit test. With no
    // shape selected, the empty optional equals no id.
    return selectedShapeID == shape.id && shape.kind != ShapeAnnotation::Kind::line && shape.path().contains(p);
}

} // namespace

// The first match wins, in the order text, markup, counter, shape. Dereferencing the selected item
// after each test relies on a handle being reported only when that item exists.
std::optional<CanvasDrag::Any> handleAt(CanvasTool tool, const CanvasItems& selected, QPointF p, double zoom) {
    if (const auto handle = CanvasGeometry::textHandle(tool, selected.text, p, zoom))
        return CanvasDrag::ResizeText{*selected.text, *handle};
    if (const auto handle = CanvasGeometry::markupHandle(tool, selected.markup, p, zoom))
        return CanvasDrag::ResizeMarkup{*selected.markup, *handle};
    if (const auto handle = CanvasGeometry::counterHandle(tool, selected.counter, p, zoom))
        return CanvasDrag::ResizeCounter{*selected.counter, *handle};
    if (tool != CanvasTool::select || !selected.shape) return std::nullopt;
    const ShapeAnnotation& shape = *selected.shape;
    // A line offers its two ends alone; a miss on both returns nothing without trying the shape
    // handles.
    if (shape.kind == ShapeAnnotation::Kind::line) {
        if (const auto start = endWithinReach(shape.start, shape.end, p, zoom))
            return CanvasDrag::LineEndpoint{shape, *start};
        return std::nullopt;
    }
    if (const auto handle = CanvasGeometry::shapeHandle(tool, shape, p, zoom))
        return CanvasDrag::ResizeShape{shape, *handle};
    return std::nullopt;
}

std::optional<CanvasDrag::Any> arrowEndAt(const std::optional<Arrow>& arrow, QPointF p, double zoom) {
    if (!arrow) return std::nullopt;
    if (const auto start = endWithinReach(arrow->start, arrow->end, p, zoom))
        return CanvasDrag::Endpoint{*arrow, *start};
    return std::nullopt;
}

std::optional<CanvasDrag::Any> moveAt(const QList<Annotation>& annotations, QPointF p, double zoom,
                                      const std::optional<QUuid>& selectedShapeID) {
    const double tolerance = CanvasGeometry::hitTolerance / zoom;
    const ShapeAnnotation* spotlight = nullptr;
    // Later entries are drawn on top, so walking backwards meets the topmost annotation first and
    // the first hit can be returned at once.
    for (auto it = annotations.crbegin(); it != annotations.crend(); ++it) {
        const Annotation::Payload& payload = it->payload;
        if (const auto* arrow = std::get_if<Arrow>(&payload)) {
            if (arrow->hitTest(p, tolerance)) return CanvasDrag::Move{*arrow, p};
        } else if (const auto* text = std::get_if<TextAnnotation>(&payload)) {
            // Text is grabbed anywhere in its frame, with no tolerance around it.
            if (text->frame().contains(p)) return CanvasDrag::MoveText{*text, p};
        } else if (const auto* markup = std::get_if<MarkupAnnotation>(&payload)) {
            if (markup->hitTest(p, tolerance)) return CanvasDrag::MoveMarkup{*markup, p};
        } else if (const auto* counter = std::get_if<CounterAnnotation>(&payload)) {
            if (counter->hitTest(p, tolerance)) return CanvasDrag::MoveCounter{*counter, p};
        } else if (const auto* shape = std::get_if<ShapeAnnotation>(&payload)) {
            if (shape->kind == ShapeAnnotation::Kind::spotlight) {
                // Each spotlight met replaces the one before, so the backward walk ends with the
                // first in the list, the same one DisplayedAnnotations::spotlightIndex() finds.
                spotlight = shape;
            } else if (grabsShape(*shape, p, tolerance, selectedShapeID)) {
                return CanvasDrag::MoveShape{*shape, p};
            }
        }
    }
    if (spotlight && spotlight->hitTest(p, tolerance)) return CanvasDrag::MoveShape{*spotlight, p};
    return std::nullopt;
}

} // namespace DragStart
