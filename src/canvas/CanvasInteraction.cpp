// The canvas's pointer and keyboard handling: presses, drags and key commands.

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasKeys.h"
#include "canvas/CanvasView.h"
#include "canvas/DragCommit.h"
#include "canvas/DragStart.h"
#include "document/CaptureDocument.h"
#include "document/Geometry.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

template <typename... Cases>
struct Overloads : Cases... {
    using Cases::operator()...;
};
template <typename... Cases>
Overloads(Cases...) -> Overloads<Cases...>;

} // namespace

void CanvasView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // A press the inline editor's widgets passed on: Qt sends the rest of the
    // gesture to them, and the press closes and removes them. A drag it starts
    // takes the pointer so its moves and release come here.
    const bool passedOn = childAt(event->position().toPoint()) != nullptr;
    press(event->position(), 1);
    if (passedOn && drag) grabMouse();
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click.
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    press(event->position(), 2);
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    if (mouseGrabber() == this) releaseMouse();
    endDrag(event->modifiers() & Qt::ShiftModifier, imagePoint(event->position()));
}

void CanvasView::press(QPointF viewPoint, int clickCount) {
    if (onInput) onInput();
    const QPointF p = imagePoint(viewPoint);
    const bool usedUp = finishTextEditing(p);
    setFocus(Qt::MouseFocusReason);
    if (usedUp) return;
    if (!m_document || !CanvasGeometry::containsHalfOpen(imageRect(), viewPoint)) {
        resetInteraction();
        selectArrow(std::nullopt);
        changed();
        return;
    }
    if (clickCount == 2 && m_tool == Tool::select) {
        if (const auto text = annotationAt(p)) {
            resetInteraction();
            selectText(text);
            if (onEditText) onEditText(*text, false);
            return;
        }
    }
    beginDrag(p);
}

bool CanvasView::finishTextEditing(QPointF imagePoint) {
    const bool wasEditing = m_editingText.has_value();
    const bool onHandle = textResizeHandle(imagePoint).has_value();
    if (onFinishTextEditing) onFinishTextEditing();
    if (!wasEditing) return false;
    setTool(Tool::select);
    if (onHandle) return false;
    resetInteraction();
    setTool(Tool::select);
    selectArrow(std::nullopt);
    changed();
    return true;
}

void CanvasView::beginDrag(QPointF p) {
    if (!m_document) return;
    resetInteraction();
    interactionPoint = p;
    m_pressPoint = p;
    m_dragMoved = false;
    if (auto handle = DragStart::handleAt(m_tool, m_selected.items(m_document.get(), m_editingText), p, m_zoom)) {
        drag = std::move(handle);
        changed();
        return;
    }
    startWithTool(p);
}

void CanvasView::startWithTool(QPointF p) {
    switch (m_tool) {
    case Tool::select:
        return startSelecting(p);
    case Tool::text:
        return startText(p);
    case Tool::arrow:
        selectArrow(std::nullopt);
        drag = CanvasDrag::Draw{DragStart::newArrow(style, p)};
        break;
    case Tool::crop:
        selectArrow(std::nullopt);
        drag = CanvasDrag::Crop{p};
        break;
    case Tool::highlight:
    case Tool::freehand:
        selectMarkup(std::nullopt);
        setPendingMarkup(DragStart::newMarkup(m_tool == Tool::highlight ? MarkupAnnotation::Kind::highlight
                                                                        : MarkupAnnotation::Kind::freehand,
                                              style, p));
        drag = CanvasDrag::DrawMarkup{};
        break;
    case Tool::counter:
        selectCounter(std::nullopt);
        if (const auto number = m_document->nextCounterNumber()) {
            setPendingCounter(DragStart::newCounter(style, p, *number));
            drag = CanvasDrag::PlaceCounter{};
        } else if (beep) {
            beep();
        }
        break;
    case Tool::spotlight:
    case Tool::rectangle:
    case Tool::oval:
    case Tool::line:
        selectShape(std::nullopt);
        setPendingShape(DragStart::newShape(*m_tool.shapeKind(), style, p, m_document->spotlight()));
        drag = CanvasDrag::DrawShape{};
        break;
    case Tool::sample:
        selectArrow(std::nullopt);
        if (onSample) onSample(p);
        return;
    }
    changed();
}

void CanvasView::startSelecting(QPointF p) {
    drag = DragStart::arrowEndAt(selectedArrow(), p, m_zoom);
    if (!drag) {
        const std::optional<QUuid> selectedShape = m_selected.shapeID;
        selectArrow(std::nullopt);
        drag = DragStart::moveAt(m_document->annotations(), p, m_zoom, selectedShape);
        if (drag) selectGrabbed(*drag);
    }
    changed();
}

void CanvasView::startText(QPointF p) {
    if (const auto text = annotationAt(p)) {
        selectText(text);
        if (onEditText) onEditText(*text, false);
    } else {
        selectArrow(std::nullopt);
        const TextAnnotation placed = DragStart::newText(style, p, m_document->pixelSize().width());
        if (onEditText) onEditText(placed, true);
    }
    changed();
}

void CanvasView::selectGrabbed(const CanvasDrag::Any& grabbed) {
    std::visit(Overloads{
                   [&](const CanvasDrag::Move& d) { selectArrow(d.arrow); },
                   [&](const CanvasDrag::MoveText& d) { selectText(d.text); },
                   [&](const CanvasDrag::MoveMarkup& d) { selectMarkup(d.markup); },
                   [&](const CanvasDrag::MoveCounter& d) { selectCounter(d.counter); },
                   [&](const CanvasDrag::MoveShape& d) { selectShape(d.shape); },
                   [](const auto&) {},
               },
               grabbed);
}

