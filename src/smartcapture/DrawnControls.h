#pragma once

#include "smartcapture/CropCandidate.h"

#include <QImage>
#include <QList>

// Buttons and tabs whose accessibility frame is only their label's (GTK 4
// gives those extents), grown to the widget the frozen pixels show around
// the label. Pure, safe on any thread.
namespace DrawnControls {

// The accessibility roles whose frames may be grown.
bool isControlRole(const QString& role);

// candidates, each button or tab among them proposed at the rectangle drawn
// around it where image shows one close by: edges of colour, each side's
// the first one outward that runs along the whole side (with the outline
// beyond it), on every side within 24 points (pixelsPerPoint pixels each)
// or the frame's own width or height, whichever is more, of the frame, the
// whole at most four times the frame's area. Other
// candidates, and controls without such a rectangle, stay as they are.
QList<CropCandidate> grown(QList<CropCandidate> candidates, const QImage& image, double pixelsPerPoint);

} // namespace DrawnControls
