/*
 * Maps each handle to its geometry on a rectangle: its position, grab area, fixed point and
 * cursor. Two edge tests decide which sides a handle moves; point and anchor read them in opposite
 * senses, so a corner's anchor is the diagonally opposite corner.
 */
#include "document/TextResizeHandle.h"

#include <QHash>

// Corners come last, so a search from the end meets a corner before the side strips that overlap
// it.
const std::array<TextResizeHandle, 8>& TextResizeHandle::allCases() {
    static const std::array<TextResizeHandle, 8> cases{left,    right,    top,        bottom,
                                                       topLeft, topRight, bottomLeft, bottomRight};
    return cases;
}

// Relies on the enum's order: topLeft and every case after it must be corners.
bool TextResizeHandle::isCorner() const { return m_value >= topLeft; }

bool TextResizeHandle::movesLeftEdge() const { return m_value == left || m_value == topLeft || m_value == bottomLeft; }

bool TextResizeHandle::movesTopEdge() const { return m_value == top || m_value == topLeft || m_value == topRight; }

QPointF TextResizeHandle::point(const QRectF& rect) const {
    const double x = m_value == top || m_value == bottom ? rect.center().x()
                     : movesLeftEdge()                   ? rect.left()
                                                         : rect.right();
    const double y = m_value == left || m_value == right ? rect.center().y()
                     : movesTopEdge()                    ? rect.top()
                                                         : rect.bottom();
    return {x, y};
}

QRectF TextResizeHandle::hitRect(const QRectF& rect, double tolerance) const {
    const QPointF p = point(rect);
    if (isCorner()) return {p.x() - tolerance, p.y() - tolerance, 2 * tolerance, 2 * tolerance};
    if (m_value == left || m_value == right) return {p.x() - tolerance, rect.top(), 2 * tolerance, rect.height()};
    return {rect.left(), p.y() - tolerance, rect.width(), 2 * tolerance};
}

// On a box from (0, 0) to (100, 50), topLeft gives (100, 50) and right gives (0, 0): a side handle
// leaves the other axis at its left or top default.
QPointF TextResizeHandle::anchor(const QRectF& rect) const {
    return {movesLeftEdge() ? rect.right() : rect.left(), movesTopEdge() ? rect.bottom() : rect.top()};
}

Qt::CursorShape TextResizeHandle::cursor() const {
    switch (m_value) {
    case left:
    case right:
        return Qt::SizeHorCursor;
    case top:
    case bottom:
        return Qt::SizeVerCursor;
    case topLeft:
    case bottomRight:
        return Qt::SizeFDiagCursor;
    case topRight:
    case bottomLeft:
        return Qt::SizeBDiagCursor;
    }
    return Qt::ArrowCursor;
}

// The cast to int selects Qt's integer hash.
size_t qHash(TextResizeHandle handle, size_t seed) { return qHash(int(TextResizeHandle::Case(handle)), seed); }
