#pragma once

#include "smartcapture/CropRect.h"

#include <QImage>

// A confirmed Smart Capture: the whole frozen window and the crop the user
// chose in it, which the capture road's delivery makes its document of.
struct SmartCaptureResult {
    // The whole frozen window, in its display's pixels.
    QImage original;
    // In pixels of original, top-left origin, whole numbers, inside the image.
    CropRect crop;
    // The frozen window's bounds in Qt's global coordinates (points).
    CropRect sourceBounds;

    // The frozen image's pixels per screen point; 1 for bounds without width.
    double sourceScale() const;
};
