#pragma once

#include <QPointF>
#include <QRectF>

#include <cmath>

// Small point, rectangle and vector helpers of the model's geometry.

inline bool isFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

inline bool isFinite(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// Exact, component by component; QPointF's own == compares fuzzily.
inline bool samePoint(QPointF a, QPointF b) { return a.x() == b.x() && a.y() == b.y(); }

// Exact, coordinate by coordinate; QRectF's own == compares fuzzily.
inline bool sameRect(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

inline double distance(QPointF a, QPointF b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

// Distance from p to the nearest point of the segment a–b (a itself when the
// segment has no length).
inline double distanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF v = b - a;
    const double lengthSquared = QPointF::dotProduct(v, v);
    if (lengthSquared == 0) return distance(p, a);
    double t = QPointF::dotProduct(p - a, v) / lengthSquared;
    t = t < 0 ? 0 : std::min(t, 1.0);
    return distance(p, a + t * v);
}
