#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

class CanvasView;

// Carries the inline text input over the image: it covers the canvas's image
// rect and its own coordinates are image pixels, shown at the canvas's zoom.
// It takes no clicks itself, and none on the edited text's resize handles,
// so those reach the canvas.
class InlineTextHost : public QWidget {
public:
    explicit InlineTextHost(CanvasView* canvas);

    CanvasView* canvas() const;
    // The image rect in canvas points, as placed.
    QRectF frame() const { return m_frame; }
    // (0, 0) and the document's pixel size.
    QRectF bounds() const { return m_bounds; }
    void place(const QRectF& imageRect, QSizeF pixelSize);
    // Canvas points per image pixel.
    double scale() const;
    QPointF toImage(QPointF hostPoint) const;
    QPointF fromImage(QPointF imagePoint) const;
    // Whether a click at hostPoint belongs to the canvas: one of the edited
    // text's resize handles lies there.
    bool leavesToCanvas(QPointF hostPoint) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPointer<CanvasView> m_canvas;
    QRectF m_frame;
    QRectF m_bounds;
};
