/*
 * Carries one captured image to its destinations: it becomes a document, goes to the editor, then
 * to the clipboard, to a file and possibly into another application's text field. A single record
 * in the outer coroutine's frame passes by reference through the steps, so each reads what earlier
 * ones left there. A failed copy or save is kept in that record as an exception and the later
 * steps still run, while an invalid image or crop ends the delivery at once. After a wait the code
 * first checks that the workflow still exists and only then touches its members or asks the gate
 * whether the operation is still current.
 */
#include "workflow/CaptureWorkflow.h"

#include "analytics/Analytics.h"
#include "base/OnWorker.h"
#include "capture/CaptureEngine.h"
#include "capture/ImageClipboard.h"
#include "capture/ImageFiles.h"
#include "capture/OperationGate.h"
#include "capture/SaveFolder.h"
#include "diagnostics/Metrics.h"
#include "document/CaptureDocument.h"
#include "document/ImageBudget.h"
#include "document/LabError.h"
#include "document/RenderSnapshot.h"
#include "platform/Pasteboard.h"
#include "settings/Preferences.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/FeedbackController.h"
#include "workflow/OperationErrors.h"
#include "workflow/PasteBackTarget.h"

#include <QFileInfo>

namespace {

struct SavedFile {
    QString path;
    // Size of the encoded data given to the write, which saveToFolder reports for PNG files.
    qint64 bytes = 0;
};

// Needs a failure that is set, since rethrowing a null exception_ptr is undefined. Anything not
// derived from std::exception gives an empty string.
QString messageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return OperationErrors::message(error);
    } catch (...) {
        return {};
    }
}

// Hands a caught failure to a step that takes the exception it is.
template <typename Use>
void withError(const std::exception_ptr& failure, Use use) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        use(error);
    } catch (...) {
        // A failure of an unknown type is replaced by a general error, so the step still runs and
        // an export that was started still gets closed.
        use(LabError(QStringLiteral("The image could not be delivered. Try again.")));
    }
}

// Works on a copy, because the same summary serves the clipboard export and the file export, each
// with its own destination.
AnalyticsProperties exportProperties(const AnalyticsProperties& summary, const QString& destination) {
    AnalyticsProperties properties = summary;
    properties.insert(AnalyticsField::destination, destination);
    properties.insert(AnalyticsField::source, QStringLiteral("automatic"));
    return properties;
}

// What a delivery whose workflow went while it waited comes to.
CaptureOutcome dropped() { return CaptureOutcome{CaptureOutcome::dropped, {}}; }

// The file, written off the main thread: the folder looked at (or, the
// default one, made) within SaveFolder::answerBound, so a folder that does
// not answer is named soon, then the image written within writeBound.
QCoro::Task<SavedFile> writeFile(RenderSnapshot snapshot, QByteArray encoded, CaptureDelivery destinations) {
    // A delivery without a folder gets the same sentence as a folder that cannot be used, before
    // any work goes to a worker.
    if (!destinations.folder) throw LabError(CaptureWorkflow::folderUnavailableMessage);
    const QString folder = *destinations.folder;
    const CaptureFileFormat format = destinations.format;
    const bool answered = co_await SaveFolder::reach(folder, SaveFolder::answerBound, nullptr,
                                                     [folder, make = destinations.folderIsDefault] {
                                                         // A folder the user chose is only looked at: if it
                                                         // is missing, the answer is false and the save fails
                                                         // with the sentence below. Only the default folder
                                                         // is created.
                                                         if (!make) return QFileInfo(folder).isDir();
                                                         ImageFiles::makeFolder(folder);
                                                         return true;
                                                     });
    if (!answered) throw LabError(CaptureWorkflow::folderUnavailableMessage);
    QByteArray data = encoded;
    // The data is empty when the format is not PNG, when the clipboard was not wanted, or when its
    // encoding failed. The image is then encoded here on a worker; otherwise the clipboard's PNG
    // is written as it is.
    if (data.isEmpty()) data = co_await onWorker(nullptr, [snapshot, format] { return snapshot.encodedData(format); });
    const QString path = co_await SaveFolder::write(folder, nullptr, [data, folder, format](WriteProgress& progress) {
        return ImageFiles::write(data, folder, format, &progress);
    });
    co_return SavedFile{path, data.size()};
}

// Meant for a delivery without a copy error, as wantsClipboard is taken to mean copied. Without
// the clipboard and with a failed save it gives " · Captured", which acknowledgeDelivery then
// replaces with the failure text.
QString statusSuffix(bool wantsClipboard, bool saved) {
    if (wantsClipboard) return saved ? QStringLiteral(" · Copied and saved") : QStringLiteral(" · Copied");
    return saved ? QStringLiteral(" · Saved") : QStringLiteral(" · Captured");
}

} // namespace

// One delivery on its way: what it was given, the document made of it, and
// what each destination did with it.
struct CaptureWorkflow::Delivery {
    CapturedImage captured;
    // The token in upper case without braces; the editor and the timing log know the capture by
    // it.
    QString captureID;
    std::shared_ptr<CaptureDocument> document;
    CaptureDelivery destinations;
    PasteDestination paste;
    bool wantsClipboard = false;
    // An empty placeholder until startEncoding takes the real snapshot from the document.
    RenderSnapshot snapshot{QImage(), {}};
    // Holds the running PNG encoding, and only when the clipboard is wanted; copyToClipboard
    // awaits it.
    std::optional<WorkerResult<QByteArray>> encoding;
    AnalyticsProperties summary;

    // Stays empty when the clipboard is not wanted or the encoding failed, which writeFile takes
    // as a sign to encode for itself.
    QByteArray png;
    // Set by a failed encoding or a failed clipboard write; both count as a failed copy from then
    // on.
    std::exception_ptr copyError;
    // Names the clipboard's export in the analytics, opened in copyToClipboard and, on success,
    // closed in letClipboardBeRead.
    QUuid exportID;
    bool onClipboard = false;
    // Milliseconds from the request to the finished clipboard write, taken before the wait for a
    // reader.
    double readyMs = 0;
    // The clipboard's change count right after our write.
    qint64 changeCount = 0;
    std::exception_ptr saveError;
    bool saved = false;
};

// The steps up to the save run in a fixed order, each needing what the one before left in the
// record. The guard pointer matters after every wait: once the workflow is gone, not even
// endOperation may be called, so those paths return at once.
QCoro::Task<CaptureOutcome> CaptureWorkflow::deliver(CapturedImage captured, PasteDestination paste) {
    const QPointer self(this);
    if (std::optional<CaptureOutcome> refused = admitDelivery(captured)) co_return *refused;
    Delivery delivery;
    // The token is read before the next line moves the captured image away.
    delivery.captureID = captured.token.toString(QUuid::WithoutBraces).toUpper();
    delivery.captured = std::move(captured);
    delivery.paste = std::move(paste);
    if (std::optional<CaptureOutcome> failed = makeDocument(delivery)) co_return *failed;
    startEncoding(delivery);
    handOverDocument(delivery);
    // The clipboard first, so its latency never includes the save.
    const bool current = co_await copyToClipboard(delivery);
    // This check comes before the result is used, because copyToClipboard returns false both for a
    // vanished workflow and for an ended operation, and dropDelivery touches members.
    if (!self) co_return dropped();
    if (!current) co_return dropDelivery(delivery);
    co_await letClipboardBeRead(delivery);
    if (!self) co_return dropped();
    co_await saveToFolder(delivery);
    if (!self) co_return dropped();
    // The operation may have ended during the clipboard wait or the save. The editor's window and
    // the feedback are then left alone, though a copy or file already written stays.
    if (!m_services.gate.isCurrent(delivery.captured.token)) co_return dropDelivery(delivery);
    showDelivery(delivery);
    CaptureOutcome outcome = acknowledgeDelivery(delivery);
    co_await pasteBack(delivery, outcome);
    // The image has reached its destinations by now, so the outcome stands even if the workflow
    // went during the paste.
    if (!self) co_return outcome;
    // The token is held until the paste is over, since pasteBack asks the gate whether this
    // operation is still current.
    endOperation(delivery.captured.token);
    // The document keeps the capture's pixel buffer.
    m_parts.engine.prepareNextCapture();
    co_return outcome;
}

