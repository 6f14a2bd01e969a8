/*
 * Converts between host points and image pixels for the inline input, relying on the rect and size
 * that place stored, and ignores presses so that they reach the canvas.
 */
#include "canvas/InlineTextHost.h"

#include "canvas/CanvasView.h"

#include <QMouseEvent>

InlineTextHost::InlineTextHost(CanvasView* canvas) : QWidget(canvas), m_canvas(canvas) {}

CanvasView* InlineTextHost::canvas() const { return m_canvas; }

void InlineTextHost::place(const QRectF& imageRect, QSizeF pixelSize) {
    m_frame = imageRect;
    m_bounds = QRectF(QPointF(0, 0), pixelSize);
    // The widget takes whole points while m_frame keeps its fractions, and the conversions make up
    // the difference through pos(): a rect starting at 10.4 puts the widget at 10, so image x 0 is
    // host x 0.4.
    setGeometry(imageRect.toAlignedRect());
}

double InlineTextHost::scale() const { return m_bounds.width() > 0 ? m_frame.width() / m_bounds.width() : 1; }

QPointF InlineTextHost::toImage(QPointF hostPoint) const {
    return (hostPoint + QPointF(pos()) - m_frame.topLeft()) / scale();
}

QPointF InlineTextHost::fromImage(QPointF imagePoint) const {
    return m_frame.topLeft() - QPointF(pos()) + imagePoint * scale();
}

bool InlineTextHost::leavesToCanvas(QPointF hostPoint) const {
    return m_canvas && m_canvas->resizeHandleAt(toImage(hostPoint)).has_value();
}

// Ignored presses go on to the canvas underneath.
void InlineTextHost::mousePressEvent(QMouseEvent* event) { event->ignore(); }

void InlineTextHost::mouseDoubleClickEvent(QMouseEvent* event) { event->ignore(); }
