/*
 * Runs Qt's own file dialog but replaces what accepting does. accept resolves the typed name and
 * starts check, which waits for a look at the path and then enters a folder, warns, asks about
 * replacing, or closes the panel with a chosen file. m_checking spans those waits so that one
 * accept is handled at a time.
 */
#include "app/FallbackFilePanel.h"

#include "app/ChosenFile.h"
#include "platform/TypedPath.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

FallbackFilePanel::FallbackFilePanel(const FilePanelRequest& request, QWidget* parent)
    : QFileDialog(parent), m_request(request) {
    // The desktop's own panel is reached through its portal; this is ours.
    setOption(QFileDialog::DontUseNativeDialog);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(request.title);
    setAcceptMode(request.saves() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    setFileMode(request.saves() ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.acceptLabel.isEmpty()) setLabelText(QFileDialog::Accept, request.acceptLabel);
    // Builds Qt's filter syntax: the name Images with the patterns *.png and *.jpg becomes "Images
    // (*.png *.jpg)".
    if (!request.patterns.isEmpty())
        setNameFilter(request.filterName + QStringLiteral(" (") + request.patterns.join(u' ') + u')');
    if (!request.folder.isEmpty()) setDirectory(request.folder);
    // Follows setDirectory, so the proposed name is placed in the requested folder.
    if (!request.name.isEmpty()) selectFile(request.name);
}

void FallbackFilePanel::accept() {
    // The dialog stays usable during a look, so Enter or the button can come again; a second check
    // must not run beside the first.
    if (m_checking) return;
    const QString typed = typedPath();
    if (typed.isEmpty()) return;
    m_checking = true;
    check(typed);
}

QCoro::Task<> FallbackFilePanel::check(QString typed) {
    const QString named = m_request.saves() ? m_request.named(typed) : typed;
    ChosenFile::Kind kind = ChosenFile::Kind::missing;
    try {
        // Both paths are passed: the typed one may be a folder to enter, while the named one is
        // the file a save would write.
        kind = co_await ChosenFile::look(typed, named, this);
    } catch (const std::exception&) {
        m_checking = false;
        // Stored before done, because done emits finished and its handler reads failure to tell
        // this end from a cancel.
        m_failure = std::current_exception();
        done(QDialog::Rejected);
        co_return;
    }
    m_checking = false;
    // Cancelled meanwhile.
    if (!isVisible()) co_return;
    if (kind == ChosenFile::Kind::folder) {
        setDirectory(typed);
        // The folder's name has served its purpose; left in the field, it would be resolved again
        // inside that folder.
        nameField()->clear();
        co_return;
    }
    // A missing file is an error only when opening; for a save it is simply a new file.
    if (kind == ChosenFile::Kind::missing && !m_request.saves()) {
        auto* warning = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                        QStringLiteral("%1\nFile not found.").arg(QFileInfo(typed).fileName()),
                                        QMessageBox::Ok, this);
        warning->setAttribute(Qt::WA_DeleteOnClose);
        warning->open();
        co_return;
    }
    if (kind == ChosenFile::Kind::file && m_request.saves()) {
        // Set again for the question, so a further accept cannot start another check while it is
        // open.
        m_checking = true;
        const bool replace = co_await ChosenFile::mayReplace(this, this, windowTitle(), named);
        m_checking = false;
        // A refusal leaves the panel open with nothing chosen, ready for another name.
        if (!replace || !isVisible()) co_return;
    }
    m_chosen = named;
    done(QDialog::Accepted);
}

QString FallbackFilePanel::typedPath() const {
    return TypedPath::resolve(nameField()->text(), directory().absolutePath());
}

// Finds the field by the object name Qt gives it in its widget dialog, which is why the native
// dialog must stay switched off.
QLineEdit* FallbackFilePanel::nameField() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }
