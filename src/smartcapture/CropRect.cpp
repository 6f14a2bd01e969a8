/*
 * Reads edges, centres and overlaps of rectangles whose stored sizes may be negative. The edge and
 * centre methods go through standardized, and the operations on whole rectangles build on those
 * edges, so a rectangle and its mirrored form give the same results. An infinite origin marks the
 * null rectangle, which is tested for before edges are combined, because infinity minus infinity
 * would give NaN.
 */
#include "smartcapture/CropRect.h"

#include <algorithm>
#include <cmath>

bool CropRect::isNull() const { return std::isinf(x) || std::isinf(y); }

bool CropRect::isEmpty() const { return isNull() || width == 0 || height == 0; }

bool CropRect::isFinite() const {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height);
}

// A rectangle at x 10 with width -4 becomes x 6 with width 4; the edges stay at 6 and 10.
CropRect CropRect::standardized() const {
    if (isNull()) return *this;
    CropRect rect = *this;
    if (rect.width < 0) {
        rect.x += rect.width;
        rect.width = -rect.width;
    }
    if (rect.height < 0) {
        rect.y += rect.height;
        rect.height = -rect.height;
    }
    return rect;
}

double CropRect::minX() const { return standardized().x; }
double CropRect::minY() const { return standardized().y; }
double CropRect::maxX() const {
    const CropRect rect = standardized();
    return rect.x + rect.width;
}
double CropRect::maxY() const {
    const CropRect rect = standardized();
    return rect.y + rect.height;
}
double CropRect::midX() const {
    const CropRect rect = standardized();
    return rect.x + rect.width / 2;
}
double CropRect::midY() const {
    const CropRect rect = standardized();
    return rect.y + rect.height / 2;
}

CropRect CropRect::intersected(const CropRect& other) const {
    if (isNull() || other.isNull()) return null();
    const double left = std::max(minX(), other.minX());
    const double top = std::max(minY(), other.minY());
    const double right = std::min(maxX(), other.maxX());
    const double bottom = std::min(maxY(), other.maxY());
    // Equal edges pass, which gives touching rectangles a result of zero width or height. Written
    // as negations so that a NaN edge reaching the comparison yields null.
    if (!(right >= left) || !(bottom >= top)) return null();
    return {left, top, right - left, bottom - top};
}

CropRect CropRect::united(const CropRect& other) const {
    if (isNull()) return other.standardized();
    if (other.isNull()) return standardized();
    const double left = std::min(minX(), other.minX());
    const double top = std::min(minY(), other.minY());
    return {left, top, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - top};
}

bool CropRect::contains(QPointF point) const {
    if (isEmpty()) return false;
    return point.x() >= minX() && point.x() < maxX() && point.y() >= minY() && point.y() < maxY();
}

// Has no tolerance, unlike CropGeometry::clamp: a maximum edge at 10.0000001 goes up to 11.
CropRect CropRect::integral() const {
    if (isNull()) return *this;
    const double left = std::floor(minX());
    const double top = std::floor(minY());
    return {left, top, std::ceil(maxX()) - left, std::ceil(maxY()) - top};
}
