#pragma once

#include <QString>

class CaptureEngine;
class EditorSession;
class Preferences;
class QAction;

// Every menu item's enabled state, title and check mark, and every toolbar
// item's enabled state, decided in one place from the editor's state: after
// each editor refresh, gate, focus and benchmark change and before a menu
// shows. A shortcut or a click runs any enabled item, so none may be stale.
class MenuValidation {
public:
    MenuValidation(EditorSession& session, Preferences& preferences, CaptureEngine& engine);

    // The shell's menus and the toolbar.
    void validateAll();
    bool validateItem(QAction& item);
    bool toolbarItemEnabled(const QString& identifier);

private:
    EditorSession& m_session;
    Preferences& m_preferences;
    CaptureEngine& m_engine;
};
