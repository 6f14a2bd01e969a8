/*
 * Holds the canvas's document, tool, zoom and unfinished edits, and turns each change into a
 * repaint that is as small as it can be. Setters measure the affected region before and after they
 * change the state and pass the union to update; paintEvent then takes one snapshot of the state
 * and has the renderer draw each damaged rectangle from it. Input events go to CanvasInput,
 * pinches to the enclosing scroll view. The cursor and colour preview are refreshed whenever the
 * tool, the zoom or the window's activation changes, as the pointer may not have moved.
 */
#include "canvas/CanvasView.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasInput.h"
#include "canvas/CanvasNavigation.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/PaintBounds.h"
#include "canvas/ToolHandler.h"
#include "document/CaptureDocument.h"
#include "document/Geometry.h"

#include <QApplication>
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

// Grows first and then rounds outwards to whole pixels: edges at 10.4 and 20.4 grown by 2 become
// 8.4 and 22.4, then 8 and 23.
QRect grownToPixels(const QRectF& rect, double by) { return rect.adjusted(-by, -by, by, by).toAlignedRect(); }

// Whether replacing before by after changes the spotlight's dimming outside
// both their boxes: it appears, disappears or changes strength.
bool dimmingChanges(const std::optional<ShapeAnnotation>& before, const std::optional<ShapeAnnotation>& after) {
    // A spotlight that isn't valid counts as no spotlight.
    const bool dimmedBefore = before && before->isValid();
    const bool dimmedAfter = after && after->isValid();
    if (dimmedBefore != dimmedAfter) return true;
    // Both flags are equal here, so dimmedBefore being true means both values exist and can be
    // read.
    return dimmedBefore && before->opacity != after->opacity;
}

// std::get throws on another payload type, so this relies on spotlightIndex pointing at a shape.
std::optional<ShapeAnnotation> spotlightIn(const DisplayedAnnotations& displayed) {
    const auto index = displayed.spotlightIndex();
    if (!index) return std::nullopt;
    return std::get<ShapeAnnotation>(displayed.list[*index].payload);
}

// Starts from the selected items and lets a pending item replace the selected one of its kind.
// frameOf and feedbackRegion both use this, so the marks painted and the area repainted for them
// agree; change them together.
CanvasItems feedbackTargets(const CanvasView& canvas) {
    CanvasItems targets = canvas.selectedIDs().items(canvas.document().get(), canvas.editingText());
    if (canvas.pending().arrow) targets.arrow = canvas.pending().arrow;
    if (canvas.pending().text) targets.text = canvas.pending().text;
    if (canvas.pending().markup) targets.markup = canvas.pending().markup;
    if (canvas.pending().counter) targets.counter = canvas.pending().counter;
    if (canvas.pending().shape) targets.shape = canvas.pending().shape;
    return targets;
}

// Gathers all the renderer needs for one paint. The frame holds a bare document pointer, so it
// must not outlive the canvas's hold on the document.
CanvasFrame frameOf(const CanvasView& canvas) {
    CanvasFrame frame;
    frame.document = canvas.document().get();
    frame.imageRect = canvas.imageRect();
    frame.zoom = canvas.zoom();
    frame.backingScale = canvas.backingScale();
    frame.displayed =
        DisplayedAnnotations::make(canvas.document() ? canvas.document()->annotations() : QList<Annotation>(),
                                   canvas.pending(), canvas.editingText());
    frame.cropSelection = canvas.selection();
    frame.feedback = FeedbackMark::forItems(canvas.tool(), feedbackTargets(canvas));
    frame.background = canvas.palette().color(QPalette::Window);
    frame.accent = canvas.palette().color(QPalette::Highlight);
    frame.visibleRect = canvas.visibleRect();
    // Names the text open in the editor as the one to hide, so its stored copy isn't shown beside
    // the draft.
    if (canvas.editingText()) frame.hiddenID = canvas.editingText()->id;
    return frame;
}

QRegion feedbackRegion(const CanvasView& canvas) {
    QRegion region;
    if (!canvas.document()) return region;
    const QRectF rect = canvas.imageRect();
    for (const FeedbackMark& mark : FeedbackMark::forItems(canvas.tool(), feedbackTargets(canvas)))
        region +=
            grownToPixels(CanvasGeometry::toView(mark.area, rect, canvas.zoom()), FeedbackMark::reach() + edgeSlack);
    return region;
}

