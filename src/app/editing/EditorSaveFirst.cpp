/*
 * Puts a save question between a request to replace the document and the replacement itself, which
 * is the callback "then". askBeforeReplacing() calls it directly when nothing is unsaved,
 * otherwise it opens a sheet and returns. Choosing to save leads through saveBeforeReplacing(),
 * which finds the file, to runSaveBeforeReplacing(), which writes it under the operation gate. A
 * successful save goes back to askBeforeReplacing(), so the callback still runs from there.
 */
#include "app/editing/EditorSaveFirst.h"

#include "app/editing/EditorExport.h"
#include "app/editing/EditorSession.h"
#include "app/editing/EditorSheets.h"
#include "canvas/CanvasView.h"
#include "capture/ImageFiles.h"
#include "capture/OperationGate.h"
#include "capture/SaveFolder.h"
#include "document/CaptureDocument.h"
#include "editor/EditorWindow.h"
#include "settings/Preferences.h"
#include "workflow/OperationErrors.h"

#include <QFileInfo>
#include <QMessageBox>

EditorSaveFirst::EditorSaveFirst(EditorSession& session, EditorExport& exports, const EditorTransferServices& services)
    : m_session(session), m_exports(exports), m_gate(services.gate), m_preferences(services.preferences),
      m_errors(services.errors) {}

void EditorSaveFirst::askBeforeReplacing(const SaveFirstPrompt::Question& question, std::function<void()> then) {
    if (!m_exports.hasUnsavedEdits()) {
        then();
        return;
    }
    EditorWindow* editor = m_session.editor();
    // Without a window, or with another sheet open, the request ends here and the callback is
    // dropped, not postponed.
    if (!editor || editor->hasAttachedSheet()) return;
    m_session.showEditorWindow();
    QMessageBox* alert = SaveFirstPrompt::makeAlert(question, editor);
    EditorSheets::makeSheet(*alert);
    // The handler runs after this function has returned, so it owns copies of the question and the
    // callback, and the guarded pointer tells it whether this object still exists.
    connect(alert, &QMessageBox::finished, this, [self = QPointer(this), alert, question, then = std::move(then)] {
        if (!self) return;
        switch (SaveFirstPrompt::choiceOf(*alert)) {
        case SaveFirstPrompt::Choice::cancel:
            break;
        case SaveFirstPrompt::Choice::proceed:
            then();
            break;
        case SaveFirstPrompt::Choice::save:
            self->saveBeforeReplacing(question, then);
            break;
        }
        // The sheet has finished, so the items it had disabled are judged again whatever the
        // choice was.
        self->m_session.validateMenus();
    });
    alert->open();
    // The sheet disables every item but Quit.
    m_session.validateMenus();
}

// The panel starts in the chosen save folder once a look off the main thread
// has found it there.
QCoro::Task<> EditorSaveFirst::saveBeforeReplacing(SaveFirstPrompt::Question question, std::function<void()> then) {
    // The question and the callback are by-value parameters: they must outlast the alert's
    // handler, which returns at the first wait.
    const std::optional<QString> folder = m_preferences.bookmarkedSaveFolder();
    bool there = false;
    if (folder) there = co_await SaveFolder::look(*folder, this) == SaveFolder::Presence::folder;
    std::optional<QString> file;
    try {
        file = co_await EditorSheets::choosePNGFile(m_session, this, ImageFiles::fileName(CaptureFileFormat::png),
                                                    there ? *folder : QString());
    } catch (const std::exception& error) {
        m_errors.presentOperationError(error, false, QStringLiteral("save"));
        co_return;
    }
    // Fetched after the panel closes, not before it opens, so the document saved is the one on the
    // canvas now.
    const auto& document = m_session.canvas()->document();
    if (!file || !document) co_return;
    // The gate is taken only once a file is chosen, so it is not held while the user is in the
    // panel. If it is refused, neither the save nor the callback runs.
    const auto token = m_gate.begin();
    if (!token) co_return;
    runSaveBeforeReplacing(this, *token, document->renderSnapshot(), *file, documentState(*m_session.canvas()),
                           question, then);
}

QCoro::Task<> EditorSaveFirst::runSaveBeforeReplacing(EditorSaveFirst* self, QUuid token, RenderSnapshot snapshot,
                                                      QString path, DocumentState noted,
                                                      SaveFirstPrompt::Question question, std::function<void()> then) {
    // The exception is kept until after the gate is released, which gives both outcomes one
    // finish() ahead of any error message.
    std::exception_ptr failure;
    try {
        co_await SaveFirstPrompt::savePNG(self, snapshot, path);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    self->m_gate.finish(token);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            self->m_errors.presentOperationError(error, false, QStringLiteral("save"));
        }
        co_return;
    }
    // Records the state noted when the snapshot was taken, not the present one, so edits made
    // during the save still count as unsaved.
    self->m_exports.noteSaved(noted);
    self->m_session.statusLine().show(
        {QStringLiteral("Saved ") + QFileInfo(path).fileName(), EditorStatusLine::Kind::message});
    // Edited while it saved: what the file lacks is asked about again.
    self->askBeforeReplacing(question, std::move(then));
}
