// The canvas's pointer and keyboard handling: presses, drags and key commands.

#include "base/Overloads.h"
#include "canvas/CanvasCommands.h"
#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasInput.h"
#include "canvas/CanvasKeys.h"
#include "canvas/CanvasView.h"
#include "canvas/ToolHandler.h"
#include "document/CaptureDocument.h"
#include "document/Geometry.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <type_traits>

namespace {

// Both callbacks here and below are optional, so each is tested before its call.
void changed(CanvasView& canvas) {
    if (canvas.onChange) canvas.onChange();
}

// A press first closes an open text editor, wherever it lands, and goes on to a drag only if that
// did not use it up. viewPoint is in canvas points and p in image pixels: the containment test
// needs the former, the tools the latter.
void press(CanvasView& canvas, QPointF viewPoint, int clickCount) {
    if (canvas.onInput) canvas.onInput();
    const QPointF p = canvas.imagePoint(viewPoint);
    const bool usedUp = canvas.finishTextEditing(p);
    // Focus moves to the canvas even when closing the editor used up the press, so the next key
    // press comes here.
    canvas.setFocus(Qt::MouseFocusReason);
    if (usedUp) return;
    if (!canvas.document() || !CanvasGeometry::containsHalfOpen(canvas.imageRect(), viewPoint)) {
        canvas.resetInteraction();
        canvas.select<Arrow>(std::nullopt);
        changed(canvas);
        return;
    }
    canvas.beginDrag(p, clickCount);
}

bool mousePress(CanvasView& canvas, QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return false;
    // A press the inline editor's widgets passed on: Qt sends the rest of the
    // gesture to them, and the press closes and removes them. A drag it starts
    // takes the pointer so its moves and release come here.
    const bool passedOn = canvas.childAt(event->position().toPoint()) != nullptr;
    // childAt has to be asked before this call, because closing the editor takes its widgets away.
    press(canvas, event->position(), 1);
    if (passedOn && canvas.drag) canvas.grabMouse();
    return true;
}

void updatePointer(CanvasView& canvas, QPointF viewPoint) {
    canvas.setCursor(canvas.cursorAt(viewPoint));
    if (canvas.updateColourPreview) canvas.updateColourPreview(viewPoint);
}

bool mouseMove(CanvasView& canvas, QMouseEvent* event) {
    // The cursor and colour preview follow the pointer only in an active window; a drag goes on
    // regardless.
    if (CanvasInput::windowActive(canvas)) updatePointer(canvas, event->position());
    if (event->buttons() & Qt::LeftButton)
        canvas.updateDrag(event->modifiers() & Qt::ShiftModifier, canvas.imagePoint(event->position()));
    return true;
}

bool mouseRelease(CanvasView& canvas, QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return false;
    // Gives back the grab mousePress may have taken; one held by another widget is left alone.
    if (QWidget::mouseGrabber() == &canvas) canvas.releaseMouse();
    canvas.endDrag(event->modifiers() & Qt::ShiftModifier, canvas.imagePoint(event->position()));
    return true;
}

// Re-applies an active drag with the Shift state a modifier key left.
bool modifierChanged(CanvasView& canvas, bool shift) {
    // beginDrag and updateDrag leave the last image point in interactionPoint, so a drag can be
    // worked out again while the pointer rests. False means there was no drag to redo, and the
    // callers then ignore the key event.
    if (!canvas.drag || !canvas.interactionPoint) return false;
    canvas.updateDrag(shift, *canvas.interactionPoint);
    return true;
}

bool keyRelease(CanvasView& canvas, QKeyEvent* event) {
    if (!CanvasKeys::isModifierKey(event->key())) return false;
    // Letting go of Shift counts as Shift up whatever the event's modifiers say. Letting go of
    // Control with Shift still held keeps shift true.
    const bool shift = event->key() != Qt::Key_Shift && (event->modifiers() & Qt::ShiftModifier);
    if (!modifierChanged(canvas, shift)) event->ignore();
    return true;
}

// Listeners are told last, once both the tool and the selection have settled.
void chooseTool(CanvasView& canvas, CanvasTool tool) {
    canvas.setTool(tool);
    if (tool != CanvasTool::select) canvas.select<Arrow>(std::nullopt);
    changed(canvas);
}

// The result tells keyPress whether the key was used. PassOn gives false, Nudge gives the tool
// handler's own answer, and the others give true even when they found nothing to do, as Return
// does with no selected text and no onCrop.
bool command(CanvasView& canvas, const CanvasKeys::Command& command) {
    // A new alternative in Command needs a lambda here, or the visit does not compile.
    return std::visit(
        Overloads{
            [&](CanvasKeys::Escape) {
                CanvasCommands::handleEscape(canvas);
                return true;
            },
            [](CanvasKeys::PassOn) { return false; },
            [&](CanvasKeys::Return) {
                // A selected text takes Return even when onEditText is unset; the crop is reached
                // only without one.
                if (const auto text = canvas.selected<TextAnnotation>()) {
                    if (canvas.onEditText) canvas.onEditText(*text, false);
                } else if (canvas.onCrop) {
                    canvas.onCrop();
                }
                return true;
            },
            [&](CanvasKeys::Delete) {
                CanvasCommands::deleteSelection(canvas);
                return true;
            },
            [&](CanvasKeys::Nudge nudged) { return toolHandler(canvas.tool()).nudge(canvas, nudged.delta); },
            [&](CanvasKeys::ChooseTool chosen) {
                chooseTool(canvas, chosen.tool);
                return true;
            },
        },
        command);
}

} // namespace

