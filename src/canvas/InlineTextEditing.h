#pragma once

#include "canvas/CanvasView.h"
#include "canvas/TextEditorController.h"

#include <QPointer>

#include <functional>
#include <memory>

class Pasteboard;

// Opens and closes the inline edits of one canvas, one at a time. Its owner
// connects the canvas's requests to it: onEditText to begin, a press's
// onFinishTextEditing to end with a commit, onWillReplaceDocument to end
// without one.
class InlineTextEditing {
public:
    // Each edit's input cuts, copies and pastes through clipboard, which
    // must outlive this.
    InlineTextEditing(CanvasView* canvas, Pasteboard& clipboard);
    ~InlineTextEditing();

    TextEditorController* editor() const { return m_editor.get(); }

    // Ends any open edit with a commit, drops the canvas's gesture, opens
    // text in the input with the insertion point at its end and selects it.
    // Nothing happens without a document or when mayBegin refuses.
    void begin(const TextAnnotation& text, bool isNew);
    // Ends the open edit, if any; it always ends. With commit, the draft goes
    // into the document it was begun on, never another, and the committed
    // text is selected: a box whose text left the document meanwhile (an
    // undo) is added again. A draft the document refuses (its annotation
    // limit) is dropped and onDropped says so. With refocus the canvas takes
    // the keyboard again.
    void end(bool commit = true, bool refocus = true);
    // Opens the canvas's selected text when no edit is open.
    void editSelectedText();

    // Asked before an edit opens; false refuses it silently (the window
    // around the canvas is busy with an operation or a sheet).
    std::function<bool()> mayBegin;
    // After every change an edit makes, for the window around the canvas.
    std::function<void()> onRefresh;
    // A committed draft the document did not take: the sentence to show.
    std::function<void(const QString& message)> onDropped;

private:
    void refresh();
    bool refused(const CaptureDocument& document) const;

    QPointer<CanvasView> m_canvas;
    Pasteboard& m_clipboard;
    std::unique_ptr<TextEditorController> m_editor;
};
