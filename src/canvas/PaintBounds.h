#pragma once

#include "document/Annotation.h"

#include <QRectF>

// A rectangle in image pixels that holds everything the annotation draws
// (strokes, caps, heads, glyph ink), for repainting and skipping only what
// changed. A spotlight's dimming reaches beyond it and is not included.
QRectF paintBounds(const Annotation& annotation);
