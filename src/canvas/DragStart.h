#pragma once

#include "canvas/CanvasDrag.h"
#include "canvas/CanvasItems.h"
#include "canvas/CanvasStyle.h"
#include "canvas/CanvasTool.h"

#include <QList>
#include <QPointF>
#include <QUuid>

#include <optional>

// What a press grabs, decided from values alone. Tolerances are in canvas
// points and divided by the zoom, so they are the same size on screen at
// every zoom.
namespace DragStart {

// A handle or an end point of the selected item under p: the text's handles
// with the select and text tools; the highlight's, the counter's corners, the
// line's ends and the other shapes' handles with the select tool.
std::optional<CanvasDrag::Any> handleAt(CanvasTool tool, const CanvasItems& selected, QPointF p, double zoom);
// An end of the selected arrow within reach of p, the start first.
std::optional<CanvasDrag::Any> arrowEndAt(const std::optional<Arrow>& arrow, QPointF p, double zoom);
// The move of the topmost annotation hit at p. A spotlight is tried only
// after every other annotation missed; the interior of an unfilled box counts
// only for the shape that was selected before the press.
std::optional<CanvasDrag::Any> moveAt(const QList<Annotation>& annotations, QPointF p, double zoom,
                                      const std::optional<QUuid>& selectedShapeID);

// What the drawing tools start at p, with a new identity and the style the
// canvas holds for their kind.
Arrow newArrow(const CanvasStyle& style, QPointF p);
// A highlight starts as [p, p], a freehand stroke as [p].
MarkupAnnotation newMarkup(MarkupAnnotation::Kind kind, const CanvasStyle& style, QPointF p);
CounterAnnotation newCounter(const CanvasStyle& style, QPointF p, int number);
// A spotlight takes the identity of the one the document has, so that its
// commit replaces it.
ShapeAnnotation newShape(ShapeAnnotation::Kind kind, const CanvasStyle& style, QPointF p,
                         const std::optional<ShapeAnnotation>& existingSpotlight);
// A new, empty text box at p: 320 pixels wide, cut at the image's right
// edge but never below 80, and centred vertically on p without going above
// the image.
TextAnnotation newText(const CanvasStyle& style, QPointF p, double imageWidth);

} // namespace DragStart
