/*
 * Draws the two guide lines through the stored pointer. update stores a new position and marks the
 * strips around the old and new lines, and paintEvent later draws from what is stored.
 */
#include "capture/SelectionGuidesView.h"

#include "capture/HalfOpenRect.h"
#include "document/Geometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <cmath>

SelectionGuidesView::SelectionGuidesView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void SelectionGuidesView::update(std::optional<QPointF> pointer) {
    if (pointer && !containsHalfOpen(QRectF(rect()), *pointer)) pointer.reset();
    // An unchanged position, or staying hidden, causes no repaint.
    if (pointer.has_value() == m_pointer.has_value() && (!pointer || samePoint(*pointer, *m_pointer))) return;
    if (m_pointer) invalidateBands(*m_pointer);
    if (pointer) invalidateBands(*pointer);
    m_pointer = pointer;
}

void SelectionGuidesView::invalidateBands(QPointF pointer) {
    // Wide enough for the 3-pixel stroke: at scale 1 and y 10 the line covers 9 to 12 and the band
    // 8 to 12.
    update(QRectF(0, pointer.y() - 2, width(), 4).toAlignedRect());
    update(QRectF(pointer.x() - 2, 0, 4, height()).toAlignedRect());
}

void SelectionGuidesView::paintEvent(QPaintEvent*) {
    if (!m_pointer) return;
    const QWindow* handle = window()->windowHandle();
    // Before the native window exists there is no handle, and the scale is taken as 1.
    const double s = handle ? handle->devicePixelRatio() : 1.0;
    // Through the middle of a device pixel, so each line is exactly one pixel.
    const double x = (std::floor(m_pointer->x() * s) + 0.5) / s;
    // At scale 2, y 5.3 is 10.6 device pixels, which becomes 10.5 and so 5.25.
    const double y = (std::floor(m_pointer->y() * s) + 0.5) / s;
    QPainterPath path;
    path.moveTo(0, y);
    path.lineTo(width(), y);
    path.moveTo(x, 0);
    path.lineTo(x, height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The wider dark stroke goes first, leaving a dark pixel on each side of the white line so it
    // shows on light content too.
    painter.strokePath(path, QPen(QColor::fromRgbF(0, 0, 0, 0.8), 3 / s, Qt::SolidLine, Qt::FlatCap));
    painter.strokePath(path, QPen(Qt::white, 1 / s, Qt::SolidLine, Qt::FlatCap));
}
