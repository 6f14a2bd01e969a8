#include "app/editing/EditorTransfer.h"

#include "app/editing/EditorSession.h"
#include "canvas/CanvasView.h"
#include "capture/ImageFiles.h"
#include "capture/OperationGate.h"
#include "document/CaptureDocument.h"
#include "editor/EditorWindow.h"
#include "settings/Preferences.h"
#include "workflow/OperationErrors.h"

#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>

bool EditorTransfer::hasUnsavedEdits() const {
    const auto& document = m_session.canvas()->document();
    return document && document->revision() > 0 && documentState() != m_saved;
}

void EditorTransfer::askBeforeReplacing(const SaveFirstPrompt::Question& question, std::function<void()> then) {
    if (!hasUnsavedEdits()) {
        then();
        return;
    }
    EditorWindow* editor = m_session.editor();
    if (!editor || editor->hasAttachedSheet()) return;
    m_session.showEditorWindow();
    QMessageBox* alert = SaveFirstPrompt::makeAlert(question, editor);
    makeSheet(*alert);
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
        self->m_session.validateMenus();
    });
    alert->open();
    // The sheet disables every item but Quit.
    m_session.validateMenus();
}

void EditorTransfer::saveBeforeReplacing(const SaveFirstPrompt::Question& question, std::function<void()> then) {
    QFileDialog* panel =
        SaveFirstPrompt::makePNGPanel(ImageFiles::fileName(CaptureFileFormat::png),
                                      m_preferences.bookmarkedSaveFolder().value_or(QString()), m_session.editor());
    makeSheet(*panel);
    connect(panel, &QFileDialog::finished, this, [self = QPointer(this), panel, question, then](int result) {
        if (!self) return;
        const QStringList files = panel->selectedFiles();
        const auto& document = self->m_session.canvas()->document();
        if (result != QDialog::Accepted || files.isEmpty() || !document) return;
        const auto token = self->m_gate.begin();
        if (!token) return;
        runSaveBeforeReplacing(self, *token, document->renderSnapshot(), files.first(), self->documentState(), question,
                               then);
    });
    showPanel(panel);
}

QCoro::Task<> EditorTransfer::runSaveBeforeReplacing(QPointer<EditorTransfer> self, QUuid token,
                                                     RenderSnapshot snapshot, QString path, DocumentState noted,
                                                     SaveFirstPrompt::Question question, std::function<void()> then) {
    std::exception_ptr failure;
    try {
        co_await SaveFirstPrompt::savePNG(snapshot, path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    self->m_gate.finish(token);
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            self->m_errors.presentOperationError(error, false, QStringLiteral("save"));
        }
        co_return;
    }
    self->m_saved = noted;
    self->m_session.controls().status->setText(QStringLiteral("Saved ") + QFileInfo(path).fileName());
    // Edited while it saved: what the file lacks is asked about again.
    self->askBeforeReplacing(question, std::move(then));
}
