/*
 * Turns the canvas's document into an image on the clipboard or in a file. The public methods
 * check that an export may start, take a render snapshot and a gate token, and hand both to a
 * coroutine that goes on after they return. A folder save first looks at its folder and Save As
 * first asks for a file; both then end in runSave, which tells them apart by their SaveTarget. The
 * token also identifies the operation in analytics, and whichever coroutine ends the operation
 * hands it back to the gate. Each save carries the document state noted when it was asked for, not
 * when the write ended.
 */
#include "app/editing/EditorExport.h"

#include "app/FilePanel.h"
#include "app/editing/EditorSession.h"
#include "app/editing/EditorSheets.h"
#include "capture/OperationGate.h"
#include "settings/Preferences.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/OperationErrors.h"

#include "analytics/Analytics.h"
#include "analytics/DocumentSummary.h"
#include "base/OnWorker.h"
#include "canvas/InlineTextView.h"
#include "capture/ClipboardWriter.h"
#include "capture/ImageClipboard.h"
#include "capture/ImageFiles.h"
#include "capture/SaveFolder.h"
#include "diagnostics/Metrics.h"
#include "document/CaptureDocument.h"
#include "document/CategorizedOperationError.h"
#include "document/LabError.h"
#include "platform/Clock.h"
#include "platform/Pasteboard.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Callers build this before their coroutine first suspends, so it describes the document as it was
// when the export was asked for.
AnalyticsProperties exportProperties(const CaptureDocument& document, const QString& destination,
                                     const QString& source) {
    AnalyticsProperties properties = documentSummary(document);
    properties.insert(AnalyticsField::destination, destination);
    properties.insert(AnalyticsField::source, source);
    return properties;
}

// The written file and the byte count of its data.
struct SavedFile {
    // For a folder save, the path ImageFiles::write returned, not the folder it was given.
    QString path;
    qint64 bytes;
};

// Shown both when the preferences give no save folder and when a folder other than the default one
// is missing.
const QString chooseFolderAgain = QStringLiteral("Choose the save folder again in Settings.");

// Encodes on a worker, then writes off the main thread within
// SaveFolder::writeBound: the folder may be on a file system that does not
// answer. guard is the caller's, whose code runs after it.
QCoro::Task<SavedFile> writeImage(const QObject* guard, RenderSnapshot snapshot, EditorExport::SaveTarget target) {
    // Encoding comes first, so an image that fails to encode throws before any folder is made or
    // file touched. The worker gets its own copies of the snapshot and format.
    const QByteArray data =
        co_await onWorker(guard, [snapshot, format = target.format] { return snapshot.encodedData(format); });
    // SaveFolder::write takes a folder, so a file target passes its parent: /a/b/shot.png gives
    // /a/b.
    const QString folder = target.isFolder ? target.path : QFileInfo(target.path).absolutePath();
    const QString path = co_await SaveFolder::write(folder, guard, [data, target](WriteProgress& progress) {
        // Making the folder can block just as the write can, so it runs inside the same bounded
        // call, and before the write that needs it.
        if (target.makeFolder) ImageFiles::makeFolder(target.path);
        if (target.isFolder) return ImageFiles::write(data, target.path, target.format, &progress);
        ImageFiles::replace(data, target.path, &progress);
        return target.path;
    });
    co_return SavedFile{path, data.size()};
}

// The user's Pictures folder, else home: where Save As starts when the
// folder saves go into is not there or does not answer.
QString fallbackFolder() {
    // writableLocation may name a folder that does not exist, hence the isDir check before it is
    // used.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

} // namespace

EditorExport::EditorExport(EditorSession& session, const EditorTransferServices& services)
    : m_session(session), m_analytics(services.analytics), m_gate(services.gate), m_preferences(services.preferences),
      m_captureFeedback(services.captureFeedback), m_errors(services.errors), m_clipboard(services.clipboard) {}

