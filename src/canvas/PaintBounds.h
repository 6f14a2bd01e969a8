#pragma once

#include "document/Annotation.h"

#include <QRectF>

#include <optional>

// A rectangle in image pixels that holds everything the annotation draws
// (strokes, caps, heads, glyph ink), for repainting and skipping only what
// changed. A spotlight's dimming reaches beyond it and is not included.
QRectF paintBounds(const Annotation& annotation);

// When after is before with points appended (a freehand stroke being drawn
// on), a rectangle in image pixels holding every pixel that changes; nothing
// when after is any other change.
std::optional<QRectF> appendedPaintBounds(const MarkupAnnotation& before, const MarkupAnnotation& after);