// The area where the annotation with this id is shown now. A pending copy wins over the stored
// one, and a text open in the editor has no stored copy on show. Its result depends on the current
// m_pending, so setPending calls it on both sides of its change.
QRegion regionShowing(const CanvasView& canvas, const std::optional<QUuid>& id) {
    if (!id || !canvas.document()) return {};
    std::optional<Annotation> shown;
    for (const Annotation& item : canvas.pending().annotations()) {
        if (item.id() == *id) shown = item;
    }
    if (!shown && !(canvas.editingText() && canvas.editingText()->id == *id)) {
        for (const Annotation& annotation : canvas.document()->annotations()) {
            if (annotation.id() == *id) {
                shown = annotation;
                break;
            }
        }
    }
    if (!shown) return {};
    const QRectF bounds = paintBounds(*shown);
    // Bounds that aren't finite can't be turned into whole pixels, so the whole image is repainted
    // instead.
    if (!isFinite(bounds)) return canvas.imageRect().toAlignedRect();
    return grownToPixels(CanvasGeometry::toView(bounds, canvas.imageRect(), canvas.zoom()), edgeSlack);
}

// Unlike regionShowing, this looks at the document alone. setEditingText needs that, because the
// stored copy has to be repainted exactly when the canvas hides it or shows it again.
QRegion storedRegion(const CanvasView& canvas, const std::optional<QUuid>& id) {
    if (!id || !canvas.document()) return {};
    for (const Annotation& annotation : canvas.document()->annotations()) {
        if (annotation.id() != *id) continue;
        const QRectF bounds = paintBounds(annotation);
        if (!isFinite(bounds)) return canvas.imageRect().toAlignedRect();
        return grownToPixels(CanvasGeometry::toView(bounds, canvas.imageRect(), canvas.zoom()), edgeSlack);
    }
    return {};
}

QRegion cropOutlineRegion(const CanvasView& canvas) {
    if (!canvas.selection() || !canvas.document()) return {};
    const QRectF outline = CanvasGeometry::toView(*canvas.selection(), canvas.imageRect(), canvas.zoom());
    if (!isFinite(outline)) return canvas.imageRect().toAlignedRect();
    // Each edge below starts as a rectangle of zero width or height; growing it by this reach
    // makes a strip that covers the stroke. Four strips spare the inside of the crop a repaint.
    const double reach = FeedbackMark::lineWidth + edgeSlack;
    QRegion region;
    region += grownToPixels(QRectF(outline.topLeft(), QSizeF(outline.width(), 0)), reach);
    region += grownToPixels(QRectF(outline.bottomLeft(), QSizeF(outline.width(), 0)), reach);
    region += grownToPixels(QRectF(outline.topLeft(), QSizeF(0, outline.height())), reach);
    region += grownToPixels(QRectF(outline.topRight(), QSizeF(0, outline.height())), reach);
    return region;
}

} // namespace

