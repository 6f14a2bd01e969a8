/*
 * Holds the canvas in a scroll area and zooms it about a fixed point. viewportEvent turns native
 * gestures and Ctrl with the wheel into pinch steps, handlePinch keeps one anchor through a
 * gesture, and setZoom limits the zoom, resizes the canvas through layoutCanvas and then scrolls
 * the anchored point back to its place. An anchor carries its document's id, so one taken for
 * another document is refused.
 */
#include "canvas/CanvasScrollView.h"

#include "canvas/CanvasNavigation.h"
#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"
#include "document/CaptureGeometry.h"

#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Twice the margin CanvasNavigation keeps at the top and left, which leaves as much at the right
// and bottom; the two have to change together.
constexpr double margins = 48;

} // namespace

CanvasScrollView::CanvasScrollView(CanvasView* canvas, QWidget* parent) : QScrollArea(parent) {
    // Scroll bars that come and go would change the viewport under a zoom
    // and move the anchored point; these stay.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    // The scroll area takes ownership of the canvas. It also turns on the widget's background
    // filling, so the next line has to come after this one.
    setWidget(canvas);
    canvas->setAutoFillBackground(false);
}

CanvasScrollView* CanvasScrollView::enclosing(const QWidget* canvas) {
    for (QWidget* ancestor = canvas->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        // The search ends at the nearest scroll view: a widget that merely sits inside its canvas
        // gets null.
        if (auto* scroll = qobject_cast<CanvasScrollView*>(ancestor))
            return scroll->widget() == canvas ? scroll : nullptr;
    }
    return nullptr;
}

CanvasView* CanvasScrollView::canvas() const { return static_cast<CanvasView*>(widget()); }

void CanvasScrollView::layoutCanvas() {
    CanvasView* view = canvas();
    const QSize available = viewport()->size();
    if (!view->document()) {
        view->resize(available);
        return;
    }
    // At zoom 0.5 an image 1000 wide needs 548 points; a viewport 800 wide still makes the canvas
    // 800.
    const QSizeF image = view->document()->pixelSize() * view->zoom();
    view->resize(std::max(available.width(), int(std::ceil(image.width() + margins))),
                 std::max(available.height(), int(std::ceil(image.height() + margins))));
}

std::optional<CanvasZoomAnchor> CanvasScrollView::zoomAnchor(std::optional<QPointF> canvasPoint) const {
    const CanvasView* view = canvas();
    if (!view->document()) return std::nullopt;
    const QRectF visible(QPointF(view->mapFrom(viewport(), QPoint(0, 0))), QSizeF(viewport()->size()));
    const QPointF point = canvasPoint.value_or(visible.center());
    const QRectF image = view->imageRect();
    // With the image's left at 24, zoom 2 and the view scrolled to 100, canvas x 224 gives image
    // pixel 100, held 124 points from the viewport's left.
    return CanvasZoomAnchor{view->document()->id(), (point - image.topLeft()) / view->zoom(),
                            point - visible.topLeft()};
}

void CanvasScrollView::setZoom(double zoom, const std::optional<CanvasZoomAnchor>& anchor) {
    CanvasView* view = canvas();
    const auto& document = view->document();
    if (!document || !anchor || anchor->documentID != document->id() || view->isDragging()) return;
    const QSizeF pixels = document->pixelSize();
    const QSize available = viewport()->size();
    const double fit = CaptureGeometry::fitZoom(pixels.width(), pixels.height(), document->sourceScale(),
                                                available.width(), available.height());
    // The current zoom is the fallback, so a value that is not finite ends at the equality test
    // below.
    const double clamped = CanvasNavigation::clampZoom(zoom, view->zoom(), document->sourceScale(), fit);
    if (clamped == view->zoom()) return;

    view->setZoom(clamped);
    // The canvas needs its new size before the scroll bars are set, because they cut values off at
    // a range that follows from it.
    layoutCanvas();
    if (onZoomChange) onZoomChange();
    const QPointF origin =
        anchor->scrollOrigin(view->imageRect(), clamped, QSizeF(view->size()), QSizeF(viewport()->size()));
    // Scroll positions are whole points: the nearest one keeps the anchored
    // point within half a point of its place.
    horizontalScrollBar()->setValue(int(std::lround(origin.x())));
    verticalScrollBar()->setValue(int(std::lround(origin.y())));
}

void CanvasScrollView::handlePinch(const PinchStep& step) {
    CanvasView* view = canvas();
    const auto& document = view->document();
    // A cancelled pinch keeps the zoom reached so far and does not call onPinchEnd.
    if (!document || view->isDragging() || step.phase == PinchStep::cancelled) {
        m_pinchAnchor.reset();
        return;
    }
    // Later steps reuse the first step's anchor, so the zoom stays about one image point though
    // the fingers drift. A lost anchor or another document calls for a new one.
    if (step.phase == PinchStep::none || step.phase == PinchStep::began || !m_pinchAnchor ||
        m_pinchAnchor->documentID != document->id())
        m_pinchAnchor = zoomAnchor(step.canvasPoint);
    if (view->onInput) view->onInput();
    // The magnification is relative: 0.25 at zoom 2 gives 2.5. At -1 or below the zoom would be
    // zero or negative.
    if (std::isfinite(step.magnification) && step.magnification > -1)
        setZoom(view->zoom() * (1 + step.magnification), m_pinchAnchor);
    if (step.phase == PinchStep::ended) {
        if (onPinchEnd) onPinchEnd(view->zoom());
        m_pinchAnchor.reset();
    }
    // A lone step leaves no anchor behind for a gesture to pick up.
    if (step.phase == PinchStep::none) m_pinchAnchor.reset();
}

void CanvasScrollView::magnify(const QNativeGestureEvent& event, QPointF canvasPoint) {
    switch (event.gestureType()) {
    case Qt::BeginNativeGesture:
        m_pinchOpen = true;
        handlePinch({PinchStep::began, 0, canvasPoint});
        break;
    case Qt::ZoomNativeGesture:
        // A zoom outside a begin and end pair counts as a step of its own.
        handlePinch({m_pinchOpen ? PinchStep::changed : PinchStep::none, event.value(), canvasPoint});
        break;
    case Qt::EndNativeGesture:
        // An end without a begin is dropped, so onPinchEnd is not called for it.
        if (!std::exchange(m_pinchOpen, false)) break;
        handlePinch({PinchStep::ended, 0, canvasPoint});
        break;
    default:
        break;
    }
}

bool CanvasScrollView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        magnify(*gesture, canvas()->mapFrom(viewport(), gesture->position()));
        gesture->accept();
        return true;
    }
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // X11 touchpads rarely deliver pinches: Ctrl with the wheel
            // zooms as a pinch step does, about the image point under the
            // pointer. One notch is one step of the zoom commands.
            const double notches = wheel->angleDelta().y() / double(QWheelEvent::DefaultDeltasPerStep);
            // handlePinch adds the 1 back: two notches give 0.5625 and a factor of 1.5625, one
            // notch back gives -0.2 and a factor of 0.8.
            handlePinch({PinchStep::none, std::pow(CanvasNavigation::zoomStep, notches) - 1,
                         canvas()->mapFrom(viewport(), wheel->position())});
            wheel->accept();
            return true;
        }
    }
    const bool handled = QScrollArea::viewportEvent(event);
    // The canvas fills at least the viewport, so its size has to follow; by now the viewport has
    // its new size.
    if (event->type() == QEvent::Resize) layoutCanvas();
    return handled;
}
