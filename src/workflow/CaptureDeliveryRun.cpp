/*
 * Carries one captured image to its outcome: it checks the size, publishes a document, then
 * copies, saves, opens the editor, acknowledges and pastes as the delivery asks. Encoding and file
 * writing are awaited on a worker, so the operation can end meanwhile; the token is therefore
 * checked against the gate again before later steps. A failed copy or save is kept as an exception
 * pointer and does not stop the other of the two. Each co_return comes after endOperation(token),
 * which a new exit must keep up.
 */
#include "workflow/CaptureWorkflow.h"

#include "analytics/Analytics.h"
#include "capture/ImageFiles.h"
#include "capture/Metrics.h"
#include "capture/OnWorker.h"
#include "capture/OperationGate.h"
#include "document/CaptureDocument.h"
#include "document/ImageBudget.h"
#include "document/LabError.h"
#include "platform/Pasteboard.h"
#include "settings/Preferences.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/FeedbackController.h"
#include "workflow/OperationErrors.h"
#include "workflow/PasteBackTarget.h"

namespace {

// bytes is the size of the data handed to the writer, not a size read back from the disk.
struct SavedFile {
    QString path;
    qint64 bytes = 0;
};

// Rethrowing is the way to get at a stored exception's type. The pointer must not be null, and a
// failure that is no std::exception gives an empty text.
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
    // The failure must not be null. One that is no std::exception is replaced by a general
    // LabError, so use is called in either case.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        use(error);
    } catch (...) {
        use(LabError(QStringLiteral("The image could not be delivered. Try again.")));
    }
}

// Used only when the copy has not failed, so wantsClipboard can stand for "copied" here.
QString statusSuffix(bool wantsClipboard, bool saved) {
    if (wantsClipboard) return saved ? QStringLiteral(" · Copied and saved") : QStringLiteral(" · Copied");
    return saved ? QStringLiteral(" · Saved") : QStringLiteral(" · Captured");
}

} // namespace

