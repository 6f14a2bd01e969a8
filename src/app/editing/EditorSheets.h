#pragma once

#include <QFileDialog>

class EditorSession;
class QDialog;

// The open and save panels and alerts of the editor window, shown as its
// sheets: window-modal, ours rather than the desktop's so that tests can
// drive them, and deleted once closed.
namespace EditorSheets {

QFileDialog* makePanel(EditorSession& session, QFileDialog::AcceptMode mode);
void makeSheet(QDialog& dialog);
// Opens the panel and tells the session's hook; the menus then allow only
// Quit.
void showPanel(EditorSession& session, QFileDialog* panel);

} // namespace EditorSheets
