#pragma once

#include "canvas/CanvasZoomAnchor.h"

#include <QScrollArea>

#include <functional>
#include <optional>

class CanvasView;
class QNativeGestureEvent;

// The scroll view around the canvas, and the zoom navigation: every zoom
// change but fitting goes through setZoom, which keeps an anchored image
// point under the same point of the viewport. A pinch over the canvas or its
// margins arrives at handlePinch, and so does the mouse wheel with Ctrl held.
class CanvasScrollView : public QScrollArea {
    Q_OBJECT

public:
    // One step of a pinch; a pinch without phases sends steps of phase none.
    struct PinchStep {
        enum Phase { none, began, changed, ended, cancelled };
        Phase phase;
        // The change of scale this step asks for: 0.1 is 10 % larger.
        double magnification;
        // Where the fingers are, in canvas points.
        QPointF canvasPoint;
    };

    explicit CanvasScrollView(CanvasView* canvas, QWidget* parent = nullptr);

    // The scroll view whose document is canvas, if any.
    static CanvasScrollView* enclosing(const QWidget* canvas);

    CanvasView* canvas() const;
    // Sizes the canvas to the larger of the viewport and the image at its
    // zoom with a 24-point margin on every side.
    void layoutCanvas();
    // The anchor at a canvas point (the centre of the visible part when none
    // is given); nothing without a document.
    std::optional<CanvasZoomAnchor> zoomAnchor(std::optional<QPointF> canvasPoint = std::nullopt) const;
    // Clamps zoom to the document's limits and applies it about anchor.
    // Nothing happens without a document or anchor, with an anchor from
    // another document, during a drag, or when the zoom stays the same.
    void setZoom(double zoom, const std::optional<CanvasZoomAnchor>& anchor);
    // Zooms by each step's magnification about the image point under the
    // fingers when the pinch began. A magnification that is not finite, or
    // of -1 or less, changes nothing.
    void handlePinch(const PinchStep& step);
    // Turns Qt's pinch gesture events into pinch steps.
    void magnify(const QNativeGestureEvent& event, QPointF canvasPoint);
    const std::optional<CanvasZoomAnchor>& pinchAnchor() const { return m_pinchAnchor; }
    // The other zoom commands, undo, redo and window resizes end the anchoring.
    void clearPinchAnchor() { m_pinchAnchor.reset(); }

    // After setZoom changed the zoom and laid the canvas out, before it
    // scrolls: the owner refreshes what shows the zoom.
    std::function<void()> onZoomChange;
    // At the end of a pinch, with the zoom it left.
    std::function<void(double zoom)> onPinchEnd;

protected:
    bool viewportEvent(QEvent* event) override;

private:
    std::optional<CanvasZoomAnchor> m_pinchAnchor;
    bool m_pinchOpen = false;
};
