/*
 * Converts between Qt's points, with y growing downwards, model points, with y growing upwards and
 * x counted from the primary display's left edge, and the pixels of each display. Pixel
 * conversions pass through Qt's points and use the scale of a single display, picked by the area's
 * centre one way and by the largest overlap the other.
 */
#include "platform/ScreenSpace.h"

#include <QGuiApplication>
#include <QScreen>

QRect LaidOutDisplay::points() const {
    // A scale of zero or less counts as 1. Rounding makes 2560 pixels at scale 1.5 come to 1707
    // points.
    const double s = scale > 0 ? scale : 1;
    return {pixels.topLeft(), QSize(qRound(pixels.width() / s), qRound(pixels.height() / s))};
}

// Reads the first display before the list is moved from, which holds only while m_primary is
// declared ahead of m_displays.
ScreenSpace::ScreenSpace(DisplayLayout displays)
    : m_primary(displays.isEmpty() ? QRectF() : QRectF(displays.first().points())), m_displays(std::move(displays)) {}

ScreenSpace ScreenSpace::current() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return ScreenSpace(primary ? QRectF(primary->geometry()) : QRectF());
}

QPointF ScreenSpace::toModel(QPointF qtPoint) const { return {qtPoint.x() - m_primary.x(), originY() - qtPoint.y()}; }

QPointF ScreenSpace::fromModel(QPointF modelPoint) const {
    return {modelPoint.x() + m_primary.x(), originY() - modelPoint.y()};
}

QRectF ScreenSpace::toModel(const QRectF& qtRect) const {
    const QRectF r = qtRect.normalized();
    // Flipping makes Qt's bottom edge the model's y: with originY() at 1080, a top of 100 and a
    // height of 50 give 930.
    return {r.x() - m_primary.x(), originY() - r.bottom(), r.width(), r.height()};
}

QRectF ScreenSpace::fromModel(const QRectF& modelRect) const {
    const QRectF r = modelRect.normalized();
    return {r.x() + m_primary.x(), originY() - r.bottom(), r.width(), r.height()};
}

// Within one display, points and pixels are proportional on each axis, with
// the display's top left in common: its frame's edges fall exactly on its
// pixels' edges whatever the rounding of its size in points.
QRect ScreenSpace::toPixels(const QRectF& modelArea) const {
    const QRectF area = fromModel(modelArea);
    for (const LaidOutDisplay& display : m_displays) {
        const QRectF points(display.points());
        // A centre on an edge two displays share goes to the one listed first. An empty display
        // contains no point, so the divisions below never meet a zero.
        if (!points.contains(area.center())) continue;
        const QRectF part = area & points;
        const QRect pixels = display.pixels;
        const double sx = pixels.width() / points.width(), sy = pixels.height() / points.height();
        const QRectF mapped(pixels.x() + (part.x() - points.x()) * sx, pixels.y() + (part.y() - points.y()) * sy,
                            part.width() * sx, part.height() * sy);
        // Rounds outwards to whole pixels, so 10.4 to 15.4 covers 10 up to 16, then trims what
        // passes the display's edge.
        return mapped.toAlignedRect() & pixels;
    }
    return {};
}

QRectF ScreenSpace::fromPixels(const QRect& pixels) const {
    const LaidOutDisplay* display = displayHolding(pixels);
    // Without a display to scale by, pixels count as points.
    if (!display || display->pixels.isEmpty()) return toModel(QRectF(pixels));
    const QRectF points(display->points());
    const QRect own = display->pixels;
    const double sx = points.width() / own.width(), sy = points.height() / own.height();
    return toModel(QRectF(points.x() + (pixels.x() - own.x()) * sx, points.y() + (pixels.y() - own.y()) * sy,
                          pixels.width() * sx, pixels.height() * sy));
}

const LaidOutDisplay* ScreenSpace::displayHolding(const QRect& pixels) const {
    // The first display stands in when none overlaps, and on a tie the earlier one stays.
    const LaidOutDisplay* best = m_displays.isEmpty() ? nullptr : &m_displays.first();
    qint64 bestArea = 0;
    for (const LaidOutDisplay& display : m_displays) {
        const QRect shared = display.pixels & pixels;
        const qint64 area = qint64(shared.width()) * shared.height();
        if (area > bestArea) {
            best = &display;
            bestArea = area;
        }
    }
    return best;
}
