#pragma once

class EditorSession;

// The editor's refresh of what shows the document: the canvas's layout,
// the tool rail, the inspector, the selection's measure and the status
// line's readout of the image's size and zoom. The session runs it, then
// validates the menus.
class EditorRefresh {
public:
    explicit EditorRefresh(EditorSession& session);

    void contents();
    void inspector();
    void selectionLabel();

private:
    EditorSession& m_session;
};