// Returns nothing when the delivery may go on. On refusal it has already closed the capture's
// analytics and returned the token, so the caller only passes the outcome along. The size is
// checked first, so an oversized image is reported as failed even if its operation has ended.
std::optional<CaptureOutcome> CaptureWorkflow::admitDelivery(const CapturedImage& captured) {
    const QUuid& token = captured.token;
    try {
        ImageBudget::validate(captured.image.width(), captured.image.height());
    } catch (const std::exception& error) {
        m_services.analytics.failOperation(AnalyticsEvent::captureFail, token, error);
        m_services.errors.presentOperationError(error);
        endOperation(token);
        return CaptureOutcome{CaptureOutcome::failed, OperationErrors::message(error)};
    }
    if (!m_services.gate.isCurrent(token)) {
        // Whoever ended the operation left its timed analytics open.
        m_services.analytics.finishOperation(AnalyticsEvent::captureCancel, token);
        endOperation(token);
        return CaptureOutcome{CaptureOutcome::dropped, {}};
    }
    return std::nullopt;
}

std::optional<CaptureOutcome> CaptureWorkflow::makeDocument(Delivery& delivery) {
    const CapturedImage& captured = delivery.captured;
    // A given source scale wins, then the screen's ratio, then 1.0. With no source scale and a
    // display at ratio 2 the scale is 2.0; if that display has since been unplugged it is 1.0.
    const double scale = captured.sourceScale.value_or(captured.screen ? captured.screen->devicePixelRatio() : 1.0);
    auto document = std::make_shared<CaptureDocument>(captured.image, scale);
    // A crop equal to the one the document already has is skipped. Any other is applied now,
    // before startEncoding takes the snapshot, so the PNG is made from the cropped document.
    if (captured.crop && *captured.crop != document->cropBounds() && !document->crop(*captured.crop)) {
        const LabError error(QStringLiteral("The smart crop is no longer valid. Try again."));
        m_services.analytics.failOperation(AnalyticsEvent::captureFail, captured.token, error);
        m_services.errors.presentOperationError(error);
        endOperation(captured.token);
        return CaptureOutcome{CaptureOutcome::failed, error.message()};
    }
    document->analyticsSource = QStringLiteral("capture");
    delivery.document = std::move(document);
    delivery.destinations = captured.delivery.value_or(m_services.preferences.delivery(CaptureAction::full));
    delivery.wantsClipboard = delivery.destinations.output.copiesToClipboard();
    return std::nullopt;
}

void CaptureWorkflow::startEncoding(Delivery& delivery) {
    // The clipboard's PNG is encoded before anything else is done here: on
    // two cores its bands would otherwise wait for the editor's hand-over.
    // The PNG is encoded once and serves the clipboard, a PNG file and later
    // copies.
    delivery.snapshot = delivery.document->renderSnapshot();
    // The worker gets its own copy of the snapshot, so it does not depend on the delivery record,
    // which may go first. Without the clipboard nothing is encoded here, and writeFile does it if
    // a file is wanted.
    if (delivery.wantsClipboard)
        delivery.encoding.emplace(onWorker(nullptr, [snapshot = delivery.snapshot] { return snapshot.pngData(); }));
}

void CaptureWorkflow::handOverDocument(Delivery& delivery) {
    m_parts.editor.setCaptureDocument(delivery.document, delivery.captureID);
    delivery.summary = documentSummary(*delivery.document);
    // The capture counts as complete once the editor has the document. Later failures are recorded
    // against the clipboard or file export, not against the capture.
    m_services.analytics.finishOperation(AnalyticsEvent::captureEnd, delivery.captured.token, delivery.summary);
}

// Only returns the token: handOverDocument has already closed the capture's analytics, unlike the
// dropped case in admitDelivery.
CaptureOutcome CaptureWorkflow::dropDelivery(const Delivery& delivery) {
    endOperation(delivery.captured.token);
    return CaptureOutcome{CaptureOutcome::dropped, {}};
}

