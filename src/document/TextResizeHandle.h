#pragma once

#include <QPointF>
#include <QRectF>
#include <Qt>

#include <array>

// One of the eight handles on a box's edges and corners by which texts,
// counters, markups and shapes are resized. "Top" is the edge with the
// smaller y.
class TextResizeHandle {
public:
    enum Case { left, right, top, bottom, topLeft, topRight, bottomLeft, bottomRight };

    constexpr TextResizeHandle(Case value) : m_value(value) {}
    constexpr operator Case() const { return m_value; }

    static const std::array<TextResizeHandle, 8>& allCases();

    bool isCorner() const;
    bool movesLeftEdge() const;
    bool movesTopEdge() const;

    // Where the handle sits on rect.
    QPointF point(const QRectF& rect) const;
    // The area on rect that grabs the handle: a 2·tolerance square around a
    // corner, or a 2·tolerance strip along a whole side. Strips overlap the
    // corner squares, so callers test handles from the last case to the first.
    QRectF hitRect(const QRectF& rect, double tolerance) const;
    // The point of rect that stays put while the handle is dragged: on the
    // right edge when the left edge moves, else on the left; likewise in y.
    QPointF anchor(const QRectF& rect) const;
    // The resize cursor shown over the handle.
    Qt::CursorShape cursor() const;

private:
    Case m_value;
};

size_t qHash(TextResizeHandle handle, size_t seed = 0);
