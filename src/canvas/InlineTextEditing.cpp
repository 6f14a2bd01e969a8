/*
 * Runs one inline edit at a time, with m_editor being set as the sign that one is open. Opening
 * makes a controller for the text and gives its input the keyboard; closing brings the draft up to
 * date, offers it to the document and lets the controller go. The controller's completion and a
 * new begin both close through end, so the steps there run in one order.
 */
#include "canvas/InlineTextEditing.h"

#include "canvas/CanvasCommands.h"
#include "canvas/CanvasView.h"
#include "canvas/InlineTextView.h"
#include "document/CaptureDocument.h"

InlineTextEditing::InlineTextEditing(CanvasView* canvas, Pasteboard& clipboard)
    : m_canvas(canvas), m_clipboard(clipboard) {}

InlineTextEditing::~InlineTextEditing() = default;

void InlineTextEditing::begin(const TextAnnotation& text, bool isNew) {
    if (!m_canvas || !m_canvas->document()) return;
    if (mayBegin && !mayBegin()) return;
    end(true, true);
    m_canvas->resetInteraction();
    m_editor = std::make_unique<TextEditorController>(text, isNew, m_canvas->document()->id(), m_canvas, m_clipboard);
    m_canvas->select<TextAnnotation>(text);
    m_editor->onChange = [this] { refresh(); };
    m_editor->completion = [this, canvas = m_canvas] {
        end(true, true);
        if (canvas) CanvasCommands::returnToSelectTool(*canvas);
    };
    InlineTextView* input = m_editor->input();
    input->setFocus(Qt::OtherFocusReason);
    input->setCursorPosition(int(text.text.size()));
    refresh();
}

void InlineTextEditing::end(bool commit, bool refocus) {
    if (!m_editor) return;
    // The composition has to become text before syncDraft, and the draft is copied only after
    // both, so a half-composed word is part of what is committed.
    m_editor->input()->unmarkText();
    m_editor->syncDraft();
    const TextAnnotation draft = m_editor->draft();
    CaptureDocument* document = m_canvas ? m_canvas->document().get() : nullptr;
    const bool committing = commit && document && document->id() == m_editor->documentID();
    // refused reads m_editor, so it has to run before the move below.
    const bool dropped = committing && !m_editor->commit(*document) && refused(*document);
    // With m_editor already empty, an end reached again from close or the focus change returns at
    // once.
    std::unique_ptr<TextEditorController> closing = std::move(m_editor);
    closing->close();
    if (committing) {
        std::optional<TextAnnotation> committed;
        for (const TextAnnotation& text : document->texts()) {
            if (text.id == draft.id) committed = text;
        }
        if (!dropped) m_canvas->select<TextAnnotation>(committed);
    }
    if (refocus && m_canvas) m_canvas->setFocus(Qt::OtherFocusReason);
    if (dropped && onDropped)
        onDropped(QStringLiteral("The text was not added: an image holds at most %1 annotations.")
                      .arg(CaptureDocument::maxAnnotations));
    refresh();
}

// A text the user would lose: one worth keeping that the document does not
// hold as it stands.
bool InlineTextEditing::refused(const CaptureDocument& document) const {
    // A false from commit is not yet a loss: an invalid draft is nothing to keep, and an identical
    // text may already be there.
    const TextAnnotation& draft = m_editor->draft();
    if (!draft.isValid()) return false;
    for (const TextAnnotation& text : document.texts()) {
        if (text.id == draft.id && text == draft) return false;
    }
    return true;
}

void InlineTextEditing::editSelectedText() {
    if (m_editor || !m_canvas) return;
    if (const auto text = m_canvas->selected<TextAnnotation>()) begin(*text, false);
}

void InlineTextEditing::refresh() {
    if (onRefresh) onRefresh();
}
