#include "canvas/CanvasView.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasNavigation.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/PaintBounds.h"
#include "document/CaptureDocument.h"
#include "document/Geometry.h"

#include <QApplication>
#include <QEnterEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>
#include <utility>

namespace {

// Antialiased edges and the feedback's strokes reach a little past the
// geometry they are drawn for.
constexpr int edgeSlack = 2;

QRect grownToPixels(const QRectF& rect, double by) { return rect.adjusted(-by, -by, by, by).toAlignedRect(); }

// Whether replacing before by after changes the spotlight's dimming outside
// both their boxes: it appears, disappears or changes strength.
bool dimmingChanges(const std::optional<ShapeAnnotation>& before, const std::optional<ShapeAnnotation>& after) {
    const bool dimmedBefore = before && before->isValid();
    const bool dimmedAfter = after && after->isValid();
    if (dimmedBefore != dimmedAfter) return true;
    return dimmedBefore && before->opacity != after->opacity;
}

std::optional<ShapeAnnotation> spotlightIn(const DisplayedAnnotations& displayed) {
    const auto index = displayed.spotlightIndex();
    if (!index) return std::nullopt;
    return std::get<ShapeAnnotation>(displayed.list[*index].payload);
}

} // namespace

CanvasView::CanvasView(QWidget* parent) : QWidget(parent), beep([] { QApplication::beep(); }) {
    setAccessibleName(QStringLiteral("Screenshot canvas"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    watchWindow();
}

CanvasView::~CanvasView() {
    if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
}

void CanvasView::setDocument(std::shared_ptr<CaptureDocument> document) {
    if (onWillReplaceDocument) onWillReplaceDocument();
    m_document = std::move(document);
    if (onDidReplaceDocument) onDidReplaceDocument();
    resetInteraction();
    m_selected = {};
}

void CanvasView::setTool(Tool tool) {
    const Tool old = std::exchange(m_tool, tool);
    resetInteraction();
    refreshPointerFeedback();
    if (tool != old && onToolChange) onToolChange(tool);
}

void CanvasView::setZoom(double zoom) {
    if (!std::isfinite(zoom) || zoom <= 0) return;
    m_zoom = zoom;
    update();
    refreshPointerFeedback();
}

void CanvasView::setSelection(std::optional<QRectF> selection) {
    QRegion damage = cropOutlineRegion();
    m_selection = std::move(selection);
    update(damage + cropOutlineRegion());
}

void CanvasView::setPendingArrow(std::optional<Arrow> arrow) { setPending(&CanvasItems::arrow, std::move(arrow)); }

void CanvasView::setPendingText(std::optional<TextAnnotation> text) { setPending(&CanvasItems::text, std::move(text)); }

void CanvasView::setPendingMarkup(std::optional<MarkupAnnotation> markup) {
    // Drawing on a freehand stroke changes only its end: repaint that, not
    // the whole stroke.
    std::optional<QRectF> appended;
    if (m_pending.markup && markup) appended = appendedPaintBounds(*m_pending.markup, *markup);
    if (appended && isFinite(*appended))
        setPending(&CanvasItems::markup, std::move(markup),
                   QRegion(grownToPixels(CanvasGeometry::toView(*appended, imageRect(), m_zoom), edgeSlack)));
    else
        setPending(&CanvasItems::markup, std::move(markup));
}

void CanvasView::setPendingCounter(std::optional<CounterAnnotation> counter) {
    setPending(&CanvasItems::counter, std::move(counter));
}

void CanvasView::setPendingShape(std::optional<ShapeAnnotation> shape) {
    setPending(&CanvasItems::shape, std::move(shape));
}

template <typename T>
void CanvasView::setPending(std::optional<T> CanvasItems::*item, std::optional<T> value,
                            const std::optional<QRegion>& changed) {
    std::optional<QUuid> oldID, newID;
    if (const auto& old = m_pending.*item) oldID = old->id;
    if (value) newID = value->id;
    const auto spotlightBefore = spotlightIn(DisplayedAnnotations::make(
        m_document ? m_document->annotations() : QList<Annotation>(), m_pending, m_editingText));
    const auto showing = [&] { return changed ? QRegion() : regionShowing(oldID) + regionShowing(newID); };
    QRegion damage = feedbackRegion() + showing();

    m_pending.*item = std::move(value);

    damage += feedbackRegion() + showing();
    if (changed) damage += *changed;
    const auto spotlightAfter = spotlightIn(DisplayedAnnotations::make(
        m_document ? m_document->annotations() : QList<Annotation>(), m_pending, m_editingText));
    if (dimmingChanges(spotlightBefore, spotlightAfter)) damage += imageRect().toAlignedRect();
    update(damage);
}

void CanvasView::setEditingText(std::optional<TextAnnotation> text) {
    // Typing changes only the draft's box: repaint its feedback, and the
    // stored copy only when the canvas starts or stops hiding it.
    std::optional<QUuid> oldID, newID;
    if (m_editingText) oldID = m_editingText->id;
    if (text) newID = text->id;
    QRegion damage = feedbackRegion();
    if (oldID != newID) damage += storedRegion(oldID) + storedRegion(newID);
    m_editingText = std::move(text);
    damage += feedbackRegion();
    update(damage);
}

std::optional<Arrow> CanvasView::selectedArrow() const { return m_selected.arrow(m_document.get()); }

std::optional<TextAnnotation> CanvasView::selectedText() const {
    return m_selected.text(m_document.get(), m_editingText);
}

std::optional<MarkupAnnotation> CanvasView::selectedMarkup() const { return m_selected.markup(m_document.get()); }

std::optional<CounterAnnotation> CanvasView::selectedCounter() const { return m_selected.counter(m_document.get()); }

std::optional<ShapeAnnotation> CanvasView::selectedShape() const { return m_selected.shape(m_document.get()); }

void CanvasView::selectArrow(const std::optional<Arrow>& arrow) { selectOnly(&CanvasSelection::arrowID, arrow); }

void CanvasView::selectText(const std::optional<TextAnnotation>& text) { selectOnly(&CanvasSelection::textID, text); }

void CanvasView::selectMarkup(const std::optional<MarkupAnnotation>& markup) {
    selectOnly(&CanvasSelection::markupID, markup);
}

void CanvasView::selectCounter(const std::optional<CounterAnnotation>& counter) {
    selectOnly(&CanvasSelection::counterID, counter);
}

template <typename T>
void CanvasView::selectOnly(std::optional<QUuid> CanvasSelection::*field, const std::optional<T>& item) {
    m_selected = {};
    if (item) {
        m_selected.*field = item->id;
        style.adopt(*item);
    }
    selectionChanged();
}

void CanvasView::selectShape(const std::optional<ShapeAnnotation>& shape) {
    selectArrow(std::nullopt);
    if (shape) {
        m_selected.shapeID = shape->id;
        style.adopt(*shape);
    }
    selectionChanged();
}

void CanvasView::selectionChanged() {
    update();
    refreshPointerFeedback();
}

void CanvasView::returnToSelectTool() {
    resetInteraction();
    setTool(Tool::select);
    selectArrow(std::nullopt);
    if (onChange) onChange();
}

void CanvasView::handleEscape() {
    if (m_tool == Tool::select && !drag && !m_selection && m_selected.isEmpty()) {
        if (onEscape) onEscape();
        return;
    }
    returnToSelectTool();
}

void CanvasView::dropStaleSelection() { m_selected.dropStale(m_document.get(), m_editingText); }

std::optional<TextAnnotation> CanvasView::annotationAt(QPointF imagePoint) const {
    if (!m_document) return std::nullopt;
    return textAt(m_document->annotations(), imagePoint, m_zoom);
}

std::optional<QRectF> CanvasView::selectionBounds() const {
    return ::selectionBounds(m_selection, m_pending, m_selected.items(m_document.get(), m_editingText));
}

QRectF CanvasView::imageRect() const {
    if (!m_document) return {};
    return CanvasNavigation::imageRect(m_document->pixelSize(), m_zoom, size(), backingScale());
}

QPointF CanvasView::imagePoint(QPointF viewPoint) const {
    if (!m_document) return {};
    return CanvasGeometry::clampedToImage(viewPoint, imageRect(), m_zoom, m_document->pixelSize());
}

std::optional<TextResizeHandle> CanvasView::textResizeHandle(QPointF imagePoint) const {
    return CanvasGeometry::textHandle(m_tool, selectedText(), imagePoint, m_zoom);
}

std::optional<TextResizeHandle> CanvasView::markupResizeHandle(QPointF imagePoint) const {
    return CanvasGeometry::markupHandle(m_tool, selectedMarkup(), imagePoint, m_zoom);
}

std::optional<TextResizeHandle> CanvasView::counterResizeHandle(QPointF imagePoint) const {
    return CanvasGeometry::counterHandle(m_tool, selectedCounter(), imagePoint, m_zoom);
}

std::optional<TextResizeHandle> CanvasView::shapeResizeHandle(QPointF imagePoint) const {
    return CanvasGeometry::shapeHandle(m_tool, selectedShape(), imagePoint, m_zoom);
}

QCursor CanvasView::cursorAt(QPointF viewPoint) const {
    const QRectF rect = imageRect();
    if (!m_document || !CanvasGeometry::containsHalfOpen(rect, viewPoint)) return Qt::ArrowCursor;
    const QPointF point = CanvasGeometry::toImage(viewPoint, rect, m_zoom);
    for (const auto& handle :
         {textResizeHandle(point), markupResizeHandle(point), counterResizeHandle(point), shapeResizeHandle(point)}) {
        if (handle) return handle->cursor();
    }
    switch (m_tool) {
    case Tool::sample:
        return eyedropperCursor;
    case Tool::text:
        return Qt::IBeamCursor;
    default:
        return Qt::ArrowCursor;
    }
}

double CanvasView::backingScale() const {
    const QWindow* handle = window()->windowHandle();
    return handle ? handle->devicePixelRatio() : 1.0;
}

QRect CanvasView::visibleRect() const { return visibleRegion().boundingRect(); }

void CanvasView::resetInteraction() {
    m_selection.reset();
    m_pending = {};
    interactionPoint.reset();
    drag.reset();
    update();
}

void CanvasView::refreshPointerFeedback() {
    if (!isWindowActive()) {
        if (updateColourPreview) updateColourPreview(std::nullopt);
        return;
    }
    const QPointF point = mapFromGlobal(QCursor::pos());
    if (visibleRect().contains(point.toPoint())) setCursor(cursorAt(point));
    if (updateColourPreview) updateColourPreview(point);
}

QList<Annotation> CanvasView::displayedAnnotations() const {
    return DisplayedAnnotations::make(m_document ? m_document->annotations() : QList<Annotation>(), m_pending,
                                      m_editingText)
        .list;
}

bool CanvasView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::NativeGesture: {
        // A pinch anywhere goes to the scroll view's zoom; outside one it
        // changes nothing.
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (auto* scroll = CanvasScrollView::enclosing(this)) scroll->magnify(*gesture, gesture->position());
        gesture->accept();
        return true;
    }
    case QEvent::ParentChange:
    case QEvent::Show:
        watchWindow();
        break;
    case QEvent::Hide:
        // A drag's pointer grab never outlasts the canvas on screen.
        if (mouseGrabber() == this) releaseMouse();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool CanvasView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow &&
        (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate))
        refreshPointerFeedback();
    return QWidget::eventFilter(watched, event);
}

