/*
 * Carries out the editor's history, crop and zoom commands. Undo and redo go to the text input
 * when it has the focus, otherwise to the document. Changes to the image's size end in zoomToFit,
 * while the zoom commands meet in zoomAboutCentre.
 */
#include "app/AppDelegate.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/InlineTextView.h"
#include "canvas/TextEditorController.h"
#include "document/CaptureDocument.h"

#include <QApplication>
#include <QScreen>

namespace {

// Zooming in multiplies by this and zooming out divides by it, so a step each way cancels out: 1
// to 1.25 and back to 1.
constexpr double zoomStep = 1.25;

} // namespace

// Null unless a text editor is open and its input has the keyboard focus; an open editor that lost
// the focus does not take over undo or paste.
InlineTextView* AppDelegate::focusedTextView() const {
    TextEditorController* editor = m_textEditing->editor();
    if (!editor || !editor->input()) return nullptr;
    return QApplication::focusWidget() == editor->input() ? editor->input() : nullptr;
}

void AppDelegate::crop() {
    if (m_canvas->applyCrop()) zoomToFit();
}

void AppDelegate::undoEdit() { editHistory(false); }

void AppDelegate::redoEdit() { editHistory(true); }

void AppDelegate::editHistory(bool redo) {
    if (InlineTextView* input = focusedTextView()) {
        redo ? input->redo() : input->undo();
        refreshInspector();
        return;
    }
    stepHistory(redo);
}

void AppDelegate::stepHistory(bool redo) {
    const auto document = m_canvas->document();
    if (!document) return;
    m_canvas->resetInteraction();
    m_controls.scroll->clearPinchAnchor();
    // Taken before the step, since the comparison below needs the old size to see whether the view
    // must be fitted again.
    const QSizeF size = document->pixelSize();
    redo ? document->redo() : document->undo();
    m_canvas->dropStaleSelection();
    // A crop or reset crop undone or redone changes the image's size.
    if (document->pixelSize() == size)
        refreshEditor();
    else
        zoomToFit();
}

void AppDelegate::resetCrop() {
    // Text editing and any canvas interaction are ended before the crop changes under them.
    m_textEditing->end(true, true);
    m_canvas->resetInteraction();
    m_controls.scroll->clearPinchAnchor();
    const auto document = m_canvas->document();
    if (document && document->resetCrop()) zoomToFit();
}

void AppDelegate::deleteArrow() {
    m_textEditing->end(true, true);
    m_canvas->deleteSelection();
}

void AppDelegate::actualSize() {
    const QScreen* screen = m_editor ? m_editor->screen() : nullptr;
    // On a screen with a device pixel ratio of 2 this gives a zoom of 0.5; without an editor
    // window or a screen the ratio counts as 1.
    zoomAboutCentre(1 / (screen ? screen->devicePixelRatio() : 1.0));
}

void AppDelegate::zoomIn() { zoomAboutCentre(m_canvas->zoom() * zoomStep); }

void AppDelegate::zoomOut() { zoomAboutCentre(m_canvas->zoom() / zoomStep); }

void AppDelegate::zoomAboutCentre(double zoom) {
    // A pinch anchor left over from a gesture is dropped first, so the anchor asked for next is
    // not tied to it.
    m_controls.scroll->clearPinchAnchor();
    const auto anchor = m_controls.scroll->zoomAnchor();
    // Without an anchor the zoom stays as it was.
    if (!anchor) return;
    m_controls.scroll->setZoom(zoom, anchor);
}
