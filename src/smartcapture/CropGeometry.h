#pragma once

#include "smartcapture/CropCandidate.h"
#include "smartcapture/CropRect.h"

#include <QList>
#include <QSize>

#include <optional>

// The rectangle arithmetic of Smart Capture: screen points to image pixels,
// whole-pixel snapping, areas, overlap and the ranking of proposals. Pure
// functions, safe on any thread.
namespace CropGeometry {

// A screen rectangle in pixels of an image showing windowBounds (both in
// screen points), of the part inside the window; nothing when none of it is
// or the window has no size. Not rounded.
std::optional<CropRect> imageRect(QSize image, const CropRect& rect, const CropRect& windowBounds);

// rect standardised, its minimum edges snapped down and its maximum edges
// up to whole pixels (an edge within 1e-6 of a whole number is rounded to
// it), then cut to bounds; the null rectangle when it misses bounds.
CropRect clamp(const CropRect& rect, const CropRect& bounds);

// 0 for the null rectangle.
double area(const CropRect& rect);

// How alike two rectangles are: their common area over their joint area,
// that never below 1.
double overlap(const CropRect& a, const CropRect& b);

// The candidates that match a click (the centre of reference) or a drag
// (reference itself), best first; of proposals for the same box only the
// best stays. Candidates under 4 pixels wide or high are never offered.
QList<CropCandidate> rankedChoices(const QList<CropCandidate>& candidates, bool click, const CropRect& reference);

// Whether a comes before b: for a drag, the better overlap with reference
// (tables and outlines get a small bonus); for a click, the smaller area,
// and of equal areas the deeper element.
bool ranksBefore(const CropCandidate& a, const CropCandidate& b, bool click, const CropRect& reference);

} // namespace CropGeometry
