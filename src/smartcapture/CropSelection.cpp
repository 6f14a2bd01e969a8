/*
 * Holds the crop being chosen: the user's own drag, the ranked proposals, and the rectangle now
 * selected. A new click or drag refills all of them, and later calls step through the proposals,
 * return to the drag or adjust the selection. index is set only while the selection is exactly
 * that proposal's rectangle.
 */
#include "smartcapture/CropSelection.h"

#include "smartcapture/CropGeometry.h"

#include <algorithm>

void CropSelection::select(const QList<CropCandidate>& candidates, bool click, const CropRect& rect) {
    manual.reset();
    if (!click) {
        // A drag wholly off the image leaves nothing to keep.
        const CropRect clamped = CropGeometry::clamp(rect, bounds);
        if (!clamped.isNull()) manual = clamped;
    }
    choices = CropGeometry::rankedChoices(candidates, click, rect);
    if (choices.isEmpty()) {
        index.reset();
        selected = manual;
    } else {
        index = 0;
        selected = choices.first().rect;
    }
}

void CropSelection::useExactDrag() {
    selected = manual;
    index.reset();
}

void CropSelection::nextSuggestion() {
    if (choices.isEmpty()) return;
    // Wraps from the last proposal to the first; without an index, it starts at the best one.
    index = index ? (*index + 1) % int(choices.size()) : 0;
    selected = choices[*index].rect;
}

void CropSelection::nudge(bool resize, double dx, double dy) {
    if (!selected) return;
    CropRect rect = *selected;
    if (resize) {
        // The upper limit is applied last, so the bounds win over the minimum of 1.
        rect.width = std::min(std::max(rect.width + dx, 1.0), bounds.maxX() - rect.minX());
        rect.height = std::min(std::max(rect.height + dy, 1.0), bounds.maxY() - rect.minY());
    } else {
        rect.x = std::min(std::max(bounds.minX(), rect.minX() + dx), bounds.maxX() - rect.width);
        rect.y = std::min(std::max(bounds.minY(), rect.minY() + dy), bounds.maxY() - rect.height);
    }
    selected = rect;
    index.reset();
}

void CropSelection::clear() {
    manual.reset();
    selected.reset();
    index.reset();
    choices.clear();
}
