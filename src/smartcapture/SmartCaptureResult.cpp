#include "smartcapture/SmartCaptureResult.h"

#include <cmath>

double SmartCaptureResult::sourceScale() const {
    // Bounds without width would give an infinite scale: the image's own pixels then.
    const double width = sourceBounds.standardWidth();
    return width > 0 && std::isfinite(width) ? original.width() / width : 1;
}
