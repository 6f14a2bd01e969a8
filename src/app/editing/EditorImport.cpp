#include "app/editing/EditorImport.h"

#include "app/FilePanel.h"
#include "app/editing/EditorSession.h"
#include "app/editing/EditorSheets.h"
#include "capture/OperationGate.h"
#include "workflow/OperationErrors.h"

#include "analytics/Analytics.h"
#include "analytics/DocumentSummary.h"
#include "base/NextSignal.h"
#include "base/OnOwnThread.h"
#include "base/OnWorker.h"
#include "canvas/InlineTextView.h"
#include "capture/ImageClipboard.h"
#include "capture/SaveFolder.h"
#include "document/CaptureDocument.h"
#include "document/ImageBudget.h"
#include "document/LabError.h"
#include "editor/ImageUtilities.h"
#include "platform/Pasteboard.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPushButton>

namespace {

// How long a paste waits for each answer of the clipboard's owner.
constexpr std::chrono::seconds clipboardPatience{2};
// How long a paste reads before the status line says it waits: an owner
// that answers at once never shows it.
constexpr std::chrono::milliseconds clipboardWaitNotice{600};

const QString openingText = QStringLiteral("Opening image…");
const QString clipboardWaitText = QStringLiteral(
    "Waiting for the program that owns the clipboard to send its image… Press Escape or click Cancel to stop.");
const QString clipboardRefusalText = QStringLiteral(
    "Paste Image is still waiting for the clipboard. Press Escape or click Cancel to stop it, then try again.");

AnalyticsProperties summaryOf(const std::shared_ptr<CaptureDocument>& document) {
    return document ? documentSummary(*document) : AnalyticsProperties{};
}

const QString lateDecodeText = QStringLiteral("The image took too long to decode.");
const QString stillStoppingText =
    QStringLiteral("The image that took too long to decode is still being stopped. Try again in a moment.");

// The encoded image the clipboard offered. Blocking; runs on a worker.
QByteArray clipboardData(const std::optional<Pasteboard::Item>& item) {
    if (item && !item->sent)
        throw LabError(QStringLiteral("The program that owns the clipboard offered an image but did not send it. Copy "
                                      "the image again, then choose Paste Image."));
    if (!item || item->data.isEmpty())
        throw LabError(QStringLiteral("No image is on the clipboard. Copy an image, then choose Paste Image."));
    return item->data;
}

// The image of what the clipboard offered. Blocking; runs on any thread.
QImage clipboardImage(const QByteArray& data, std::stop_token stop) {
    try {
        return ImageBudget::decodeImage(data, std::move(stop));
    } catch (const ImageBudget::NotSupported& refusal) {
        // Within the size limit, data offered as an image that holds none
        // is not too large but unreadable.
        if (refusal.reason() != ImageBudget::NotSupported::Reason::noImage) throw;
        throw LabError(QStringLiteral("The image on the clipboard is damaged or in a format Vantrel cannot read."));
    }
}

} // namespace

EditorImport::EditorImport(EditorSession& session, const EditorTransferServices& services)
    : m_session(session), m_analytics(services.analytics), m_gate(services.gate), m_errors(services.errors),
      m_clipboard(services.clipboard) {
    m_clipboardWaitNotice.setSingleShot(true);
    connect(&m_clipboardWaitNotice, &QTimer::timeout, this, &EditorImport::showClipboardWait);
}

EditorImport::~EditorImport() = default;

void EditorImport::openImageFile() {
    if (!m_session.idle()) {
        explainRefusal();
        return;
    }
    if (!m_session.editor() || m_session.editor()->hasAttachedSheet()) return;
    m_session.textEditing().end(true, true);
    const QUuid operation = QUuid::createUuid();
    m_analytics.startOperation(AnalyticsEvent::importStart, operation,
                               {{AnalyticsField::source, QStringLiteral("file")}});
    openChosenFile(operation);
}

QCoro::Task<> EditorImport::openChosenFile(QUuid operation) {
    FilePanel* panel = EditorSheets::showPanel(
        m_session, {.mode = FileChooserPortal::Mode::open,
                    .title = QStringLiteral("Open Image"),
                    .acceptLabel = QStringLiteral("Open"),
                    .filterName = QStringLiteral("Images"),
                    .patterns = {QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                 QStringLiteral("*.tif"), QStringLiteral("*.tiff"), QStringLiteral("*.gif"),
                                 QStringLiteral("*.bmp"), QStringLiteral("*.webp"), QStringLiteral("*.heic")}});
    std::optional<QString> file;
    try {
        file = co_await FilePanel::answer(this, panel);
    } catch (const std::exception& error) {
        m_analytics.failOperation(AnalyticsEvent::importFail, operation, error);
        m_errors.presentOperationError(error, false, QStringLiteral("file_import"));
        co_return;
    }
    const auto token = file ? m_gate.begin() : std::nullopt;
    if (!token) {
        m_analytics.finishOperation(AnalyticsEvent::importCancel, operation);
        co_return;
    }
    EditorStatusLine& status = m_session.statusLine();
    const EditorStatusLine::Shown previousStatus = status.shown();
    status.show({openingText, EditorStatusLine::Kind::opening});
    const QUrl url = QUrl::fromLocalFile(*file);
    readImageTask(this, {.token = *token,
                         .operation = operation,
                         .read = [url] { return ImageUtilities::readLocalImageData(url); },
                         .decode = ImageUtilities::decodeFileImage,
                         .source = QStringLiteral("file"),
                         .stage = QStringLiteral("file_import"),
                         .noted = documentState(*m_session.canvas()),
                         .status = OpeningStatus{.previous = previousStatus, .fileName = QFileInfo(*file).fileName()},
                         .folder = QFileInfo(*file).absolutePath()});
}

QCoro::Task<QImage> EditorImport::importedImage(EditorImport* self, ImportRequest request) {
    auto reading = [read = request.read, willRead = self->m_session.hooks.willReadImage] {
        if (willRead) willRead();
        return read();
    };
    // A file's folder may be a share that stopped answering: its read runs
    // within the save folder's bounds, on a thread nobody waits for.
    QByteArray data;
    if (request.folder)
        data = co_await SaveFolder::reach(*request.folder, SaveFolder::writeBound, self, reading);
    else
        data = co_await onWorker(self, reading);
    if (request.cancellation && request.cancellation->isCancelled()) co_return QImage();
    // A decode given up at the deadline winds down on its thread: its
    // reads fail from then on. The next starts once it has ended, so tries
    // in a row never decode side by side.
    if (!self->m_decodeEnd.isFinished()) {
        QFutureWatcher<void> lastDecode;
        lastDecode.setFuture(self->m_decodeEnd);
        if (!co_await nextSignal(self, &lastDecode, &QFutureWatcherBase::finished, self->decodeDeadline))
            throw LabError(stillStoppingText);
    }
    auto decoding = onOwnThread(
        "image decode",
        [data, decode = request.decode, willDecode = self->m_session.hooks.willDecodeImage](std::stop_token stop) {
            if (willDecode) willDecode();
            return decode(data, stop);
        },
        self->decodeDeadline, std::make_exception_ptr(LabError(lateDecodeText)), self);
    self->m_decodeEnd = decoding.ended();
    co_return co_await decoding;
}

