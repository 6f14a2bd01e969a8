#pragma once

#include "document/ArrowColour.h"
#include "document/TextAnnotation.h"

#include <QPointF>
#include <QRectF>

#include <optional>

class CanvasView;

// The canvas's commands, written over its public side: restyle, move or
// delete the selection, apply the crop, cancel and return to the select
// tool. Each tells the canvas's owner through onChange when it changed
// something.
namespace CanvasCommands {

// A style command sets the style new annotations of its kind take and
// restyles the selected one as one named edit; during a drag none of them
// does anything.
void styleSelectedArrow(CanvasView& canvas, std::optional<ArrowColour> colour, std::optional<double> width);
void styleSelectedText(CanvasView& canvas, std::optional<ArrowColour> colour, std::optional<double> fontSize);
// The width is a freehand stroke's only.
void styleSelectedMarkup(CanvasView& canvas, std::optional<ArrowColour> colour, std::optional<double> width);
void styleSelectedCounter(CanvasView& canvas, std::optional<ArrowColour> colour, std::optional<double> diameter);
struct ShapeStyleChange {
    std::optional<ArrowColour> colour;
    std::optional<double> width;
    std::optional<bool> filled;
    std::optional<double> opacity;
    std::optional<double> cornerRadius;
    std::optional<bool> border;
};
void styleSelectedShape(CanvasView& canvas, const ShapeStyleChange& change);

// Moves the selected annotation by delta image pixels as one named edit;
// false during a drag or with nothing selected.
bool moveSelection(CanvasView& canvas, QPointF delta);
// Shape, counter, markup, then text (by id, not the inline-edited one),
// else the arrow.
void deleteSelection(CanvasView& canvas);
void deleteSelectedArrow(CanvasView& canvas);
// True when the crop selection became the document's crop.
bool applyCrop(CanvasView& canvas);

// Ends the gesture, selects the select tool and nothing else, onChange.
void returnToSelectTool(CanvasView& canvas);
// With the select tool and nothing to cancel: onEscape. Otherwise cancels
// the gesture, returns to the select tool, deselects, onChange.
void handleEscape(CanvasView& canvas);
// Drops the gesture without touching the document, onChange.
void cancelInteraction(CanvasView& canvas);

// The text under an image point when nothing but a spotlight lies above it.
std::optional<TextAnnotation> annotationAt(const CanvasView& canvas, QPointF imagePoint);
// In image pixels: the crop selection made integral, else what is selected
// or being made.
std::optional<QRectF> selectionBounds(const CanvasView& canvas);

} // namespace CanvasCommands
