#pragma once

#include <QPointF>
#include <QRectF>

// Whether rect holds p with its minimum edges inside and its maximum edges
// outside, so neighbouring displays never both hold a point.
inline bool containsHalfOpen(const QRectF& rect, QPointF p) {
    return p.x() >= rect.x() && p.x() < rect.x() + rect.width() && p.y() >= rect.y() &&
           p.y() < rect.y() + rect.height();
}
