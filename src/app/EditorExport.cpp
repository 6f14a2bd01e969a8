/*
 * Copies the edited image to the clipboard and saves it to disk. An export ends open text and
 * number edits, takes a snapshot of the document and gets a token from operations before any work
 * starts. The coroutines runCopy and runSave then leave encoding to a worker and reach the
 * delegate through a QPointer, as it may be gone when they resume. The token links the analytics
 * events of one export, and finish is called with it after the outcome has been reported.
 */
#include "app/AppDelegate.h"

#include "analytics/Analytics.h"
#include "analytics/DocumentSummary.h"
#include "canvas/InlineTextView.h"
#include "capture/CategorizedOperationError.h"
#include "capture/ClipboardWriter.h"
#include "capture/ImageFiles.h"
#include "capture/Metrics.h"
#include "capture/OnWorker.h"
#include "document/CaptureDocument.h"
#include "document/LabError.h"
#include "platform/Clock.h"
#include "platform/Pasteboard.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>

namespace {

AnalyticsProperties exportProperties(const CaptureDocument& document, const QString& destination,
                                     const QString& source) {
    AnalyticsProperties properties = documentSummary(document);
    properties.insert(AnalyticsField::destination, destination);
    properties.insert(AnalyticsField::source, source);
    return properties;
}

// The written file and the byte count of its data.
struct SavedFile {
    QString path;
    qint64 bytes;
};

SavedFile writeImage(const RenderSnapshot& snapshot, const AppDelegate::SaveTarget& target) {
    const QByteArray data = snapshot.encodedData(target.format);
    // For a folder, ImageFiles::write returns the path of the file it made, which the caller needs
    // for the status line. Otherwise the target already names the file, and that path is replaced.
    if (target.isFolder) return {ImageFiles::write(data, target.path, target.format), data.size()};
    ImageFiles::replace(data, target.path);
    return {target.path, data.size()};
}

// Where Save As starts without a chosen save folder: the user's Pictures
// folder, or home when there is none.
QString picturesFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

} // namespace

void AppDelegate::installExportCommands() {
    const auto command = [this](void (AppDelegate::*member)()) {
        return [this, member](QObject*) { (this->*member)(); };
    };
    actions.insert({QStringLiteral("copyImage"), command(&AppDelegate::copyImage)});
    actions.insert({QStringLiteral("copyCanvasImage"), command(&AppDelegate::copyCanvasImage)});
    actions.insert({QStringLiteral("saveImage"), command(&AppDelegate::saveImage)});
    actions.insert({QStringLiteral("saveAs"), command(&AppDelegate::saveAs)});
    editorHooks.escapeEditor = [this] { escapeEditor(); };
}

void AppDelegate::endFieldEditing() {
    m_textEditing->end(true, true);
    if (counterNumberTarget) {
        // Moving the focus can commit the number through the field's onEnd, which clears
        // counterNumberTarget. That is why the target is tested a second time.
        m_canvas->setFocus(Qt::OtherFocusReason);
        // The focus moves only in an active window; the edit ends either way.
        if (counterNumberTarget) commitCounterNumber();
    }
}

void AppDelegate::copyImage() {
    // With the focus in a text view, copying means its text. copyCanvasImage leaves this test out
    // and goes straight to the image.
    if (InlineTextView* input = focusedTextView()) {
        input->copy();
        return;
    }
    copyDocumentImage(false);
}

void AppDelegate::copyCanvasImage() { copyDocumentImage(false); }

// Gives back nothing when no copy was started, else the running task. Callers may drop the task,
// because a QCoro coroutine starts at once and does not need its task to go on.
std::optional<QCoro::Task<>> AppDelegate::copyDocumentImage(bool escape) {
    // Comes before the snapshot, so that text and numbers still being typed are part of the copied
    // image.
    endFieldEditing();
    // A shared pointer of its own keeps the document alive for runCopy, which names it in a
    // failure even if the editor has moved on to another.
    const auto document = m_canvas->document();
    if (m_canvas->isDragging() || m_benchmarkRunning || !document) return std::nullopt;
    const auto token = operations.begin();
    if (!token) return std::nullopt;
    m_captureFeedback.reset(false);
    m_analytics.startOperation(AnalyticsEvent::exportStart, *token,
                               exportProperties(*document, QStringLiteral("clipboard"),
                                                escape ? QStringLiteral("escape") : QStringLiteral("explicit")));
    // The worker encodes this snapshot and not the document, which stays with the main thread.
    const RenderSnapshot snapshot = document->renderSnapshot();
    const double start = Clock::systemUptime();
    m_controls.status->setText(QStringLiteral("Preparing image for clipboard…"));
    // An unedited capture's PNG is already encoded.
    return runCopy(QPointer(this), *token, snapshot, m_workflow->encodedPNG(*document), start, escape, document);
}

