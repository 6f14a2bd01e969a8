#include "canvas/InlineTextEditing.h"

#include "canvas/CanvasView.h"
#include "canvas/InlineTextView.h"
#include "document/CaptureDocument.h"

InlineTextEditing::InlineTextEditing(CanvasView* canvas) : m_canvas(canvas) {}

InlineTextEditing::~InlineTextEditing() = default;

void InlineTextEditing::begin(const TextAnnotation& text, bool isNew) {
    if (!m_canvas || !m_canvas->document()) return;
    if (!end(true, true)) return;
    m_canvas->resetInteraction();
    m_editor = std::make_unique<TextEditorController>(text, isNew, m_canvas->document()->id(), m_canvas);
    m_canvas->selectText(text);
    m_editor->onChange = [this] { refresh(); };
    m_editor->completion = [this, canvas = m_canvas] {
        if (end(true, true) && canvas) canvas->returnToSelectTool();
    };
    InlineTextView* input = m_editor->input();
    input->setFocus(Qt::OtherFocusReason);
    input->setCursorPosition(int(text.text.size()));
    refresh();
}

bool InlineTextEditing::end(bool commit, bool refocus) {
    if (!m_editor) return true;
    m_editor->input()->unmarkText();
    m_editor->syncDraft();
    const TextAnnotation draft = m_editor->draft();
    CaptureDocument* document = m_canvas ? m_canvas->document().get() : nullptr;
    const bool ownDocument = document && document->id() == m_editor->documentID();
    if (commit && ownDocument && !m_editor->commit(*document) && refused(*document)) {
        if (m_canvas && m_canvas->beep) m_canvas->beep();
        return false;
    }
    std::unique_ptr<TextEditorController> closing = std::move(m_editor);
    closing->close();
    if (commit && ownDocument) {
        std::optional<TextAnnotation> committed;
        for (const TextAnnotation& text : document->texts()) {
            if (text.id == draft.id) committed = text;
        }
        m_canvas->selectText(committed);
    }
    if (refocus && m_canvas) m_canvas->setFocus(Qt::OtherFocusReason);
    refresh();
    return true;
}

bool InlineTextEditing::refused(const CaptureDocument& document) const {
    const TextAnnotation& draft = m_editor->draft();
    if (draft.text.trimmed().isEmpty()) return false;
    for (const TextAnnotation& text : document.texts()) {
        if (text.id == draft.id && text == draft) return false;
    }
    return true;
}

void InlineTextEditing::editSelectedText() {
    if (m_editor || !m_canvas) return;
    if (const auto text = m_canvas->selectedText()) begin(*text, false);
}

void InlineTextEditing::refresh() {
    if (onRefresh) onRefresh();
}