// The image is taken by value, so it lives in the coroutine's frame and stays valid across the
// waits.
QCoro::Task<CaptureOutcome> CaptureWorkflow::deliver(CapturedImage captured) {
    const QUuid token = captured.token;
    const QString captureID = token.toString(QUuid::WithoutBraces).toUpper();
    Analytics& analytics = m_parts.analytics;
    try {
        // Checked before a document is published, so a refused image leaves the current document
        // in place.
        ImageBudget::validate(captured.image.width(), captured.image.height());
    } catch (const std::exception& error) {
        analytics.failOperation(AnalyticsEvent::captureFail, token, error);
        m_parts.errors.presentOperationError(error);
        endOperation(token);
        co_return CaptureOutcome{CaptureOutcome::failed, OperationErrors::message(error)};
    }
    if (!m_parts.gate.isCurrent(token)) {
        // Whoever ended the operation left its timed analytics open.
        analytics.finishOperation(AnalyticsEvent::captureCancel, token);
        endOperation(token);
        co_return CaptureOutcome{CaptureOutcome::dropped, {}};
    }
    // The capture's own scale comes first, then the screen's pixel ratio, then 1.
    const double scale = captured.sourceScale.value_or(captured.screen ? captured.screen->devicePixelRatio() : 1.0);
    // The uncropped image is preferred, since the crop is applied to the document itself just
    // below.
    auto document = std::make_shared<CaptureDocument>(captured.uncroppedImage.value_or(captured.image), scale);
    // A crop equal to the present bounds needs no call, so a refusal counts as a failure only when
    // there was something to change.
    if (captured.crop && *captured.crop != document->cropBounds() && !document->crop(*captured.crop)) {
        const LabError error(QStringLiteral("The smart crop is no longer valid. Try again."));
        analytics.failOperation(AnalyticsEvent::captureFail, token, error);
        m_parts.errors.presentOperationError(error);
        endOperation(token);
        co_return CaptureOutcome{CaptureOutcome::failed, error.message()};
    }
    document->analyticsSource = QStringLiteral("capture");
    const CaptureDelivery delivery = captured.delivery.value_or(m_parts.preferences.delivery(CaptureAction::full));
    const bool wantsClipboard = delivery.output.copiesToClipboard();
    // The clipboard's PNG is encoded before anything else is done here: on
    // two cores its bands would otherwise wait for the editor's hand-over.
    // The PNG is encoded once and serves the clipboard, a PNG file and later
    // copies.
    const RenderSnapshot snapshot = document->renderSnapshot();
    // A task runs at once up to its first wait, so the encode starts here.
    std::optional<QCoro::Task<QByteArray>> encoding;
    // The lambda holds its own snapshot and does not refer to the coroutine's locals.
    if (wantsClipboard) encoding.emplace(onWorker([snapshot] { return snapshot.pngData(); }));
    // The document is set before the first wait. If the operation is dropped later, this function
    // does not take it back.
    m_parts.setDocument(document, captureID);
    // Taken once, before any wait, so both exports start from the same figures.
    const AnalyticsProperties summary = documentSummary(*document);
    analytics.finishOperation(AnalyticsEvent::captureEnd, token, summary);
    const auto exportProperties = [&summary](const QString& destination) {
        AnalyticsProperties properties = summary;
        properties.insert(AnalyticsField::destination, destination);
        properties.insert(AnalyticsField::source, QStringLiteral("automatic"));
        return properties;
    };

    // The clipboard first, so its latency never includes the save.
    QByteArray png;
    std::exception_ptr copyError;
    bool onClipboard = false;
    qint64 changeCount = 0;
    if (wantsClipboard) {
        // Each export has its own id, apart from the capture's token, whose analytics operation
        // has already finished above.
        const QUuid exportID = QUuid::createUuid();
        analytics.startOperation(AnalyticsEvent::exportStart, exportID, exportProperties(QStringLiteral("clipboard")));
        try {
            // A failure is stored and not handled in place, because the editor, acknowledgement
            // and paste steps below depend on it too.
            png = co_await std::move(*encoding);
        } catch (...) {
            copyError = std::current_exception();
        }
        // Without this check an operation that ended during the encode would still write to the
        // clipboard. A failed encode writes nothing, so it goes on to the error path and meets the
        // gate check after the save.
        if (!copyError && !m_parts.gate.isCurrent(token)) {
            analytics.finishOperation(AnalyticsEvent::exportCancel, exportID);
            endOperation(token);
            co_return CaptureOutcome{CaptureOutcome::dropped, {}};
        }
        if (!copyError) {
            // Stored before the clipboard write, so the bytes stay available for later copies even
            // if that write throws.
            m_encoded = {document->id(), document->revision(), png};
            try {
                m_parts.writeClipboardPNG(png);
            } catch (...) {
                copyError = std::current_exception();
            }
        }
        if (copyError) {
            withError(copyError, [&](const std::exception& error) {
                analytics.failOperation(AnalyticsEvent::exportFail, exportID, error);
            });
        } else {
            // Read straight after the write with no wait between, so that it belongs to this copy;
            // the paste step passes it to the target.
            changeCount = m_parts.pasteboard.changeCount();
            const double readyMs = Metrics::elapsedMilliseconds(captured.requestedAt);
            analytics.finishOperation(
                AnalyticsEvent::exportEnd, exportID,
                {{AnalyticsField::bytes, qint64(png.size())}, {AnalyticsField::readyDuration, readyMs}});
            Metrics::shared().record(QStringLiteral("capture_clipboard_ready"),
                                     {{QStringLiteral("capture_id"), captureID},
                                      {QStringLiteral("ms_since_request"), readyMs},
                                      {QStringLiteral("png_bytes"), qint64(png.size())},
                                      {QStringLiteral("width"), captured.image.width()},
                                      {QStringLiteral("height"), captured.image.height()}});
            onClipboard = true;
        }
    }

    std::exception_ptr saveError;
    bool saved = false;
    if (delivery.output.savesToFolder()) {
        const QUuid exportID = QUuid::createUuid();
        analytics.startOperation(AnalyticsEvent::exportStart, exportID, exportProperties(QStringLiteral("file")));
        const CaptureFileFormat format = delivery.format;
        if (!delivery.folder) {
            // Made without a throw, so a missing folder takes the same path as a failed write.
            saveError = std::make_exception_ptr(LabError(folderUnavailableMessage));
        } else {
            // Only a PNG file can reuse the clipboard's bytes. For another format, or when no copy
            // was wanted or its encoding failed, this is empty and the worker encodes from the
            // snapshot.
            const QByteArray encoded = format == CaptureFileFormat::png ? png : QByteArray();
            SavedFile file;
            try {
                // An operation that ends during the write does not call it off: the file and its
                // analytics stay, and only the steps after the gate check below are dropped.
                file = co_await onWorker([snapshot, encoded, folder = *delivery.folder, format] {
                    const QByteArray data = encoded.isEmpty() ? snapshot.encodedData(format) : encoded;
                    return SavedFile{ImageFiles::write(data, folder, format), data.size()};
                });
            } catch (...) {
                saveError = std::current_exception();
            }
            if (!saveError) {
                AnalyticsProperties properties;
                if (format == CaptureFileFormat::png) properties.insert(AnalyticsField::bytes, file.bytes);
                analytics.finishOperation(AnalyticsEvent::exportEnd, exportID, properties);
                saved = true;
            }
        }
        if (saveError) {
            withError(saveError, [&](const std::exception& error) {
                analytics.failOperation(AnalyticsEvent::exportFail, exportID, error);
            });
        }
    }
    // The last check before the editor, the status and the feedback. No wait follows until the
    // paste, so those steps run in one piece.
    if (!m_parts.gate.isCurrent(token)) {
        endOperation(token);
        co_return CaptureOutcome{CaptureOutcome::dropped, {}};
    }

    QScreen* const screen = captured.screen;
    const auto presentCopyFailure = [&] {
        withError(copyError,
                  [&](const std::exception& error) { m_parts.errors.presentCopyFailure(error, *document, screen); });
    };
    if (delivery.openEditor) {
        m_parts.presentEditor(screen, captured.requestedAt, captureID, captured.captureMs);
        // After a failed save this still adds " · Copied" or " · Captured", but the status is then
        // replaced by the fuller text below.
        if (copyError)
            presentCopyFailure();
        else
            m_parts.setStatus(m_parts.status() + statusSuffix(wantsClipboard, saved));
    } else {
        m_parts.disarmEditorTiming();
        if (copyError) presentCopyFailure();
    }

    // The outcome counts as delivered even when the copy or the save failed; the failure shows
    // only in the message. If both failed, the save's text replaces the copy's.
    CaptureOutcome outcome{CaptureOutcome::delivered, copyError ? messageOf(copyError) : QString()};
    if (saveError) {
        // Removes an earlier capture's acknowledgement, so that it does not stand beside the
        // failure text, and ends its burst.
        m_parts.captureFeedback.reset(true);
        // With a good copy this reads "Screenshot retained and copied. Saving failed: " and the
        // reason; otherwise " and copied" is left out.
        const QString text = QStringLiteral("Screenshot retained") +
                             (wantsClipboard && !copyError ? QStringLiteral(" and copied") : QString()) +
                             QStringLiteral(". Saving failed: ") + messageOf(saveError);
        m_parts.setStatus(text);
        m_parts.feedback.show(text, screen);
        outcome.message = text;
    } else if (!copyError) {
        // The clipboard wins over the save: a capture both copied and saved is acknowledged as
        // copied and so can count in a burst.
        const CaptureAcknowledgement acknowledged = wantsClipboard ? CaptureAcknowledgement::copied
                                                    : saved        ? CaptureAcknowledgement::saved
                                                                   : CaptureAcknowledgement::captured;
        m_parts.captureFeedback.acknowledge(acknowledged, m_parts.preferences.notchFeedback());
    }

    if (delivery.requestsPaste && !copyError) {
        const auto showText = [&](const QString& text) {
            m_parts.setStatus(text);
            m_parts.feedback.show(text, screen);
        };
        // With copyError ruled out, onClipboard is false only if the delivery did not ask for a
        // copy. Nothing can be pasted then, and the fallback text is all that is shown.
        if (!delivery.pasteTarget || !onClipboard) {
            if (delivery.pasteFallback) showText(*delivery.pasteFallback);
        } else {
            std::exception_ptr pasteError;
            try {
                // The predicate lets the target ask during its wait whether the operation is still
                // current. It holds the gate by reference, so the gate must outlive the paste.
                co_await delivery.pasteTarget->restoreAndPaste(
                    m_parts.pasteboard, changeCount, [&gate = m_parts.gate, token] { return gate.isCurrent(token); });
            } catch (...) {
                pasteError = std::current_exception();
            }
            if (pasteError) {
                showText(messageOf(pasteError));
                // Replaces the text of a failed save, if there was one.
                outcome.message = messageOf(pasteError);
            } else {
                const QString name = delivery.pasteTarget->destination().name;
                m_parts.setStatus(QStringLiteral("Copied · Paste requested in ") +
                                  (name.isEmpty() ? QStringLiteral("destination") : name));
                // showText sets the status as well, so a fallback replaces the line set just
                // above.
                if (delivery.pasteFallback) showText(*delivery.pasteFallback);
            }
        }
    }
    // The operation stays open through the paste, whose predicate asks about this token.
    endOperation(token);
    co_return outcome;
}
