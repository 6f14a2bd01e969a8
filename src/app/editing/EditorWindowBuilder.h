#pragma once

#include "app/editing/EditorSession.h"

class EditorToolbar;
class EditorWindow;

// Builds the editor window's controls and toolbar over the session's
// canvas, and wires the window, canvas and inline text to the session.
// Used once per window, as the session builds it.
class EditorWindowBuilder {
public:
    EditorWindowBuilder(EditorSession& session, const EditorSession::Shared& shared);

    // The controls, the sections and the chrome; gives the toolbar.
    EditorToolbar* build(EditorWindow& window);
    // The window's, canvas's and inline text's callbacks, once the session
    // holds the toolbar.
    void wire(EditorWindow& window);

private:
    QPushButton* makeButton(const QString& title, Command command);
    QComboBox* makePopup(Command command, const QString& accessibleName);
    void makeCaptureControls(EditorWindow& window);
    void makeInspectorControls();
    EditorToolbar* makeToolbar(EditorWindow& window);
    void wireCanvas();
    void wireTextEditing();

    EditorSession& m_session;
    const EditorSession::Shared& m_shared;
    EditorControls& m_controls;
};
