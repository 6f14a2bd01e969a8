#pragma once

#include "canvas/CanvasDrag.h"
#include "canvas/CanvasItems.h"
#include "canvas/CanvasTool.h"

#include <QList>
#include <QPointF>
#include <QUuid>

#include <optional>

// What a press of the select or text tool grabs, decided from values alone.
// Tolerances are in canvas points and divided by the zoom, so they are the
// same size on screen at every zoom.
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

} // namespace DragStart