namespace CanvasInput {

// Says whether the event was taken. Key presses are not among these cases: they have their own
// entry, keyPress.
bool route(CanvasView& canvas, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return mousePress(canvas, static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonDblClick: {
        // The second press of a double click.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        // Qt sends this event in place of the second press, so the first click has already come
        // through mousePress with a count of 1.
        press(canvas, mouse->position(), 2);
        return true;
    }
    case QEvent::MouseMove:
        return mouseMove(canvas, static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        return mouseRelease(canvas, static_cast<QMouseEvent*>(event));
    case QEvent::KeyRelease:
        return keyRelease(canvas, static_cast<QKeyEvent*>(event));
    default:
        return false;
    }
}

void keyPress(CanvasView& canvas, QKeyEvent* event) {
    if (CanvasKeys::isModifierKey(event->key())) {
        // Some platforms leave Shift out of its own key's press.
        const bool shift = event->key() == Qt::Key_Shift || (event->modifiers() & Qt::ShiftModifier);
        if (!modifierChanged(canvas, shift)) event->ignore();
        return;
    }
    // Modifier keys have returned by now, so pressing Shift alone does not count as input.
    if (canvas.onInput) canvas.onInput();
    if (!command(canvas, CanvasKeys::command(event->key(), event->modifiers(), event->text()))) event->ignore();
}

void pointerFeedback(CanvasView& canvas, QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
        if (windowActive(canvas)) updatePointer(canvas, static_cast<QEnterEvent*>(event)->position());
        break;
    case QEvent::Leave:
        canvas.setCursor(Qt::ArrowCursor);
        // The empty value stands for a pointer that is off the canvas.
        if (canvas.updateColourPreview) canvas.updateColourPreview(std::nullopt);
        break;
    default:
        // The canvas moves inside the scroll view's viewport when it scrolls.
        canvas.refreshPointerFeedback();
        break;
    }
}

bool windowActive(const CanvasView& canvas) {
    const QWidget* current = canvas.window();
    return current->isVisible() && current->isActiveWindow();
}

} // namespace CanvasInput

bool CanvasView::finishTextEditing(QPointF imagePoint) {
    // Both answers are taken before the callback, which can end the editing state they are read
    // from.
    const bool wasEditing = m_editingText.has_value();
    const bool onHandle = resizeHandleAt(imagePoint).has_value();
    if (onFinishTextEditing) onFinishTextEditing();
    if (!wasEditing) return false;
    setTool(Tool::select);
    // A press on a resize handle closes the editor but is not used up: it goes on to beginDrag,
    // now with the select tool, so one press can both end the edit and start the resize.
    if (onHandle) return false;
    resetInteraction();
    setTool(Tool::select);
    select<Arrow>(std::nullopt);
    changed(*this);
    return true;
}

void CanvasView::beginDrag(QPointF p, int clickCount) {
    if (!m_document) return;
    resetInteraction();
    interactionPoint = p;
    m_pressPoint = p;
    m_dragMoved = false;
    // Nothing here sets drag; that is left to the tool's handler, and without it the moves and
    // release that follow change nothing.
    toolHandler(m_tool).press(*this, p, clickCount);
}

void CanvasView::updateDrag(bool shift, QPointF p) {
    interactionPoint = p;
    if (!drag) return;
    // Once set, this stays set until the next press. Going from (10, 10) to (14, 10) and back
    // still counts as a moved drag.
    if (!samePoint(p, m_pressPoint)) m_dragMoved = true;
    if (auto preview = toolHandler(m_tool).drag(*this, shift, p)) {
        // A rectangle preview becomes the selection; any other kind is an annotation and is held
        // as pending under its own type.
        std::visit(
            [&](auto& value) {
                using Value = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, QRectF>)
                    setSelection(value);
                else
                    setPending<Value>(std::move(value));
            },
            *preview);
    }
    if (onMeasure) onMeasure();
}

// The release point and Shift state go through updateDrag first, so the result matches where the
// button came up even if no move was sent for that place.
void CanvasView::endDrag(bool shift, QPointF p) {
    if (!drag) return;
    updateDrag(shift, p);
    // The handler's release runs while drag and m_pending are still set; they are cleared only
    // afterwards. The document is tested again because a drag can outlast it.
    if (m_document) toolHandler(m_tool).release(*this, m_dragMoved);
    m_pending = {};
    drag.reset();
    update();
    changed(*this);
}
