/*
 * Brings an image into the editor from a file or from the clipboard. Both commands record the
 * start of an import, take a token from the shared operations gate and hand an ImportRequest to
 * readImageTask. That coroutine reads on a worker, then shows the image only if the token is still
 * current and the document is the one noted at the start. Once the token is held, success,
 * abandonment and failure each end by recording an outcome and giving the token back.
 */
#include "app/AppDelegate.h"

#include "analytics/Analytics.h"
#include "analytics/DocumentSummary.h"
#include "canvas/InlineTextView.h"
#include "capture/OnWorker.h"
#include "document/CaptureDocument.h"
#include "document/ImageBudget.h"
#include "document/LabError.h"
#include "editor/ImageUtilities.h"
#include "platform/Pasteboard.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>

namespace {

// How long a paste waits for each answer of the clipboard's owner.
constexpr std::chrono::seconds clipboardPatience{2};

// Without a document the event goes out with no properties.
AnalyticsProperties summaryOf(const std::shared_ptr<CaptureDocument>& document) {
    return document ? documentSummary(*document) : AnalyticsProperties{};
}

} // namespace

void AppDelegate::installImportCommands() {
    actions.insert({QStringLiteral("openImageFile"), [this](QObject*) { openImageFile(); }});
    actions.insert({QStringLiteral("pasteImage"), [this](QObject*) { pasteImage(); }});
}

AppDelegate::DocumentState AppDelegate::documentState() const {
    const auto& document = m_canvas->document();
    // Two empty states compare equal, so an import begun with no document still goes through if
    // there is none when the read ends.
    if (!document) return std::nullopt;
    // Both parts are needed: the id tells another document at the same revision apart, and the
    // revision tells a change within the same document, say from 4 to 5.
    return std::pair(document->id(), document->revision());
}

QFileDialog* AppDelegate::makePanel(QFileDialog::AcceptMode mode) {
    // Ours rather than the desktop's, so tests can drive it.
    auto* panel = new QFileDialog(m_editor);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(mode);
    panel->setWindowModality(Qt::WindowModal);
    // Closing schedules the deletion for a later turn of the event loop, so a handler of finished
    // can still read the panel.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    return panel;
}

void AppDelegate::showPanel(QFileDialog* panel) {
    panel->open();
    // The sheet disables every item but Quit.
    validateMenus();
    // Runs after open, so the hook is handed a panel that is already showing.
    if (editorHooks.willShowPanel) editorHooks.willShowPanel(panel);
}

