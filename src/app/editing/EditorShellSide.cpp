#include "app/editing/EditorSession.h"

#include "document/CaptureDocument.h"

bool EditorSession::dragging() const { return m_canvas && m_canvas->isDragging(); }

void EditorSession::endEditingBeforeRestart() {
    m_textEditing->end(true, true);
    if (counterNumberTarget && m_canvas) m_canvas->setFocus();
}

std::shared_ptr<CaptureDocument> EditorSession::shownDocument() const {
    return m_canvas ? m_canvas->document() : nullptr;
}