// True means the delivery goes on, which includes a copy that was not wanted or that failed; the
// failure is left in copyError for showDelivery to present.
QCoro::Task<bool> CaptureWorkflow::copyToClipboard(Delivery& delivery) {
    if (!delivery.wantsClipboard) co_return true;
    const QPointer self(this);
    Analytics& analytics = m_services.analytics;
    const QUuid exportID = QUuid::createUuid();
    delivery.exportID = exportID;
    analytics.startOperation(AnalyticsEvent::exportStart, exportID,
                             exportProperties(delivery.summary, QStringLiteral("clipboard")));
    try {
        delivery.png = co_await *delivery.encoding;
    } catch (const std::exception&) {
        // The exception is stored so that encoding and writing failures share one path below.
        delivery.copyError = std::current_exception();
    }
    if (!self) co_return false;
    // Checked before the write, so an ended operation does not replace what the user has on the
    // clipboard.
    if (!delivery.copyError && !m_services.gate.isCurrent(delivery.captured.token)) {
        analytics.finishOperation(AnalyticsEvent::exportCancel, exportID);
        co_return false;
    }
    if (!delivery.copyError) {
        try {
            m_parts.clipboard.writeCapturePNG(delivery.png, *delivery.document);
        } catch (const std::exception&) {
            delivery.copyError = std::current_exception();
        }
    }
    if (delivery.copyError) {
        withError(delivery.copyError, [&](const std::exception& error) {
            analytics.failOperation(AnalyticsEvent::exportFail, exportID, error);
        });
        co_return true;
    }
    // Read with no wait after the write, so the count belongs to our own contents; pasteBack hands
    // it on to the paste.
    delivery.changeCount = m_parts.clipboard.pasteboard().changeCount();
    delivery.readyMs = Metrics::elapsedMilliseconds(delivery.captured.requestedAt);
    delivery.onClipboard = true;
    co_return true;
}

// Without a successful write there is nothing to wait for, and the export was either never opened
// or already closed as failed.
QCoro::Task<> CaptureWorkflow::letClipboardBeRead(Delivery& delivery) {
    if (!delivery.onClipboard) co_return;
    const QPointer self(this);
    co_await m_parts.clipboard.pasteboard().awaitPngRead(delivery.png, clipboardReaderPatience, clipboardReadLimit);
    if (!self) co_return;
    const qint64 bytes = delivery.png.size();
    // The export is closed after the wait but reports the earlier time: a write finished 80 ms
    // after the request and read for another 40 ms is still logged as 80.
    m_services.analytics.finishOperation(
        AnalyticsEvent::exportEnd, delivery.exportID,
        {{AnalyticsField::bytes, bytes}, {AnalyticsField::readyDuration, delivery.readyMs}});
    Metrics::shared().record(QStringLiteral("capture_clipboard_ready"),
                             {{QStringLiteral("capture_id"), delivery.captureID},
                              {QStringLiteral("ms_since_request"), delivery.readyMs},
                              {QStringLiteral("png_bytes"), bytes},
                              {QStringLiteral("width"), delivery.snapshot.image().width()},
                              {QStringLiteral("height"), delivery.snapshot.image().height()}});
}

QCoro::Task<> CaptureWorkflow::saveToFolder(Delivery& delivery) {
    if (!delivery.destinations.output.savesToFolder()) co_return;
    const QPointer self(this);
    Analytics& analytics = m_services.analytics;
    const QUuid exportID = QUuid::createUuid();
    analytics.startOperation(AnalyticsEvent::exportStart, exportID,
                             exportProperties(delivery.summary, QStringLiteral("file")));
    const CaptureFileFormat format = delivery.destinations.format;
    const QUuid token = delivery.captured.token;
    // Set before the wait, so that a capture refused while this save runs can name the folder.
    if (delivery.destinations.folder) m_saving = Saving{token, *delivery.destinations.folder};
    SavedFile file;
    try {
        // The clipboard's PNG is passed on only for a PNG file; for another format the empty array
        // makes writeFile encode the snapshot.
        file = co_await writeFile(delivery.snapshot, format == CaptureFileFormat::png ? delivery.png : QByteArray(),
                                  delivery.destinations);
    } catch (const std::exception&) {
        delivery.saveError = std::current_exception();
    }
    if (!self) co_return;
    // Cleared after success and failure alike, but only if the record is still this operation's
    // own.
    if (m_saving && m_saving->token == token) m_saving.reset();
    if (delivery.saveError) {
        withError(delivery.saveError, [&](const std::exception& error) {
            analytics.failOperation(AnalyticsEvent::exportFail, exportID, error);
        });
        co_return;
    }
    AnalyticsProperties properties;
    if (format == CaptureFileFormat::png) properties.insert(AnalyticsField::bytes, file.bytes);
    analytics.finishOperation(AnalyticsEvent::exportEnd, exportID, properties);
    delivery.saved = true;
}

