#pragma once

#include "canvas/CanvasDrag.h"
#include "document/Annotation.h"

#include <QPointF>
#include <QRectF>

#include <optional>
#include <variant>

// What a drag that changes an annotation already in the document shows with
// the pointer at an image point. Moves and resizes start again from the
// annotation as it was at the press, so every update depends only on the
// press and the latest point.
namespace DragUpdate {

// The new value of the one pending item a drag changes, or the crop tool's
// new selection.
using Preview = std::variant<Arrow, TextAnnotation, MarkupAnnotation, CounterAnnotation, ShapeAnnotation, QRectF>;

// Shift keeps a resized shape's proportions and snaps a line's dragged end
// to 45 degrees; every other case ignores it. Nothing for the drawing
// tools' drags, which their handlers update.
std::optional<Preview> preview(const CanvasDrag::Any& drag, bool shift, QPointF p);

// The longest freehand stroke a drag makes.
inline constexpr qsizetype maxFreehandPoints = 8192;
// A freehand stroke keeps p when it has room and p lies at least half a
// pixel from its last point.
bool keepsFreehandPoint(const QList<QPointF>& points, QPointF p);

// The rectangle spanned by two corners.
QRectF spanned(QPointF anchor, QPointF p);

} // namespace DragUpdate
