#pragma once

#include <QRectF>
#include <QSizeF>

// The zoom limits and the image's place on the canvas. Zoom is canvas points
// per image pixel; a document of source scale s is at its actual size at 1/s.
struct CanvasNavigation {
    // The factor of one zoom-in step (Ctrl++, the + button, one wheel notch
    // with Ctrl).
    static constexpr double zoomStep = 1.25;

    // Where the image lies on a canvas of the given size: centred, at least 24
    // points from the top and left, its corner on a whole device pixel
    // (halves rounded away from zero).
    static QRectF imageRect(QSizeF pixelSize, double zoom, QSizeF viewportSize, double backingScale);
    // zoom kept within 5 % and 1600 % of actual size, or down to fitZoom when
    // that is smaller; fallback for a zoom that is infinite or not a number.
    static double clampZoom(double zoom, double fallback, double sourceScale, double fitZoom);
};
