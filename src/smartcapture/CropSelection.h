#pragma once

#include "smartcapture/CropCandidate.h"
#include "smartcapture/CropRect.h"

#include <QList>

#include <optional>

// What the user has chosen on a frozen image: the exact drag, the ranked
// proposals that matched the last drag or click, and the rectangle a
// confirmation would capture. A value owned by the crop canvas.
struct CropSelection {
    // The whole image, (0, 0, width, height).
    CropRect bounds;
    // The user's exact drag, clamped to bounds in whole pixels; nothing after a click.
    std::optional<CropRect> manual;
    // What a confirmation would capture.
    std::optional<CropRect> selected;
    // The ranked proposals that matched the last drag or click.
    QList<CropCandidate> choices;
    // The proposal shown as selected; nothing when selected is the exact
    // drag or the user moved or resized it by keyboard.
    std::optional<int> index;

    // A drag (click false) or click at rect, in image pixels: the best
    // matching proposal is selected, else the exact drag (nothing for a click).
    void select(const QList<CropCandidate>& candidates, bool click, const CropRect& rect);
    // Selects the exact drag again.
    void useExactDrag();
    // The next matching proposal, after the last one the first again.
    void nextSuggestion();
    // Moves the selection by dx, dy within bounds, or with resize its size
    // (at least 1 pixel).
    void nudge(bool resize, double dx, double dy);
    // Nothing selected and nothing matched.
    void clear();

    bool operator==(const CropSelection&) const = default;
};
