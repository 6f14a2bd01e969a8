/*
 * Derives an arrow's head from its shaft and uses the same points for painting and hit testing, so
 * the area that responds follows the strokes drawn. Moving returns a shifted copy with the same
 * id. The constructor enforces no limits; validity is a separate question for the caller.
 */
#include "document/Arrow.h"

#include "document/Geometry.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

Arrow::Arrow(QPointF start, QPointF end, ArrowColour colour, double width, QUuid id)
    : id(id), start(start), end(end), colour(colour), width(width) {}

bool operator==(const Arrow& a, const Arrow& b) {
    return a.id == b.id && samePoint(a.start, b.start) && samePoint(a.end, b.end) && a.colour == b.colour &&
           a.width == b.width;
}

bool Arrow::isValid() const {
    return isFinite(start) && isFinite(end) && std::isfinite(width) && width >= 1 && width <= 40 &&
           distance(start, end) >= 2;
}

Arrow Arrow::moved(double dx, double dy) const {
    Arrow copy = *this;
    copy.start += QPointF(dx, dy);
    copy.end += QPointF(dx, dy);
    return copy;
}

std::pair<QPointF, QPointF> Arrow::headPoints() const {
    const QPointF d = end - start;
    const double length = std::hypot(d.x(), d.y());
    const double angle = std::atan2(d.y(), d.x());
    // A quarter of the shaft, held between 2 and 4.8 widths. At width 5, a shaft of 20 gives 10,
    // one of 60 gives 15 and one of 100 gives 24.
    const double head = std::min(std::max(2 * width, length / 4), width * 24 / 5);
    constexpr double spread = std::numbers::pi / 6;
    // Each wing runs back from the tip, 30 degrees off the shaft.
    return {end - head * QPointF(std::cos(angle - spread), std::sin(angle - spread)),
            end - head * QPointF(std::cos(angle + spread), std::sin(angle + spread))};
}

bool Arrow::hitTest(QPointF point, double tolerance) const {
    const auto [first, second] = headPoints();
    const double reach = tolerance + width / 2;
    return distanceToSegment(point, start, end) <= reach || distanceToSegment(point, first, end) <= reach ||
           distanceToSegment(point, end, second) <= reach;
}

void Arrow::draw(QPainter& painter) const {
    // Same minimum length as in isValid; a shorter shaft has no useful direction for the head.
    if (distance(start, end) < 2) return;
    const auto [first, second] = headPoints();
    QPainterPath path(start);
    path.lineTo(end);
    path.moveTo(first);
    path.lineTo(end);
    path.lineTo(second);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour.ink(painter), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.restore();
}