void AppDelegate::openImageFile() {
    // The gate is not held while the panel is up, so this check covers only the moment of the
    // command; the finished handler has to ask the gate again.
    if (isBusy() || m_benchmarkRunning || !m_editor || m_editor->hasAttachedSheet()) return;
    m_textEditing->end(true, true);
    const QUuid operation = QUuid::createUuid();
    // Recorded before the panel shows, so dismissing the panel must be recorded too, as a cancel
    // under the same operation id.
    m_analytics.startOperation(AnalyticsEvent::importStart, operation,
                               {{AnalyticsField::source, QStringLiteral("file")}});

    QFileDialog* panel = makePanel(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(QStringLiteral("Images (*.png *.jpg *.jpeg *.tif *.tiff *.gif *.bmp *.webp *.heic)"));
    connect(panel, &QFileDialog::finished, this, [self = QPointer(this), panel, operation](int result) {
        if (!self) return;
        const QList<QUrl> urls = panel->selectedUrls();
        if (result != QDialog::Accepted || urls.isEmpty()) {
            self->m_analytics.finishOperation(AnalyticsEvent::importCancel, operation);
            return;
        }
        // Another operation may have begun while the panel was open. Then there is no token, the
        // chosen file is dropped and the import counts as cancelled.
        const auto token = self->operations.begin();
        if (!token) {
            self->m_analytics.finishOperation(AnalyticsEvent::importCancel, operation);
            return;
        }
        // Must be read before the next line overwrites it; an abandoned import puts this text
        // back.
        const QString previousStatus = self->m_controls.status->text();
        self->m_controls.status->setText(QStringLiteral("Opening image…"));
        const QUrl url = urls.first();
        // The document state is noted here, after the choice, so changes made before this point do
        // not discard the image. The reader captures the URL by value because it runs on a worker
        // after this handler may have returned.
        readImageTask(self, {*token, operation, [url] { return ImageUtilities::readLocalImageFile(url); },
                             QStringLiteral("file"), QStringLiteral("file_import"), self->documentState(),
                             OpeningStatus{previousStatus, QFileInfo(url.toLocalFile()).fileName()}});
    });
    showPanel(panel);
}

// The request is taken by value so that the coroutine keeps its own copy across the wait, and self
// is a QPointer because the delegate may be destroyed during it.
QCoro::Task<> AppDelegate::readImageTask(QPointer<AppDelegate> self, ImportRequest request) {
    QImage image;
    try {
        // What the reader throws on the worker surfaces at this await, so unreadable files and an
        // empty clipboard share one failure path.
        image = co_await onWorker(request.read);
    } catch (const std::exception& error) {
        if (self) self->failImport(request, error);
        co_return;
    }
    // With the delegate gone, its gate, analytics and status line are gone too, and nothing is
    // left to finish.
    if (!self) co_return;
    if (!self->operations.isCurrent(request.token) || self->documentState() != request.noted) {
        // The user moved on: the image goes, the operation ends as cancelled
        // and the status line no longer claims an open is under way.
        self->m_analytics.finishOperation(AnalyticsEvent::importCancel, request.operation);
        // The text is compared first so that a newer message, written by something else during the
        // read, is not overwritten.
        if (request.status && self->m_controls.status->text() == u"Opening image…")
            self->m_controls.status->setText(request.status->previous);
        self->operations.finish(request.token);
        co_return;
    }
    self->openInEditor(image, request.source);
    // The summary is taken after openInEditor, so it describes the canvas's document as the import
    // left it.
    self->m_analytics.finishOperation(AnalyticsEvent::importEnd, request.operation,
                                      summaryOf(self->m_canvas->document()));
    // Appends to whatever the line says by now, so a text of "Ready" would become "Ready · Opened
    // photo.png".
    if (request.status)
        self->m_controls.status->setText(self->m_controls.status->text() + QStringLiteral(" · Opened ") +
                                         request.status->fileName);
    self->operations.finish(request.token);
}

void AppDelegate::pasteImage() {
    // A focused text input gets the paste as its own. This comes before the benchmark check and
    // the gate, so pasting there records no import and works during either.
    if (InlineTextView* input = focusedTextView()) {
        input->paste();
        return;
    }
    if (m_benchmarkRunning) return;
    // Taking the gate is the busy check: while another operation holds it
    // nothing happens and nothing is recorded.
    const auto token = operations.begin();
    if (!token) return;
    const QUuid operation = QUuid::createUuid();
    m_analytics.startOperation(AnalyticsEvent::importStart, operation,
                               {{AnalyticsField::source, QStringLiteral("clipboard")}});
    // The clipboard's owner is asked on a worker: one that never answers
    // costs the wait, never the editor's responsiveness.
    const auto read = Pasteboard::general().reader({"image/png", "image/tiff", "image/jpeg"},
                                                   ImageBudget::maxFileBytes + 1, clipboardPatience);
    // The missing opening status means a paste leaves the status line alone in readImageTask, both
    // when it succeeds and when it is abandoned.
    readImageTask(this,
                  {*token, operation,
                   [read] {
                       // The clipboard is read and the image decoded in the same worker call, so
                       // neither holds up the main thread.
                       const auto item = read();
                       // No item and an item without bytes are treated alike; the sentence thrown
                       // here reaches the user through failImport.
                       if (!item || item->data.isEmpty())
                           throw LabError(
                               QStringLiteral("No image is on the clipboard. Copy an image, then choose Paste Image."));
                       return ImageBudget::decodeImage(item->data);
                   },
                   QStringLiteral("clipboard"), QStringLiteral("clipboard_import"), documentState(), std::nullopt});
}

// Called from readImageTask while the request's token is still unreleased, so the gate must be
// given back here. The stage, such as "file_import", tells the error presenter which import
// failed.
void AppDelegate::failImport(const ImportRequest& request, const std::exception& error) {
    m_analytics.failOperation(AnalyticsEvent::importFail, request.operation, error);
    m_errors->presentOperationError(error, false, request.stage);
    operations.finish(request.token);
}