void CanvasView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const CanvasFrame current = frame();
    for (const QRect& rect : event->region())
        m_renderer.paint(painter, rect, current);
    if (drawColourChip && isWindowActive() && colourPreviewPoint && m_tool == Tool::sample) {
        painter.save();
        drawColourChip(painter);
        painter.restore();
    }
    painter.end();
    if (m_document && onFirstDraw) std::exchange(onFirstDraw, nullptr)();
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (isWindowActive()) updatePointer(event->position());
    if (event->buttons() & Qt::LeftButton)
        updateDrag(event->modifiers() & Qt::ShiftModifier, imagePoint(event->position()));
}

void CanvasView::enterEvent(QEnterEvent* event) {
    if (isWindowActive()) updatePointer(event->position());
}

void CanvasView::leaveEvent(QEvent*) {
    setCursor(Qt::ArrowCursor);
    if (updateColourPreview) updateColourPreview(std::nullopt);
}

void CanvasView::moveEvent(QMoveEvent*) {
    // The canvas moves inside the scroll view's viewport when it scrolls.
    refreshPointerFeedback();
}

void CanvasView::updatePointer(QPointF viewPoint) {
    setCursor(cursorAt(viewPoint));
    if (updateColourPreview) updateColourPreview(viewPoint);
}

void CanvasView::watchWindow() {
    QWidget* current = window();
    if (current != m_watchedWindow) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = current;
        current->installEventFilter(this);
    }
    refreshPointerFeedback();
}

