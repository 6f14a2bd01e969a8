#include "app/editing/EditorSheets.h"

#include "app/editing/EditorSession.h"

namespace EditorSheets {

QFileDialog* makePanel(EditorSession& session, QFileDialog::AcceptMode mode) {
    auto* panel = new QFileDialog(session.editor());
    panel->setAcceptMode(mode);
    makeSheet(*panel);
    return panel;
}

void makeSheet(QDialog& dialog) {
    // Ours rather than the desktop's, so tests can drive it.
    if (auto* panel = qobject_cast<QFileDialog*>(&dialog)) panel->setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAttribute(Qt::WA_DeleteOnClose);
}

void showPanel(EditorSession& session, QFileDialog* panel) {
    panel->open();
    // The sheet disables every item but Quit.
    session.validateMenus();
    if (session.hooks.willShowPanel) session.hooks.willShowPanel(panel);
}

} // namespace EditorSheets