// A copy failure is presented with or without the editor. With it, the window is shown first, and
// the failure takes the place of the status suffix.
void CaptureWorkflow::showDelivery(const Delivery& delivery) {
    QScreen* const screen = delivery.captured.screen;
    const auto presentCopyFailure = [&] {
        withError(delivery.copyError, [&](const std::exception& error) {
            m_services.errors.presentCopyFailure(error, *delivery.document, screen);
        });
    };
    if (delivery.destinations.openEditor) {
        m_parts.editor.presentCapture(screen, delivery.captured.requestedAt, delivery.captureID,
                                      delivery.captured.captureMs);
        if (delivery.copyError)
            presentCopyFailure();
        else
            m_parts.editor.setStatus(m_parts.editor.status() + statusSuffix(delivery.wantsClipboard, delivery.saved));
    } else {
        m_parts.editor.disarmTiming();
        if (delivery.copyError) presentCopyFailure();
    }
}

// A failed save decides the text even if the copy failed too: the message is then "Screenshot
// retained. Saving failed: …", with " and copied" added when the copy worked. A failed copy alone
// gives no acknowledgement, as showDelivery has already presented it. The kind stays delivered in
// each case, because the editor holds the document.
CaptureOutcome CaptureWorkflow::acknowledgeDelivery(const Delivery& delivery) {
    CaptureOutcome outcome{CaptureOutcome::delivered, delivery.copyError ? messageOf(delivery.copyError) : QString()};
    if (delivery.saveError) {
        m_services.captureFeedback.reset(true);
        const QString text =
            QStringLiteral("Screenshot retained") +
            (delivery.wantsClipboard && !delivery.copyError ? QStringLiteral(" and copied") : QString()) +
            QStringLiteral(". Saving failed: ") + messageOf(delivery.saveError);
        m_parts.editor.setStatus(text);
        m_services.feedback.show(text, delivery.captured.screen);
        outcome.message = text;
    } else if (!delivery.copyError) {
        // Copied comes before saved, so a capture that did both is acknowledged as copied.
        const CaptureAcknowledgement acknowledged = delivery.wantsClipboard ? CaptureAcknowledgement::copied
                                                    : delivery.saved        ? CaptureAcknowledgement::saved
                                                                            : CaptureAcknowledgement::captured;
        m_services.captureFeedback.acknowledge(acknowledged, m_services.preferences.notchFeedback());
    }
    return outcome;
}

// Changes the outcome in place; it lives in the frame of deliver, which awaits this step.
QCoro::Task<> CaptureWorkflow::pasteBack(const Delivery& delivery, CaptureOutcome& outcome) {
    const CaptureDelivery& destinations = delivery.destinations;
    // A failed copy rules out the paste, but a failed save does not.
    if (!destinations.requestsPaste || delivery.copyError) co_return;
    const auto showText = [&](const QString& text) {
        m_parts.editor.setStatus(text);
        m_services.feedback.show(text, delivery.captured.screen);
    };
    const PasteDestination& paste = delivery.paste;
    // Without a target, or with nothing of ours on the clipboard, no paste is tried and the user
    // sees the reason if there is one.
    if (!paste.target || !delivery.onClipboard) {
        if (paste.fallback) showText(*paste.fallback);
        co_return;
    }
    const QPointer self(this);
    std::exception_ptr pasteError;
    try {
        // The paste gets the change count of our write and a way to ask whether the operation is
        // still current. That callback holds the gate and the token, not the workflow.
        co_await paste.target->restoreAndPaste(
            m_parts.clipboard.pasteboard(), delivery.changeCount,
            [&gate = m_services.gate, token = delivery.captured.token] { return gate.isCurrent(token); }, this);
    } catch (const std::exception&) {
        pasteError = std::current_exception();
    }
    if (!self) co_return;
    if (pasteError) {
        showText(messageOf(pasteError));
        // The kind stays delivered, since the image is on the clipboard; only the message tells of
        // the failed paste.
        outcome.message = messageOf(pasteError);
        co_return;
    }
    const QString name = paste.target->destination().name;
    m_parts.editor.setStatus(QStringLiteral("Copied · Paste requested in ") +
                             (name.isEmpty() ? QStringLiteral("destination") : name));
    // A sentence that came along with a target replaces the status just set.
    if (paste.fallback) showText(*paste.fallback);
}