bool CanvasView::isWindowActive() const {
    const QWidget* current = window();
    return current->isVisible() && current->isActiveWindow();
}

CanvasFrame CanvasView::frame() const {
    CanvasFrame frame;
    frame.document = m_document.get();
    frame.imageRect = imageRect();
    frame.zoom = m_zoom;
    frame.backingScale = backingScale();
    frame.displayed = DisplayedAnnotations::make(m_document ? m_document->annotations() : QList<Annotation>(),
                                                 m_pending, m_editingText);
    frame.cropSelection = m_selection;
    frame.feedback = FeedbackMark::forItems(m_tool, feedbackTargets());
    frame.background = palette().color(QPalette::Window);
    frame.accent = palette().color(QPalette::Highlight);
    frame.visibleRect = visibleRect();
    if (m_editingText) frame.hiddenID = m_editingText->id;
    return frame;
}

CanvasItems CanvasView::feedbackTargets() const {
    CanvasItems targets = m_selected.items(m_document.get(), m_editingText);
    if (m_pending.arrow) targets.arrow = m_pending.arrow;
    if (m_pending.text) targets.text = m_pending.text;
    if (m_pending.markup) targets.markup = m_pending.markup;
    if (m_pending.counter) targets.counter = m_pending.counter;
    if (m_pending.shape) targets.shape = m_pending.shape;
    return targets;
}