void CanvasView::updateDrag(bool shift, QPointF p) {
    interactionPoint = p;
    if (!drag) return;
    if (!samePoint(p, m_pressPoint)) m_dragMoved = true;
    if (auto preview = DragUpdate::preview(*drag, m_pending, shift, p)) showPreview(std::move(*preview));
    if (onMeasure) onMeasure();
}

void CanvasView::showPreview(DragUpdate::Preview preview) {
    std::visit(Overloads{
                   [&](Arrow& arrow) { setPendingArrow(std::move(arrow)); },
                   [&](TextAnnotation& text) { setPendingText(std::move(text)); },
                   [&](MarkupAnnotation& markup) { setPendingMarkup(std::move(markup)); },
                   [&](CounterAnnotation& counter) { setPendingCounter(std::move(counter)); },
                   [&](ShapeAnnotation& shape) { setPendingShape(std::move(shape)); },
                   [&](QRectF& rect) { setSelection(rect); },
               },
               preview);
}

void CanvasView::endDrag(bool shift, QPointF p) {
    if (!drag) return;
    updateDrag(shift, p);
    // A handle or end point follows the pointer; a click on one without
    // movement would otherwise move it to the click by up to the grab radius.
    const bool clickOnly = DragCommit::followsPointer(*drag) && !m_dragMoved;
    if (m_document && !clickOnly) {
        if (const auto added = DragCommit::commit(*drag, m_pending, *m_document)) selectAdded(*added);
    }
    setPendingShape(std::nullopt);
    setPendingCounter(std::nullopt);
    setPendingMarkup(std::nullopt);
    setPendingArrow(std::nullopt);
    setPendingText(std::nullopt);
    drag.reset();
    update();
    changed();
}

void CanvasView::selectAdded(const Annotation& added) {
    std::visit(Overloads{
                   [&](const Arrow& arrow) { selectArrow(arrow); },
                   [&](const MarkupAnnotation& markup) { selectMarkup(markup); },
                   [&](const ShapeAnnotation& shape) { selectShape(shape); },
                   [](const auto&) {},
               },
               added.payload);
}

void CanvasView::cancelInteraction() {
    resetInteraction();
    changed();
}

void CanvasView::changed() {
    if (onChange) onChange();
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
    if (CanvasKeys::isModifierKey(event->key())) {
        // Some platforms leave Shift out of its own key's press.
        const bool shift = event->key() == Qt::Key_Shift || (event->modifiers() & Qt::ShiftModifier);
        if (!modifierChanged(shift)) event->ignore();
        return;
    }
    if (onInput) onInput();
    const auto command = CanvasKeys::command(event->key(), event->modifiers(), event->text());
    const bool used = std::visit(Overloads{
                                     [&](CanvasKeys::Escape) {
                                         handleEscape();
                                         return true;
                                     },
                                     [](CanvasKeys::PassOn) { return false; },
                                     [&](CanvasKeys::Return) {
                                         if (const auto text = selectedText()) {
                                             if (onEditText) onEditText(*text, false);
                                         } else if (onCrop) {
                                             onCrop();
                                         }
                                         return true;
                                     },
                                     [&](CanvasKeys::Delete) {
                                         deleteSelection();
                                         return true;
                                     },
                                     [&](CanvasKeys::Nudge nudged) { return nudge(nudged.delta); },
                                     [&](CanvasKeys::ChooseTool chosen) {
                                         chooseTool(chosen.tool);
                                         return true;
                                     },
                                 },
                                 command);
    if (!used) event->ignore();
}

void CanvasView::keyReleaseEvent(QKeyEvent* event) {
    if (!CanvasKeys::isModifierKey(event->key())) return QWidget::keyReleaseEvent(event);
    const bool shift = event->key() != Qt::Key_Shift && (event->modifiers() & Qt::ShiftModifier);
    if (!modifierChanged(shift)) event->ignore();
}

bool CanvasView::modifierChanged(bool shift) {
    if (!drag || !interactionPoint) return false;
    updateDrag(shift, *interactionPoint);
    return true;
}

void CanvasView::chooseTool(Tool tool) {
    setTool(tool);
    if (tool != Tool::select) selectArrow(std::nullopt);
    changed();
}

bool CanvasView::nudge(QPointF delta) {
    const double dx = delta.x(), dy = delta.y();
    if (m_selection && m_tool == Tool::crop && !drag && m_document) {
        setSelection(CanvasGeometry::clampMovedRect(*m_selection, dx, dy, m_document->pixelSize()));
        changed();
        return true;
    }
    if (drag || !m_document) return false;
    const auto named = [](const QString& kind) { return QStringLiteral("Move ") + kind; };
    if (const auto shape = selectedShape()) {
        m_document->updateShape(shape->moved(dx, dy), named(shape->kind.rawValue()));
    } else if (const auto counter = selectedCounter()) {
        m_document->updateCounter(counter->moved(dx, dy), QStringLiteral("Move Counter"));
    } else if (const auto markup = selectedMarkup()) {
        m_document->updateMarkup(markup->moved(dx, dy), named(markup->kind.rawValue()));
    } else if (const auto text = selectedText()) {
        m_document->updateText(text->moved(dx, dy), QStringLiteral("Move Text"));
    } else if (const auto arrow = selectedArrow()) {
        m_document->updateArrow(arrow->moved(dx, dy), QStringLiteral("Move Arrow"));
    } else {
        return false;
    }
    changed();
    return true;
}
