/*
 * Opens dialogs on a session's editor window. A request becomes a FilePanel, the menus are
 * validated again once it exists, and choosePNGFile awaits the panel's answer as a coroutine.
 */
#include "app/editing/EditorSheets.h"

#include "app/FilePanel.h"
#include "app/SaveFirstPrompt.h"
#include "app/editing/EditorSession.h"

#include <QFileDialog>

namespace EditorSheets {

FilePanel* showPanel(EditorSession& session, FilePanelRequest request) {
    // The callback keeps the session by reference, so the session must outlive the panel's use of
    // it.
    auto* panel = new FilePanel(std::move(request), *session.editor(), [&session](QFileDialog& shown) {
        if (session.hooks.willShowPanel) session.hooks.willShowPanel(&shown);
    });
    // The sheet disables every item but Quit.
    session.validateMenus();
    return panel;
}

void makeSheet(QDialog& dialog) {
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAttribute(Qt::WA_DeleteOnClose);
}

QCoro::Task<std::optional<QString>> choosePNGFile(EditorSession& session, const QObject* guard, QString name,
                                                  QString folder) {
    // Tested before the panel is made, because showPanel dereferences the editor pointer.
    if (!session.editor()) co_return std::nullopt;
    co_return co_await FilePanel::answer(guard, showPanel(session, SaveFirstPrompt::pngPanel(name, folder)));
}

} // namespace EditorSheets