// While inline text has the focus, Copy means its text; copyCanvasImage skips this check and
// always means the image.
void EditorExport::copyImage() {
    if (InlineTextView* input = m_session.focusedTextView()) {
        input->copy();
        return;
    }
    copyDocumentImage(false);
}

void EditorExport::copyCanvasImage() { copyDocumentImage(false); }

// With escape set, a successful copy also hides the editor.
std::optional<QCoro::Task<>> EditorExport::copyDocumentImage(bool escape) {
    // Comes before the document is read, so that whatever ending the edit changes is in the
    // snapshot.
    m_session.endFieldEditing();
    const auto document = m_session.canvas()->document();
    if (m_session.canvas()->isDragging() || m_session.benchmarkRunning() || !document) return std::nullopt;
    // Taken after the other checks, so none of their early returns can leave the gate held.
    const auto token = m_gate.begin();
    if (!token) return std::nullopt;
    m_captureFeedback.reset(false);
    m_analytics.startOperation(AnalyticsEvent::exportStart, *token,
                               exportProperties(*document, QStringLiteral("clipboard"),
                                                escape ? QStringLiteral("escape") : QStringLiteral("explicit")));
    const RenderSnapshot snapshot = document->renderSnapshot();
    const double start = Clock::systemUptime();
    m_session.statusLine().show({QStringLiteral("Preparing image for clipboard…"), EditorStatusLine::Kind::message});
    // An unedited capture's PNG is already encoded.
    return runCopy(this, *token, snapshot, m_clipboard.encodedPNG(*document), start, escape, document);
}

