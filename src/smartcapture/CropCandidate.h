#pragma once

#include "smartcapture/CropRect.h"

#include <QString>

// One proposed crop of a frozen window image, whatever proposed it.
struct CropCandidate {
    // Identifies the proposal within its source: an accessibility node's
    // id, "border-N" or "vision-N".
    QString id;
    // The element's accessibility role ("AXTable", "AXOutline", …), or a
    // label for proposals from the pixels ("Connected border (visual)").
    QString role;
    // "Accessibility", "Local borders" or "Vision".
    QString source;
    // In pixels of the frozen image, origin at the top left, y down.
    CropRect rect;
    // Nesting depth in the accessibility tree (the window is 0); 0 for the others.
    int depth = 0;

    bool operator==(const CropCandidate&) const = default;
};
