#pragma once

#include "smartcapture/CropRect.h"

#include <QImage>

#include <memory>

class CaptureDocument;

// A confirmed Smart Capture: the whole frozen window and the crop the user chose in it.
struct SmartCaptureResult {
    // The whole frozen window, in its display's pixels.
    QImage original;
    // In pixels of original, top-left origin, whole numbers, inside the image.
    CropRect crop;
    // The frozen window's bounds in Qt's global coordinates (points).
    CropRect sourceBounds;

    // The frozen image's pixels per screen point; 1 for bounds without width.
    double sourceScale() const;
    // A document that keeps the whole window with the crop applied, so Reset
    // Crop brings the window back. Throws LabError: the image budget's
    // sentence, or "Choose a valid crop first." for a crop under 2 × 2 pixels
    // or one the document refuses.
    std::shared_ptr<CaptureDocument> makeDocument() const;
};
