/*
 * Puts a look at the folder between the user's choice and the end of the dialog. accept works out
 * the path and starts check, which waits for SaveFolder, then ends the panel with a folder or a
 * failure, or leaves it open with a warning. m_checking spans the wait, so a second accept
 * meanwhile does nothing.
 */
#include "settings/FallbackFolderPanel.h"

#include "capture/SaveFolder.h"
#include "platform/TypedPath.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

FallbackFolderPanel::FallbackFolderPanel(const FolderPanel::Request& request, QWidget* parent) : QFileDialog(parent) {
    setObjectName(QStringLiteral("folderPanel"));
    // The desktop's own panel is reached through its portal; this is ours.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::ShowDirsOnly);
    setFileMode(QFileDialog::Directory);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(request.title);
    if (!request.acceptLabel.isEmpty()) setLabelText(QFileDialog::Accept, request.acceptLabel);
    if (!request.folder.isEmpty()) setDirectory(request.folder);
}

// Nothing typed chooses the folder the panel shows.
void FallbackFolderPanel::accept() {
    if (m_checking) return;
    const QString shown = directory().absolutePath();
    const QString typed = TypedPath::resolve(nameField()->text(), shown);
    m_checking = true;
    check(typed.isEmpty() ? shown : typed);
}

QCoro::Task<> FallbackFolderPanel::check(QString typed) {
    const SaveFolder::Presence presence = co_await SaveFolder::look(typed, this);
    // Cleared before any of the exits below, so the user can choose again after the warning.
    m_checking = false;
    // Cancelled meanwhile.
    if (!isVisible()) co_return;
    if (presence == SaveFolder::Presence::silent) {
        // Stored before done, which emits finished: FolderPanel's handler reads the failure there,
        // and the chosen folder likewise.
        m_failure = std::make_exception_ptr(SaveFolder::silence(typed));
        done(QDialog::Rejected);
        co_return;
    }
    if (presence == SaveFolder::Presence::missing) {
        auto* warning = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                        QStringLiteral("%1\nFolder not found.").arg(QFileInfo(typed).fileName()),
                                        QMessageBox::Ok, this);
        warning->setAttribute(Qt::WA_DeleteOnClose);
        warning->open();
        co_return;
    }
    m_chosen = typed;
    done(QDialog::Accepted);
}

// Finds the line edit by the object name Qt's widget dialog gives it, so it depends on the native
// dialog being off.
QLineEdit* FallbackFolderPanel::nameField() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }
