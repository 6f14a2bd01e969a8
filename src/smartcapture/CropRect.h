#pragma once

#include <QPointF>
#include <QRectF>

#include <limits>

// A rectangle of Smart Capture's geometry, in doubles, with the rules its
// arithmetic relies on and QRectF does not keep: a null rectangle apart from
// every real one (what two rectangles with a gap between them have in
// common), edges that count as inside only at the minimum (a point on the
// maximum edge is outside), and sizes read as if the rectangle were
// standardised. Equality is exact.
struct CropRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // The null rectangle: no place at all; empty, of area 0.
    static CropRect null() {
        constexpr double infinity = std::numeric_limits<double>::infinity();
        return {infinity, infinity, 0, 0};
    }
    static CropRect fromQRectF(const QRectF& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

    bool isNull() const;
    // Null, or without width or height.
    bool isEmpty() const;
    // Every coordinate and size a finite number.
    bool isFinite() const;

    // The same rectangle with a width and height that are not negative.
    CropRect standardized() const;
    double minX() const;
    double minY() const;
    double maxX() const;
    double maxY() const;
    double midX() const;
    double midY() const;
    double standardWidth() const { return standardized().width; }
    double standardHeight() const { return standardized().height; }

    // What both hold; rectangles that only touch share an empty rectangle,
    // rectangles with a gap between them the null one.
    CropRect intersected(const CropRect& other) const;
    // The smallest rectangle holding both; the null rectangle adds nothing.
    CropRect united(const CropRect& other) const;
    // Whether point lies inside, the minimum edges included and the maximum
    // edges not.
    bool contains(QPointF point) const;
    // The smallest rectangle of whole numbers holding this one.
    CropRect integral() const;

    QRectF toQRectF() const { return {x, y, width, height}; }

    bool operator==(const CropRect&) const = default;
};