CanvasView::CanvasView(QWidget* parent) : QWidget(parent), beep([] { QApplication::beep(); }) {
    setAccessibleName(QStringLiteral("Screenshot canvas"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is down, and the cursor couldn't
    // follow a hovering pointer.
    setMouseTracking(true);
    // Qt no longer clears the background before a paint, so painting has to fill every damaged
    // pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A reduced image arrives after the paint that asked for it. The image is repainted only if
    // the renderer accepts it.
    m_scaler.onReduced = [this](const ImageReduction::Key& key, const QImage& reduced) {
        if (m_renderer.takeReduction(key, reduced)) update(imageRect().toAlignedRect());
    };
    watchWindow();
}

CanvasView::~CanvasView() {
    if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
}

void CanvasView::setDocument(std::shared_ptr<CaptureDocument> document) {
    // This callback still sees the old document. The one after the assignment sees the new
    // document, but the old selection and unfinished edits, which are cleared last.
    if (onWillReplaceDocument) onWillReplaceDocument();
    m_document = std::move(document);
    if (onDidReplaceDocument) onDidReplaceDocument();
    resetInteraction();
    // resetInteraction leaves the selected identities alone, so they are cleared here; they belong
    // to the old document.
    m_selected = {};
}

// Choosing the current tool again still cancels an unfinished interaction, but onToolChange runs
// only for a different tool, and after the canvas has settled.
void CanvasView::setTool(Tool tool) {
    const Tool old = std::exchange(m_tool, tool);
    resetInteraction();
    refreshPointerFeedback();
    if (tool != old && onToolChange) onToolChange(tool);
}

void CanvasView::setZoom(double zoom) {
    // NaN, infinity, zero and negative values leave the old zoom in place.
    if (!std::isfinite(zoom) || zoom <= 0) return;
    m_zoom = zoom;
    update();
    // The image moves under a resting pointer, so the cursor and preview may need to change
    // without a mouse event.
    refreshPointerFeedback();
}

void CanvasView::setSelection(std::optional<QRectF> selection) {
    // The old outline must be measured before the assignment, or it would stay on screen.
    QRegion damage = cropOutlineRegion(*this);
    m_selection = std::move(selection);
    update(damage + cropOutlineRegion(*this));
}

template <typename T>
void CanvasView::setPending(std::optional<T> value) {
    // A reference into m_pending, so the assignment further down also changes what feedbackRegion
    // and regionShowing see.
    std::optional<T>& item = m_pending.*CanvasItems::slot<T>();
    // Drawing on a freehand stroke changes only its end: repaint that, not
    // the whole stroke.
    std::optional<QRegion> changed;
    if constexpr (std::is_same_v<T, MarkupAnnotation>) {
        std::optional<QRectF> appended;
        if (item && value) appended = appendedPaintBounds(*item, *value);
        if (appended && isFinite(*appended))
            changed = QRegion(grownToPixels(CanvasGeometry::toView(*appended, imageRect(), m_zoom), edgeSlack));
    }
    std::optional<QUuid> oldID, newID;
    if (item) oldID = item->id;
    if (value) newID = value->id;
    const auto spotlightBefore = spotlightIn(DisplayedAnnotations::make(
        m_document ? m_document->annotations() : QList<Annotation>(), m_pending, m_editingText));
    // Reads m_pending at the time of the call: once for the old state, once for the new. Both ids
    // are asked each time, because dropping a pending copy can bring its stored annotation back
    // into view.
    const auto showing = [&] {
        return changed ? QRegion() : regionShowing(*this, oldID) + regionShowing(*this, newID);
    };
    QRegion damage = feedbackRegion(*this) + showing();

    item = std::move(value);

    damage += feedbackRegion(*this) + showing();
    if (changed) damage += *changed;
    const auto spotlightAfter = spotlightIn(DisplayedAnnotations::make(
        m_document ? m_document->annotations() : QList<Annotation>(), m_pending, m_editingText));
    // Dimming reaches beyond the spotlight's own box. An opacity going from 0.65 to 0.8 alters the
    // whole image, while moving the spotlight at the same opacity doesn't add this damage.
    if (dimmingChanges(spotlightBefore, spotlightAfter)) damage += imageRect().toAlignedRect();
    update(damage);
}

// The template's body is in this file, so other files can link only to the kinds instantiated
// here. A new annotation kind needs its own line.
template void CanvasView::setPending(std::optional<Arrow>);
template void CanvasView::setPending(std::optional<TextAnnotation>);
template void CanvasView::setPending(std::optional<MarkupAnnotation>);
template void CanvasView::setPending(std::optional<CounterAnnotation>);
template void CanvasView::setPending(std::optional<ShapeAnnotation>);

void CanvasView::setEditingText(std::optional<TextAnnotation> text) {
    // Typing changes only the draft's box: repaint its feedback, and the
    // stored copy only when the canvas starts or stops hiding it.
    std::optional<QUuid> oldID, newID;
    if (m_editingText) oldID = m_editingText->id;
    if (text) newID = text->id;
    // Measured again after the assignment, since the feedback follows the draft and may grow,
    // shrink or vanish with it.
    QRegion damage = feedbackRegion(*this);
    if (oldID != newID) damage += storedRegion(*this, oldID) + storedRegion(*this, newID);
    m_editingText = std::move(text);
    damage += feedbackRegion(*this);
    update(damage);
}

void CanvasView::dropStaleSelection() { m_selected.dropStale(m_document.get(), m_editingText); }

// Worked out anew on each call from the zoom, widget size and backing scale, so it can't go stale.
// Without a document it is an empty rectangle.
QRectF CanvasView::imageRect() const {
    if (!m_document) return {};
    return CanvasNavigation::imageRect(m_document->pixelSize(), m_zoom, size(), backingScale());
}

// A point outside the image is moved to the nearest place within it, so a drag may leave the
// image; without a document the result is (0, 0).
QPointF CanvasView::imagePoint(QPointF viewPoint) const {
    if (!m_document) return {};
    return CanvasGeometry::clampedToImage(viewPoint, imageRect(), m_zoom, m_document->pixelSize());
}

std::optional<TextResizeHandle> CanvasView::resizeHandleAt(QPointF imagePoint) const {
    return toolHandler(m_tool).handleAt(*this, imagePoint);
}

QCursor CanvasView::cursorAt(QPointF viewPoint) const {
    const QRectF rect = imageRect();
    if (!m_document || !CanvasGeometry::containsHalfOpen(rect, viewPoint)) return Qt::ArrowCursor;
    const ToolHandler& handler = toolHandler(m_tool);
    // A handle under the pointer takes precedence over the tool's own cursor.
    if (const auto handle = handler.handleAt(*this, CanvasGeometry::toImage(viewPoint, rect, m_zoom)))
        return handle->cursor();
    return handler.cursor(*this);
}

double CanvasView::backingScale() const {
    const QWindow* handle = window()->windowHandle();
    // Until the window has a native handle there is no ratio to read, so 1 is used.
    return handle ? handle->devicePixelRatio() : 1.0;
}

QRect CanvasView::visibleRect() const { return visibleRegion().boundingRect(); }

// Ends whatever is under way but keeps the selected identities and the text being edited, which
// callers must clear themselves if needed.
void CanvasView::resetInteraction() {
    m_selection.reset();
    m_pending = {};
    interactionPoint.reset();
    drag.reset();
    update();
}

// Asks for the global pointer position because its callers have no mouse event to take it from. In
// an inactive window the preview is withdrawn and the cursor stays as it was.
void CanvasView::refreshPointerFeedback() {
    if (!CanvasInput::windowActive(*this)) {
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
        // Either event can put the canvas under another top-level window, so the event filter may
        // have to move.
        watchWindow();
        break;
    case QEvent::Hide:
        // A drag's pointer grab never outlasts the canvas on screen.
        if (mouseGrabber() == this) releaseMouse();
        break;
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Move: {
        // The base class handles the event first, so the feedback works with the widget's updated
        // state.
        const bool result = QWidget::event(event);
        CanvasInput::pointerFeedback(*this, event);
        return result;
    }
    default:
        // QWidget drops pointer and key events while disabled.
        if (isEnabled() && CanvasInput::route(*this, event)) return true;
        break;
    }
    return QWidget::event(event);
}

bool CanvasView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow &&
        (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate))
        refreshPointerFeedback();
    // The window's events are only observed here; they still reach the window.
    return QWidget::eventFilter(watched, event);
}

