/*
 * Works out where a receipt can hang below a display's notch. A provider lists the displays,
 * detect() tries them in order, and compute() turns one display's menu-bar areas into a frame, or
 * into nothing when they leave no usable notch. With y growing upward, a display's top edge is its
 * y plus its height.
 */
#include "workflow/NotchReceiptGeometry.h"

#include "platform/ScreenSpace.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

std::vector<NotchDisplay> systemNotchDisplays() {
    std::vector<NotchDisplay> displays;
    const ScreenSpace space = ScreenSpace::current();
    for (const QScreen* screen : QGuiApplication::screens()) {
        // The built-in flag, inset and areas keep their defaults, so compute() turns these
        // displays down.
        NotchDisplay display;
        display.frame = space.toModel(QRectF(screen->geometry()));
        display.active = true;
        display.scale = screen->devicePixelRatio();
        displays.push_back(display);
    }
    return displays;
}

std::vector<NotchDisplay> simulatedNotchDisplays() {
    std::vector<NotchDisplay> displays = systemNotchDisplays();
    if (displays.empty()) return displays;
    // Qt lists the primary screen first.
    NotchDisplay& primary = displays.front();
    const QRectF& frame = primary.frame;
    const double middle = frame.center().x();
    const double top = frame.y() + frame.height();
    primary.builtIn = true;
    primary.topInset = 32;
    // On a 1920 by 1080 display at the origin, the left area ends at x 860 and the right one
    // starts at 1060, both from y 1048 to 1080.
    primary.topLeftArea = QRectF(frame.x(), top - 32, middle - 100 - frame.x(), 32);
    primary.topRightArea = QRectF(middle + 100, top - 32, frame.x() + frame.width() - middle - 100, 32);
    return displays;
}

QRectF NotchReceiptGeometry::contentRect() const {
    return QRectF(frame.x() + leftInset, frame.y(), frame.width() - leftInset - rightInset, frame.height());
}

std::optional<NotchReceiptGeometry> NotchReceiptGeometry::compute(const QRectF& screenFrame, bool builtIn, bool active,
                                                                  bool asleep, double topInset, double scale,
                                                                  const std::optional<QRectF>& topLeftArea,
                                                                  const std::optional<QRectF>& topRightArea) {
    // Written as a negated comparison, the inset test also turns down NaN.
    if (!builtIn || !active || asleep || !(topInset > 0) || !topLeftArea || !topRightArea) return std::nullopt;
    const double notchLeft = topLeftArea->x() + topLeftArea->width();
    const double notchRight = topRightArea->x();
    const double gap = notchRight - notchLeft;
    // The gap must be at least 100 points and under half the display's width, so the simulated
    // 200-point notch needs a display wider than 400.
    if (!(gap >= 100 && gap < screenFrame.width() / 2)) return std::nullopt;

    NotchReceiptGeometry geometry;
    // An inset of 32 would give 12.8 and is capped at 12; an inset of 20 gives 8.
    geometry.radius = std::min(topInset * 0.4, 12.0);
    geometry.overlap = geometry.radius;
    // One device pixel inside each notch edge, on the pixel grid.
    const double s = scale > 1 ? scale : 1;
    const double pixel = 1 / s;
    // For a notch from 860 to 1060 at scale 2, the drawn edges are 860.5 and 1059.5, the frame
    // runs from 860 to 1060 and both insets are 0.5. At scale 1 the edges are 861 and 1059 and the
    // insets 0.
    const double leftEdge = std::ceil(notchLeft * s) / s + pixel;
    const double rightEdge = std::floor(notchRight * s) / s - pixel;
    const double left = std::floor(leftEdge);
    const double right = std::ceil(rightEdge);
    geometry.leftInset = leftEdge - left;
    geometry.rightInset = right - rightEdge;
    const double screenTop = screenFrame.y() + screenFrame.height();
    // With a screen top of 1080, an inset of 32 and a radius of 12, the frame starts at y 1000 and
    // is 60 high, reaching 12 above the notch's lower edge at 1048.
    geometry.frame = QRectF(left, screenTop - topInset - bodyHeight, right - left, bodyHeight + geometry.radius);
    return geometry;
}

std::optional<NotchReceiptGeometry> NotchReceiptGeometry::detect(const NotchProvider& provider) {
    for (const NotchDisplay& d : provider()) {
        if (auto geometry =
                compute(d.frame, d.builtIn, d.active, d.asleep, d.topInset, d.scale, d.topLeftArea, d.topRightArea))
            return geometry;
    }
    return std::nullopt;
}

bool operator==(const NotchReceiptGeometry& a, const NotchReceiptGeometry& b) {
    const auto sameRect = [](const QRectF& r, const QRectF& s) {
        // QRectF's own equality tolerates tiny differences; comparing the numbers one by one is
        // exact.
        return r.x() == s.x() && r.y() == s.y() && r.width() == s.width() && r.height() == s.height();
    };
    return sameRect(a.frame, b.frame) && a.radius == b.radius && a.overlap == b.overlap && a.leftInset == b.leftInset &&
           a.rightInset == b.rightInset;
}
