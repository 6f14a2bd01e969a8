/*
 * Works out the image's place on the canvas and the allowed zoom from the arguments alone.
 */
#include "canvas/CanvasNavigation.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double margin = 24;

double snapped(double value, double backingScale) { return std::round(value * backingScale) / backingScale; }

} // namespace

QRectF CanvasNavigation::imageRect(QSizeF pixelSize, double zoom, QSizeF viewportSize, double backingScale) {
    const double width = pixelSize.width() * zoom;
    const double height = pixelSize.height() * zoom;
    // In a viewport 1000 wide, an image 800 wide starts at 100; one 990 wide would start at 5, so
    // the margin of 24 wins.
    const double x = std::max((viewportSize.width() - width) / 2, margin);
    const double y = std::max((viewportSize.height() - height) / 2, margin);
    return {snapped(x, backingScale), snapped(y, backingScale), width, height};
}

double CanvasNavigation::clampZoom(double zoom, double fallback, double sourceScale, double fitZoom) {
    if (!std::isfinite(zoom)) return fallback;
    // A sourceScale of 2 allows 0.025 to 8; a fitZoom of 0.01 lowers the floor to 0.01.
    const double lower = std::min(fitZoom, 0.05 / sourceScale);
    const double upper = 16 / sourceScale;
    return std::min(std::max(zoom, lower), upper);
}
