#pragma once

#include "canvas/CanvasTool.h"
#include "document/CounterAnnotation.h"
#include "document/MarkupAnnotation.h"
#include "document/ShapeAnnotation.h"
#include "document/TextAnnotation.h"
#include "document/TextResizeHandle.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The mapping between canvas points (origin top left, y down) and image
// pixels, and where the selected item's resize handles can be grabbed.
// Tolerances are in canvas points, so they look the same at every zoom.
namespace CanvasGeometry {

// Resize handles and annotation hit tests.
inline constexpr double hitTolerance = 6;
// Grabbing an end of an arrow or a line.
inline constexpr double endpointRadius = 8;

// (viewPoint - imageRect's origin) / zoom, not clamped and not rounded.
QPointF toImage(QPointF viewPoint, const QRectF& imageRect, double zoom);
// toImage kept within 0 and the pixel size on each axis (the far limit is the
// size itself, one past the last pixel).
QPointF clampedToImage(QPointF viewPoint, const QRectF& imageRect, double zoom, QSizeF pixelSize);
QRectF toView(const QRectF& imageArea, const QRectF& imageRect, double zoom);
// Whether rect holds point, its right and bottom edges excluded.
bool containsHalfOpen(const QRectF& rect, QPointF point);

// rect moved by (dx, dy) and kept inside an image of size, its size unchanged.
QRectF clampMovedRect(const QRectF& rect, double dx, double dy, QSizeF size);

// The handle of rect whose hit area holds point, trying corners before sides
// and bottom and right before top and left; cornersOnly skips the sides.
std::optional<TextResizeHandle> handleAt(QPointF point, const QRectF& rect, double tolerance, bool cornersOnly);

// The live handle under an image point of the selected item (the inline-edited
// text first), for the tools that offer it: texts with select and text;
// highlights, counters (corners only) and shapes other than lines with select.
std::optional<TextResizeHandle> textHandle(CanvasTool tool, const std::optional<TextAnnotation>& text, QPointF point,
                                           double zoom);
std::optional<TextResizeHandle> markupHandle(CanvasTool tool, const std::optional<MarkupAnnotation>& markup,
                                             QPointF point, double zoom);
std::optional<TextResizeHandle> counterHandle(CanvasTool tool, const std::optional<CounterAnnotation>& counter,
                                              QPointF point, double zoom);
std::optional<TextResizeHandle> shapeHandle(CanvasTool tool, const std::optional<ShapeAnnotation>& shape, QPointF point,
                                            double zoom);

} // namespace CanvasGeometry
