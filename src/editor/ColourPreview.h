#pragma once

#include "editor/SampledColour.h"

#include <QCursor>
#include <QRectF>

#include <optional>

class QPainter;

// The colour tool's chip beside the pointer and its eyedropper cursor.
namespace ColourPreview {

constexpr QSizeF chipSize{152, 48};

// The chip for pointer p in the visible rectangle: right of and below the
// pointer, flipped left or up near the far edges, 4 points inside.
QRectF chipRect(QPointF p, const QRectF& visible);

// The chip's two lines for a colour, or for none (being prepared, or
// unavailable when rendering failed).
std::pair<QString, QString> chipTexts(const std::optional<SampledColour>& colour, bool unavailable);

void drawChip(QPainter& painter, const QRectF& chip, const std::optional<SampledColour>& colour, bool unavailable);

// The pipette, its tip the hot spot, drawn for a screen of devicePixelRatio;
// made once per ratio. Main thread only.
QCursor eyedropperCursor(double devicePixelRatio);

} // namespace ColourPreview