// Parameters are taken by value because the coroutine's frame outlives the caller's locals. The
// shared document stays alive for the failure report even if the canvas has moved on to another.
QCoro::Task<> EditorExport::runCopy(EditorExport* self, QUuid token, RenderSnapshot snapshot, QByteArray png,
                                    double start, bool escape, std::shared_ptr<CaptureDocument> document) {
    // Holds a failure of either the encoding or the clipboard write, so that both are reported by
    // the one block below.
    std::exception_ptr failure;
    if (png.isEmpty()) {
        try {
            png = co_await onWorker(self, [snapshot] { return snapshot.pngData(); });
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
    }
    // The gate moved on while the image was encoded: the clipboard is left as it is, and the
    // token, no longer current, is not finished here.
    if (!failure && !self->m_gate.isCurrent(token)) co_return;
    if (!failure) {
        try {
            self->m_clipboard.writePNG(png);
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        try {
            // Rethrown to reach the exception as a reference; its original type is kept for the
            // analytics and the message.
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            self->m_analytics.failOperation(AnalyticsEvent::exportFail, token, error);
            self->m_errors.presentCopyFailure(error, *document,
                                              self->m_session.editor() ? self->m_session.editor()->screen() : nullptr);
        }
        self->m_gate.finish(token);
        co_return;
    }
    self->m_analytics.finishOperation(AnalyticsEvent::exportEnd, token, {{AnalyticsField::bytes, png.size()}});
    Metrics::shared().record(
        QStringLiteral("copy_complete"),
        {{QStringLiteral("ms"), Metrics::elapsedMilliseconds(start)}, {QStringLiteral("png_bytes"), png.size()}});
    self->m_errors.hideCopyFailure();
    // The refresh has to come before the append, which adds to whatever text the status line then
    // shows.
    self->m_session.refreshEditor();
    self->m_session.statusLine().append(QStringLiteral(" · Copied"));
    // Reached only after the clipboard write succeeded, so a failed copy leaves the editor open.
    if (escape && self->m_session.editor()) self->m_session.editor()->hide();
    self->m_captureFeedback.acknowledge(CaptureAcknowledgement::copied, self->m_preferences.notchFeedback());
    self->m_gate.finish(token);
}

void EditorExport::installSimulatedCopyRefusal() {
    // The lambda shares ownership of the private pasteboard, which therefore lives as long as the
    // diversion does.
    m_clipboard.divert([board = std::shared_ptr<Pasteboard>(Pasteboard::makePrivate())](const QByteArray& png) {
        ClipboardWriter::copyImage(png, *board);
    });
    const std::shared_ptr<CaptureDocument> document = m_session.canvas()->document();
    // Without a document the diversion stays in place, but no failure is shown.
    if (!document) return;
    document->analyticsSource = QStringLiteral("capture");
    m_errors.presentCopyFailure(CategorizedOperationError(CategorizedOperationError::Category::clipboardWrite,
                                                          QStringLiteral("Simulated refusal")),
                                *document, m_session.editor() ? m_session.editor()->screen() : nullptr);
}

void EditorExport::saveImage() {
    const auto folder = m_preferences.saveFolder();
    if (!folder) {
        m_errors.presentOperationError(LabError(chooseFolderAgain), false, QStringLiteral("save"));
        return;
    }
    // Only the default folder may be made when missing; a folder the user chose and that is gone
    // is reported instead.
    saveDocument(*folder, m_preferences.savesIntoDefaultFolder());
}

void EditorExport::saveDocument(const QString& folder, bool makeFolder) {
    m_session.endFieldEditing();
    const auto document = m_session.canvas()->document();
    if (m_session.canvas()->isDragging() || m_session.benchmarkRunning() || !document) return;
    const RenderSnapshot snapshot = document->renderSnapshot();
    const auto token = m_gate.begin();
    if (!token) return;
    // The target is a folder, not to be remembered, as it came from the preferences already.
    runFolderSave(this, *token, snapshot, {folder, true, false, m_preferences.captureFileFormat(), makeFolder},
                  exportProperties(*document, QStringLiteral("file"), QStringLiteral("save")), Clock::systemUptime(),
                  documentState(*m_session.canvas()));
}

// Every return here that does not reach runSave has to finish the token itself.
QCoro::Task<> EditorExport::runFolderSave(EditorExport* self, QUuid token, RenderSnapshot snapshot, SaveTarget target,
                                          AnalyticsProperties properties, double start, DocumentState noted) {
    const SaveFolder::Presence presence = co_await SaveFolder::look(target.path, self);
    if (presence == SaveFolder::Presence::silent) {
        self->m_errors.presentOperationError(SaveFolder::silence(target.path), false, QStringLiteral("save"));
        self->m_gate.finish(token);
        co_return;
    }
    // A missing default folder passes this check and is made later, in writeImage.
    if (presence == SaveFolder::Presence::missing && !target.makeFolder) {
        self->m_errors.presentOperationError(LabError(chooseFolderAgain), false, QStringLiteral("save"));
        self->m_gate.finish(token);
        co_return;
    }
    self->m_analytics.startOperation(AnalyticsEvent::exportStart, token, properties);
    co_await runSave(self, token, snapshot, target, start, noted);
}

void EditorExport::saveAs() {
    m_session.endFieldEditing();
    const auto document = m_session.canvas()->document();
    // The editor is required because the save panel is shown over it.
    if (m_session.canvas()->isDragging() || !m_session.idle() || !document || !m_session.editor()) return;
    const RenderSnapshot snapshot = document->renderSnapshot();
    const auto token = m_gate.begin();
    if (!token) return;
    // Recorded before the panel opens, so a cancelled panel has a started operation to end.
    m_analytics.startOperation(AnalyticsEvent::exportStart, *token,
                               exportProperties(*document, QStringLiteral("file"), QStringLiteral("save_as")));
    // Snapshot and state date from before the panel: edits made while it is open are neither in
    // the file nor counted as saved.
    showSavePanel(*token, snapshot, m_preferences.captureFileFormat(), documentState(*m_session.canvas()));
}

// The panel starts in the folder saves go into once a look off the main
// thread has found it there.
QCoro::Task<> EditorExport::showSavePanel(QUuid token, RenderSnapshot snapshot, CaptureFileFormat format,
                                          DocumentState noted) {
    const std::optional<QString> folder = m_preferences.saveFolder();
    bool there = false;
    // Anything but a folder that answers, silence included, makes the panel start in the fallback
    // folder instead of failing the save.
    if (folder) there = co_await SaveFolder::look(*folder, this) == SaveFolder::Presence::folder;
    const bool png = format == CaptureFileFormat::png;
    FilePanel* panel = EditorSheets::showPanel(
        m_session, {.mode = FileChooserPortal::Mode::save,
                    .title = QStringLiteral("Save As"),
                    .acceptLabel = QStringLiteral("Save"),
                    .folder = there ? *folder : fallbackFolder(),
                    .name = ImageFiles::fileName(format),
                    .filterName = png ? QStringLiteral("PNG image") : QStringLiteral("JPEG image"),
                    .patterns = png ? QStringList{QStringLiteral("*.png")}
                                    : QStringList{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")},
                    .imageFormat = format});
    std::optional<QString> file;
    try {
        // A panel that fails throws, while one the user cancels gives no file; the first is
        // recorded as a failure, the second as a cancel.
        file = co_await FilePanel::answer(this, panel);
    } catch (const std::exception& error) {
        m_analytics.failOperation(AnalyticsEvent::exportFail, token, error);
        m_errors.presentOperationError(error, false, QStringLiteral("save"));
        m_gate.finish(token);
        co_return;
    }
    if (!file) {
        m_analytics.finishOperation(AnalyticsEvent::exportCancel, token,
                                    {{AnalyticsField::outcome, QStringLiteral("save_panel_cancelled")}});
        m_gate.finish(token);
        co_return;
    }
    // The clock starts here, after the panel, so the recorded time covers encoding and writing and
    // not the user's choosing.
    co_await runSave(this, token, snapshot, {*file, false, true, format, false}, Clock::systemUptime(), noted);
}

// Takes over the token from its caller and finishes it on both the failed and the successful path.
QCoro::Task<> EditorExport::runSave(EditorExport* self, QUuid token, RenderSnapshot snapshot, SaveTarget target,
                                    double start, DocumentState noted) {
    SavedFile saved;
    try {
        saved = co_await writeImage(self, snapshot, target);
    } catch (const std::exception& error) {
        self->m_analytics.failOperation(AnalyticsEvent::exportFail, token, error);
        self->m_errors.presentOperationError(error, false, QStringLiteral("save"));
        self->m_gate.finish(token);
        co_return;
    }
    if (target.rememberFolder) {
        try {
            self->m_preferences.setSaveFolder(QFileInfo(saved.path).absolutePath());
        } catch (const std::exception&) {
            // The file is saved; only the folder for later saves stays as it was.
        }
    }
    // Byte counts are reported for PNG only; a JPEG save records just its time.
    const bool png = target.format == CaptureFileFormat::png;
    self->m_analytics.finishOperation(AnalyticsEvent::exportEnd, token,
                                      png ? AnalyticsProperties{{AnalyticsField::bytes, saved.bytes}}
                                          : AnalyticsProperties{});
    QVariantMap fields{{QStringLiteral("ms"), Metrics::elapsedMilliseconds(start)}};
    if (png) fields.insert(QStringLiteral("png_bytes"), saved.bytes);
    Metrics::shared().record(QStringLiteral("save_complete"), fields);
    // The noted state, not the present one: if revision 4 is saved and an edit makes it 5 during
    // the write, 4 is stored and hasUnsavedEdits stays true.
    self->m_saved = noted;
    self->m_session.statusLine().show(
        {QStringLiteral("Saved ") + QFileInfo(saved.path).fileName(), EditorStatusLine::Kind::message});
    // With the editor hidden nobody sees the status line, so the save is acknowledged outside it.
    if (!self->m_session.editorVisible())
        self->m_captureFeedback.acknowledge(CaptureAcknowledgement::saved, self->m_preferences.notchFeedback());
    self->m_gate.finish(token);
}

// A document at revision 0 has no edits to lose, so it never counts as unsaved, even if no save
// was made.
bool EditorExport::hasUnsavedEdits() const {
    const auto& document = m_session.canvas()->document();
    return document && document->revision() > 0 && documentState(*m_session.canvas()) != m_saved;
}
