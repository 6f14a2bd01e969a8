#pragma once

#include "app/FilePanelRequest.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class EditorSession;
class FilePanel;
class QDialog;
class QObject;

// The open and save panels and alerts of the editor window, shown as its
// sheets: window-modal, and deleted once closed.
namespace EditorSheets {

// Shows a file panel (app/FilePanel) as a sheet of the editor window, which
// must be made; the session's hook is told of Qt's widget panel when that
// is the one that shows. The menus then allow only Quit.
FilePanel* showPanel(EditorSession& session, FilePanelRequest request);
void makeSheet(QDialog& dialog);
// The PNG file the shown image is saved to before it is replaced (a
// benchmark, an update), chosen in a panel of the editor window proposing
// name in folder (empty: the panel's own choice); nothing when cancelled or
// without an editor window. Throws the sentence of a folder that did not
// answer. guard is the caller's, whose code runs after it.
QCoro::Task<std::optional<QString>> choosePNGFile(EditorSession& session, const QObject* guard, QString name,
                                                  QString folder);

} // namespace EditorSheets