QCoro::Task<> AppDelegate::runCopy(QPointer<AppDelegate> self, QUuid token, RenderSnapshot snapshot, QByteArray png,
                                   double start, bool escape, std::shared_ptr<CaptureDocument> document) {
    // Encoding and the clipboard write both leave their exception here, so one block below reports
    // either.
    std::exception_ptr failure;
    if (png.isEmpty()) {
        try {
            png = co_await onWorker([snapshot] { return snapshot.pngData(); });
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The delegate may have been destroyed during the await, so nothing of it is touched before
    // this test.
    if (!self) co_return;
    // An encoded image whose token is no longer current is dropped before it reaches the
    // clipboard. A failure skips this test and is still reported.
    if (!failure && !self->operations.isCurrent(token)) co_return;
    if (!failure) {
        try {
            // A replaceable function: installSimulatedCopyRefusal points it at a private
            // pasteboard.
            self->writeClipboardPNG(png);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        try {
            // Rethrown to get the exception back as an object that analytics and the error
            // presenter can take.
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            self->m_analytics.failOperation(AnalyticsEvent::exportFail, token, error);
            self->m_errors->presentCopyFailure(error, *document, self->m_editor ? self->m_editor->screen() : nullptr);
        }
        self->operations.finish(token);
        co_return;
    }
    self->m_analytics.finishOperation(AnalyticsEvent::exportEnd, token, {{AnalyticsField::bytes, png.size()}});
    Metrics::shared().record(
        QStringLiteral("copy_complete"),
        {{QStringLiteral("ms"), Metrics::elapsedMilliseconds(start)}, {QStringLiteral("png_bytes"), png.size()}});
    self->m_errors->hideCopyFailure();
    self->refreshEditor();
    // Added after the refresh, since refreshEditorContents writes the whole status text anew. The
    // line then ends in, for example, " · 100% · Copied".
    self->m_controls.status->setText(self->m_controls.status->text() + QStringLiteral(" · Copied"));
    // Reached only after a successful write, so a refused copy leaves the editor open with its
    // image.
    if (escape && self->m_editor) self->m_editor->hide();
    self->m_captureFeedback.acknowledge(CaptureAcknowledgement::copied, self->m_preferences.notchFeedback());
    self->operations.finish(token);
}

void AppDelegate::installSimulatedCopyRefusal() {
    m_simulatedPasteboard = Pasteboard::makePrivate();
    // The writer keeps a plain pointer to the board, so m_simulatedPasteboard must live as long as
    // this writer is in use. Later copies go to that board and leave the clipboard alone.
    writeClipboardPNG = [board = m_simulatedPasteboard.get()](const QByteArray& png) {
        ClipboardWriter::copyImage(png, *board);
    };
    const std::shared_ptr<CaptureDocument> document = m_canvas->document();
    if (!document) return;
    document->analyticsSource = QStringLiteral("capture");
    // The failure is presented directly, with no write attempted.
    m_errors->presentCopyFailure(CategorizedOperationError(CategorizedOperationError::Category::clipboardWrite,
                                                           QStringLiteral("Simulated refusal")),
                                 *document, m_editor ? m_editor->screen() : nullptr);
}

void AppDelegate::escapeEditor() {
    if (isBusy() || m_benchmarkRunning) return;
    // Hiding is left to runCopy, which does it once the copy has succeeded. If the copy cannot
    // start, for example during a drag, the editor stays open.
    if (m_preferences.copyOnEscape() && m_canvas->document()) {
        copyDocumentImage(true);
        return;
    }
    if (m_editor) m_editor->hide();
}

void AppDelegate::saveImage() {
    const auto folder = m_preferences.saveFolder();
    // Without a usable folder the error is shown and no operation is begun, so there is no token
    // to finish.
    if (!folder) {
        m_errors->presentOperationError(LabError(QStringLiteral("Choose the save folder again in Settings.")), false,
                                        QStringLiteral("save"));
        return;
    }
    saveDocument(*folder, true);
}

void AppDelegate::saveDocument(const QString& path, bool isFolder) {
    endFieldEditing();
    const auto document = m_canvas->document();
    if (m_canvas->isDragging() || m_benchmarkRunning || !document) return;
    const RenderSnapshot snapshot = document->renderSnapshot();
    const auto token = operations.begin();
    if (!token) return;
    m_analytics.startOperation(AnalyticsEvent::exportStart, *token,
                               exportProperties(*document, QStringLiteral("file"), QStringLiteral("save")));
    // The false is rememberFolder: saving here does not change the folder kept in the settings.
    runSave(QPointer(this), *token, snapshot, {path, isFolder, false, m_preferences.captureFileFormat()},
            Clock::systemUptime());
}

void AppDelegate::saveAs() {
    endFieldEditing();
    const auto document = m_canvas->document();
    if (m_canvas->isDragging() || isBusy() || m_benchmarkRunning || !document || !m_editor) return;
    const RenderSnapshot snapshot = document->renderSnapshot();
    // The token is taken before the panel opens and held while the user chooses, so the cancel
    // path below has to finish it too.
    const auto token = operations.begin();
    if (!token) return;
    m_analytics.startOperation(AnalyticsEvent::exportStart, *token,
                               exportProperties(*document, QStringLiteral("file"), QStringLiteral("save_as")));
    // Read once, so that the panel's filter, the suggested name and the encoding agree even if the
    // setting changes while the panel is open.
    const CaptureFileFormat format = m_preferences.captureFileFormat();

    QFileDialog* panel = makePanel(QFileDialog::AcceptSave);
    panel->setMimeTypeFilters(
        {format == CaptureFileFormat::png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg")});
    panel->setDirectory(m_preferences.bookmarkedSaveFolder().value_or(picturesFolder()));
    panel->selectFile(ImageFiles::fileName(format));
    connect(panel, &QFileDialog::finished, this,
            [self = QPointer(this), panel, token = *token, snapshot, format](int result) {
                if (!self) return;
                const QStringList files = panel->selectedFiles();
                // An accepted panel without a file is treated as cancelled.
                if (result != QDialog::Accepted || files.isEmpty()) {
                    self->m_analytics.finishOperation(
                        AnalyticsEvent::exportCancel, token,
                        {{AnalyticsField::outcome, QStringLiteral("save_panel_cancelled")}});
                    self->operations.finish(token);
                    return;
                }
                // The clock starts when the panel closes, so the recorded time leaves out how long
                // the user took to choose. The image is the snapshot from before the panel opened.
                runSave(self, token, snapshot, {files.first(), false, true, format}, Clock::systemUptime());
            });
    showPanel(panel);
}

QCoro::Task<> AppDelegate::runSave(QPointer<AppDelegate> self, QUuid token, RenderSnapshot snapshot, SaveTarget target,
                                   double start) {
    SavedFile saved;
    try {
        // Encoding and writing both happen on the worker, so an exception from either arrives in
        // the handler below.
        saved = co_await onWorker([snapshot, target] { return writeImage(snapshot, target); });
    } catch (const std::exception& error) {
        if (!self) co_return;
        self->m_analytics.failOperation(AnalyticsEvent::exportFail, token, error);
        self->m_errors->presentOperationError(error, false, QStringLiteral("save"));
        self->operations.finish(token);
        co_return;
    }
    if (!self) co_return;
    if (target.rememberFolder) {
        try {
            // For "/home/me/shots/a.png" this remembers "/home/me/shots".
            self->m_preferences.setSaveFolder(QFileInfo(saved.path).absolutePath());
        } catch (const std::exception&) {
            // The file is saved; only the folder for later saves stays as it was.
        }
    }
    // The byte count is reported for PNG files only, both to analytics and in the metrics.
    const bool png = target.format == CaptureFileFormat::png;
    self->m_analytics.finishOperation(AnalyticsEvent::exportEnd, token,
                                      png ? AnalyticsProperties{{AnalyticsField::bytes, saved.bytes}}
                                          : AnalyticsProperties{});
    QVariantMap fields{{QStringLiteral("ms"), Metrics::elapsedMilliseconds(start)}};
    if (png) fields.insert(QStringLiteral("png_bytes"), saved.bytes);
    Metrics::shared().record(QStringLiteral("save_complete"), fields);
    self->m_controls.status->setText(QStringLiteral("Saved ") + QFileInfo(saved.path).fileName());
    // A visible editor already shows the result in its status line, so the separate feedback is
    // kept for a hidden or absent one.
    if (!self->m_editor || !self->m_editor->isVisible())
        self->m_captureFeedback.acknowledge(CaptureAcknowledgement::saved, self->m_preferences.notchFeedback());
    self->operations.finish(token);
}
