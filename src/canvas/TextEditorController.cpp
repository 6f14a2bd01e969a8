/*
 * Keeps three things in step during an inline text edit: the input widget, the draft, and the
 * canvas's copy of the draft. Typing reaches syncDraft, which copies the text into the draft, lays
 * the widgets out again and then calls onChange. The document is untouched until commit. close
 * ends the edit and cuts the callbacks that lead from the input back to this object.
 */
#include "canvas/TextEditorController.h"

#include "canvas/CanvasView.h"
#include "canvas/InlineTextHost.h"
#include "canvas/InlineTextView.h"
#include "document/CaptureDocument.h"

#include <algorithm>

TextEditorController::TextEditorController(TextAnnotation draft, bool isNew, QUuid documentID, CanvasView* canvas,
                                           Pasteboard& clipboard)
    : m_canvas(canvas), m_draft(std::move(draft)), m_isNew(isNew), m_documentID(documentID) {
    m_host = new InlineTextHost(canvas);
    m_input = new InlineTextView(m_host, clipboard);
    m_input->setText(m_draft.text);
    // The callbacks are attached after setText, so filling in the draft's text passes neither the
    // length limit nor syncDraft.
    m_input->shouldChange = [this](int replacedLength, const QString& replacement) {
        return shouldChange(replacedLength, replacement);
    };
    m_input->onTextChanged = [this] { syncDraft(); };
    m_input->finish = [this] {
        // A copy: completing destroys this controller and its callbacks.
        if (const auto done = completion) done();
    };
    applyTypingAttributes();
    updateLayout();
    m_host->show();
    m_input->show();
}

TextEditorController::~TextEditorController() { close(); }

CanvasView* TextEditorController::canvas() const { return m_canvas; }

void TextEditorController::applyTypingAttributes() {
    if (m_input) m_input->setLook(m_draft.fontSize, m_draft.colour, m_draft.width);
}

void TextEditorController::updateLayout() {
    CanvasView* view = canvas();
    // The QPointers turn null when their widgets are destroyed, so a late call ends here.
    if (!view || !view->document() || !m_host || m_closed) return;
    m_host->place(view->imageRect(), view->document()->pixelSize());
    const double height = std::max(m_draft.frame().height(), m_input->usedHeight() + 2);
    const QPointF topLeft = m_host->fromImage(m_draft.position);
    const QPointF bottomRight = m_host->fromImage(m_draft.position + QPointF(m_draft.width, height));
    // toAlignedRect rounds outwards to whole pixels, so a span from 10.4 to 20.2 becomes 10 to 21
    // and no part of the box is cut.
    m_input->setGeometry(QRectF(topLeft, bottomRight).toAlignedRect());
    view->setEditingText(m_draft);
}

void TextEditorController::applyStyle(std::optional<ArrowColour> colour, std::optional<double> fontSize) {
    if (colour) m_draft.colour = *colour;
    if (fontSize) m_draft.fontSize = *fontSize;
    // The input gets its new look before syncDraft, whose layout measures the height the text
    // uses.
    applyTypingAttributes();
    syncDraft();
}

void TextEditorController::syncDraft() {
    if (m_input) m_draft.text = m_input->text();
    updateLayout();
    if (onChange) onChange();
}

bool TextEditorController::shouldChange(int replacedLength, const QString& replacement) {
    const qsizetype current = m_input ? m_input->text().size() : m_draft.text.size();
    // With 3990 units in the input, replacing 5 by 15 gives exactly 4000 and passes; replacing 5
    // by 20 gives 4005 and is refused.
    if (current - replacedLength + replacement.size() <= maxLength) return true;
    if (CanvasView* view = canvas(); view && view->beep) view->beep();
    return false;
}

bool TextEditorController::commit(CaptureDocument& document) {
    if (document.id() != m_documentID) return false;
    // An undo during the edit may have taken the box out of the document:
    // what the input shows is then added again rather than lost.
    const auto& texts = document.texts();
    const bool stored = std::ranges::any_of(texts, [&](const TextAnnotation& text) { return text.id == m_draft.id; });
    if (m_draft.isValid()) return stored ? document.updateText(m_draft) : document.addText(m_draft);
    // Only an existing box left blank is deleted. A new one left blank was never stored, so it
    // falls through and records nothing.
    if (!m_isNew && m_draft.text.trimmed().isEmpty()) return document.deleteText(m_draft.id);
    return false;
}

void TextEditorController::close() {
    if (m_closed) return;
    // Set first, so that the destructor's call after an explicit close does nothing and
    // updateLayout no longer places anything.
    m_closed = true;
    if (m_input) {
        m_input->typingHistory().clearUndoRedoStacks();
        // These lambdas hold this, and the input can outlive the controller until the event loop
        // deletes it.
        m_input->shouldChange = nullptr;
        m_input->onTextChanged = nullptr;
        m_input->finish = nullptr;
    }
    if (m_host) {
        m_host->hide();
        m_host->setParent(nullptr);
        // Deletion has to wait, because close can run from within the input's own finish callback.
        m_host->deleteLater();
    }
    if (CanvasView* view = canvas()) view->setEditingText(std::nullopt);
}
