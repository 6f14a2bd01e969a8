#pragma once

#include <QRectF>

// Pure geometry shared by the editor, the area selection and the capture engine.
struct CaptureGeometry {
    // The zoom (view points per image pixel) at which an image fits the
    // viewport with a 24-point margin, never above its natural size.
    static double fitZoom(double pixelWidth, double pixelHeight, double sourceScale, double viewportWidth,
                          double viewportHeight);
    // Converts between bottom-left-origin and top-left-origin coordinates
    // inside a container of the given height; its own inverse.
    static QRectF flipRect(const QRectF& rect, double height);
    // A rectangle on a view that shows a whole image scaled to its bounds, in
    // that image's pixels, clipped to the image; null when outside it.
    static QRectF pixelRect(const QRectF& rect, double viewWidth, double viewHeight, double imageWidth,
                            double imageHeight);
};