QCoro::Task<> EditorImport::readImageTask(EditorImport* self, ImportRequest request) {
    QImage image;
    try {
        image = co_await importedImage(self, request);
    } catch (const std::exception& error) {
        if (request.cancellation) self->endClipboardWait();
        self->failImport(request, error);
        co_return;
    }
    if (request.cancellation) self->endClipboardWait();
    if (request.cancellation && request.cancellation->isCancelled()) {
        self->m_analytics.finishOperation(AnalyticsEvent::importCancel, request.operation);
        self->m_gate.finish(request.token);
        co_return;
    }
    EditorStatusLine& status = self->m_session.statusLine();
    if (!self->m_gate.isCurrent(request.token) || documentState(*self->m_session.canvas()) != request.noted) {
        // The user moved on: the image goes, the operation ends as cancelled
        // and the status line no longer claims an open is under way.
        self->m_analytics.finishOperation(AnalyticsEvent::importCancel, request.operation);
        if (request.status && status.shown().kind == EditorStatusLine::Kind::opening)
            status.show(request.status->previous);
        self->m_gate.finish(request.token);
        co_return;
    }
    self->m_session.openInEditor(image, request.source);
    self->m_analytics.finishOperation(AnalyticsEvent::importEnd, request.operation,
                                      summaryOf(self->m_session.canvas()->document()));
    if (request.status) status.append(QStringLiteral(" · Opened ") + request.status->fileName);
    self->m_gate.finish(request.token);
}

void EditorImport::pasteImage() {
    if (InlineTextView* input = m_session.focusedTextView()) {
        input->paste();
        return;
    }
    if (m_session.benchmarkRunning()) return;
    // Taking the gate is the busy check: while another operation holds it
    // nothing happens and nothing is recorded.
    const auto token = m_gate.begin();
    if (!token) return;
    const QUuid operation = QUuid::createUuid();
    m_analytics.startOperation(AnalyticsEvent::importStart, operation,
                               {{AnalyticsField::source, QStringLiteral("clipboard")}});
    // The clipboard's owner is asked on a worker: one that never answers
    // costs the wait, never the editor's responsiveness, and the user or a
    // quit can end the wait at any time.
    const auto cancellation = std::make_shared<ClipboardReader::Cancellation>();
    const auto read = m_clipboard.pasteboard().reader(
        {"image/png", "image/tiff", "image/jpeg"},
        {ImageBudget::maxFileBytes + 1, clipboardPatience, clipboardReadDeadline}, cancellation);
    m_clipboardWait = ClipboardWait{cancellation, std::nullopt};
    m_clipboardWaitNotice.start(clipboardWaitNotice);
    readImageTask(this, {.token = *token,
                         .operation = operation,
                         .read =
                             [read, cancellation] {
                                 const auto item = read();
                                 if (cancellation->isCancelled()) return QByteArray();
                                 return clipboardData(item);
                             },
                         .decode = clipboardImage,
                         .source = QStringLiteral("clipboard"),
                         .stage = QStringLiteral("clipboard_import"),
                         .noted = documentState(*m_session.canvas()),
                         .cancellation = cancellation});
}

void EditorImport::showClipboardWait() {
    if (!m_clipboardWait || m_clipboardWait->statusBefore) return;
    EditorStatusLine& status = m_session.statusLine();
    m_clipboardWait->statusBefore = status.shown();
    status.show({clipboardWaitText, EditorStatusLine::Kind::message});
    status.setHeld(true);
    m_session.controls().cancelWaitButton->show();
}

void EditorImport::endClipboardWait() {
    m_clipboardWaitNotice.stop();
    if (!m_clipboardWait) return;
    m_session.controls().cancelWaitButton->hide();
    if (m_clipboardWait->statusBefore) {
        // What it said before, or the readout of the document as it is now.
        m_session.statusLine().setHeld(false);
        m_session.statusLine().show(*m_clipboardWait->statusBefore);
        m_session.refreshEditor();
    }
    m_clipboardWait.reset();
}

void EditorImport::cancelClipboardRead() {
    if (m_clipboardWait) m_clipboardWait->cancellation->cancel();
}

void EditorImport::explainRefusal() {
    if (!m_clipboardWait) return;
    // The status line is in the editor, which the user may have closed
    // while the paste waits.
    m_session.showEditorWindow();
    showClipboardWait();
    m_session.statusLine().show({clipboardRefusalText, EditorStatusLine::Kind::message});
}

void EditorImport::failImport(const ImportRequest& request, const std::exception& error) {
    m_analytics.failOperation(AnalyticsEvent::importFail, request.operation, error);
    m_errors.presentOperationError(error, false, request.stage);
    m_gate.finish(request.token);
}
