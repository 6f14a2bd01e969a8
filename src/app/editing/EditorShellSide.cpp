/*
 * Small session members that link the canvas and the editor window with the crop action, the menu
 * bar, a restart and questions about the shown document.
 */
#include "app/editing/EditorSession.h"

#include "document/CaptureDocument.h"

#include <QAction>

void EditorSession::setCanvasCrop(QAction& crop) {
    // Menus built again leave no second Return on the canvas.
    for (QAction* previous : m_canvas->actions())
        m_canvas->removeAction(previous);
    m_canvas->addAction(&crop);
}

void EditorSession::setMainMenu(QMenuBar& menuBar) {
    // Without a window this does nothing; building the window fetches the bar from the menus
    // itself.
    if (m_editor) m_editor->setMenuBar(&menuBar);
}

bool EditorSession::dragging() const { return m_canvas && m_canvas->isDragging(); }

void EditorSession::endEditingBeforeRestart() {
    m_textEditing->end(true, true);
    if (counterNumberTarget && m_canvas) m_canvas->setFocus();
}

std::shared_ptr<CaptureDocument> EditorSession::shownDocument() const {
    return m_canvas ? m_canvas->document() : nullptr;
}
