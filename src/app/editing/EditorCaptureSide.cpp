/*
 * Small EditorSession members that report on the editor window, present it after a capture and
 * pass its status text on. The window queries answer false before the window exists, while the
 * status members need their label to be there already.
 */
#include "app/editing/EditorSession.h"

#include <QComboBox>
#include <QLabel>

bool EditorSession::showsSheet() const { return m_editor && m_editor->hasAttachedSheet(); }

void EditorSession::setBackendEnabled(bool enabled) {
    if (m_controls.backendPopup) m_controls.backendPopup->setEnabled(enabled);
}

void EditorSession::endTextEditing() { m_textEditing->end(true, false); }

void EditorSession::presentCapture(QScreen* screen, double requestedAt, const QString& captureID, double captureMs) {
    // Placed before it is presented, so that the window doesn't appear elsewhere and then jump.
    centreEditor(screen);
    presentEditor(requestedAt, captureID, captureMs);
}

QString EditorSession::status() const { return m_controls.status->text(); }

void EditorSession::setStatus(const QString& text) { m_controls.status->setText(text); }

bool EditorSession::editorVisible() const { return m_editor && m_editor->isVisible(); }