QRegion CanvasView::feedbackRegion() const {
    QRegion region;
    if (!m_document) return region;
    const QRectF rect = imageRect();
    for (const FeedbackMark& mark : FeedbackMark::forItems(m_tool, feedbackTargets()))
        region += grownToPixels(CanvasGeometry::toView(mark.area, rect, m_zoom), FeedbackMark::reach() + edgeSlack);
    return region;
}

QRegion CanvasView::regionShowing(const std::optional<QUuid>& id) const {
    if (!id || !m_document) return {};
    std::optional<Annotation> shown;
    for (const Annotation& item : m_pending.annotations()) {
        if (item.id() == *id) shown = item;
    }
    if (!shown && !(m_editingText && m_editingText->id == *id)) {
        for (const Annotation& annotation : m_document->annotations()) {
            if (annotation.id() == *id) {
                shown = annotation;
                break;
            }
        }
    }
    if (!shown) return {};
    const QRectF bounds = paintBounds(*shown);
    if (!isFinite(bounds)) return imageRect().toAlignedRect();
    return grownToPixels(CanvasGeometry::toView(bounds, imageRect(), m_zoom), edgeSlack);
}

QRegion CanvasView::storedRegion(const std::optional<QUuid>& id) const {
    if (!id || !m_document) return {};
    for (const Annotation& annotation : m_document->annotations()) {
        if (annotation.id() != *id) continue;
        const QRectF bounds = paintBounds(annotation);
        if (!isFinite(bounds)) return imageRect().toAlignedRect();
        return grownToPixels(CanvasGeometry::toView(bounds, imageRect(), m_zoom), edgeSlack);
    }
    return {};
}

QRegion CanvasView::cropOutlineRegion() const {
    if (!m_selection || !m_document) return {};
    const QRectF outline = CanvasGeometry::toView(*m_selection, imageRect(), m_zoom);
    if (!isFinite(outline)) return imageRect().toAlignedRect();
    const double reach = FeedbackMark::lineWidth + edgeSlack;
    QRegion region;
    region += grownToPixels(QRectF(outline.topLeft(), QSizeF(outline.width(), 0)), reach);
    region += grownToPixels(QRectF(outline.bottomLeft(), QSizeF(outline.width(), 0)), reach);
    region += grownToPixels(QRectF(outline.topLeft(), QSizeF(0, outline.height())), reach);
    region += grownToPixels(QRectF(outline.topRight(), QSizeF(0, outline.height())), reach);
    return region;
}