void CanvasView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // One snapshot serves all the rectangles, so they can't show different states. Looping over
    // the region's rectangles instead of its bounding box is what makes the narrow damage of the
    // setters pay off.
    const CanvasFrame current = frameOf(*this);
    for (const QRect& rect : event->region())
        m_renderer.paint(painter, rect, current);
    // Asked after painting, when the renderer knows which reduction it lacked; onReduced repaints
    // once it is ready.
    if (const auto& missing = m_renderer.missingReduction()) m_scaler.request(*missing);
    if (drawColourChip && CanvasInput::windowActive(*this) && colourPreviewPoint && m_tool == Tool::sample) {
        // Saving and restoring keeps the callback's painter settings from leaking out.
        painter.save();
        drawColourChip(painter);
        painter.restore();
    }
    painter.end();
    // The callback is cleared before it is called, so it runs once even if it causes another
    // paint. The painter has already ended by then.
    if (m_document && onFirstDraw) std::exchange(onFirstDraw, nullptr)();
}

void CanvasView::keyPressEvent(QKeyEvent* event) { CanvasInput::keyPress(*this, event); }

// Moves the event filter when the top-level window has changed, so that just one window is
// watched. The feedback is refreshed in either case, since a canvas being shown may appear under a
// resting pointer.
void CanvasView::watchWindow() {
    QWidget* current = window();
    if (current != m_watchedWindow) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = current;
        current->installEventFilter(this);
    }
    refreshPointerFeedback();
}
