/*
 * Reads the colour of one image pixel and puts its hex code on the clipboard. sampleColour() takes
 * the operation gate and packs what the job needs into a SampleRequest. runSample() picks the
 * pixel on a worker and, once back, hands it to copySampledColour() only if the document, its
 * revision and the tool are still the same. The gate's token travels in the request, and
 * runSample() gives it back on success, failure and a dropped result alike.
 */
#include "app/editing/EditorSampling.h"

#include "app/editing/EditorSession.h"
#include "capture/OperationGate.h"
#include "workflow/OperationErrors.h"

#include "analytics/Analytics.h"
#include "base/OnWorker.h"
#include "capture/ClipboardWriter.h"
#include "capture/ImageClipboard.h"
#include "document/CaptureDocument.h"
#include "editor/ColourSampling.h"
#include "platform/Pasteboard.h"

#include <cmath>

EditorSampling::EditorSampling(EditorSession& session, const EditorTransferServices& services)
    : m_session(session), m_analytics(services.analytics), m_gate(services.gate), m_errors(services.errors),
      m_clipboard(services.clipboard), m_colourSampling(new ColourSampling(session.canvas())) {}

void EditorSampling::sampleColour(QPointF imagePoint) {
    const auto document = m_session.canvas()->document();
    if (m_session.benchmarkRunning() || !document) return;
    // No token means the gate did not admit this operation, and the click is dropped without a
    // message.
    const auto token = m_gate.begin();
    if (!token) return;
    // The clipboard's change count as of the click: the click came through
    // the event loop after every clipboard change announced before it, and a
    // change announced later is newer content, which the copy keeps.
    const SampleRequest request{*token,
                                document->renderSnapshot(),
                                {document->id(), document->revision()},
                                m_clipboard.pasteboard().changeCount(),
                                m_colourSampling->currentSampleImage(),
                                imagePoint};
    m_session.statusLine().show({QStringLiteral("Sampling image colour…"), EditorStatusLine::Kind::message});
    // The task is not awaited. runSample() takes the request by value, so its copy lives in the
    // coroutine after this function has returned.
    runSample(this, request);
}

QCoro::Task<> EditorSampling::runSample(EditorSampling* self, SampleRequest request) {
    SampledColour colour;
    try {
        colour = co_await onWorker(self, [request] {
            // An image already at hand spares the render; a null one means the snapshot is
            // rendered here, on the worker.
            const QImage image = request.image.isNull() ? request.snapshot.render() : request.image;
            return SampledColour::samplePixel(request.point, image);
        });
    } catch (const std::exception& error) {
        self->m_errors.presentOperationError(error, false, QStringLiteral("operation"));
        self->m_gate.finish(request.token);
        co_return;
    }
    // Looked up again after the wait, since the canvas may hold another document or none by now.
    // An edit raises no error here: the differing revision just discards the colour.
    const auto& document = self->m_session.canvas()->document();
    const bool current = self->m_gate.isCurrent(request.token) && document &&
                         document->id() == request.key.documentID && document->revision() == request.key.revision &&
                         self->m_session.canvas()->tool() == CanvasTool::sample;
    if (current) self->copySampledColour(colour, request);
    self->m_gate.finish(request.token);
}

void EditorSampling::copySampledColour(const SampledColour& colour, const SampleRequest& request) {
    // With alpha 0 there is no visible colour to name, so the clipboard keeps what it had.
    if (colour.alpha == 0) {
        m_session.statusLine().show(
            {QStringLiteral("Transparent pixel · no RGB colour copied"), EditorStatusLine::Kind::message});
        return;
    }
    try {
        // The result came back through the event loop, which has counted
        // the clipboard changes other programs announced meanwhile; no loop
        // of our own runs while the gate is held.
        ClipboardWriter::copyColour(colour.hexString(), m_clipboard.pasteboard(), request.changeCount);
    } catch (const std::exception& error) {
        // Returning here keeps a failed copy from being counted or announced as copied.
        m_errors.presentOperationError(error, false, QStringLiteral("operation"));
        return;
    }
    m_analytics.track(AnalyticsEvent::colour,
                      {{AnalyticsField::documentID, request.key.documentID.toString(QUuid::WithoutBraces).toUpper()}});
    // Flooring turns the click's position into a pixel index: a point at 12.7, 3.2 is reported as
    // pixel 12, 3.
    m_session.statusLine().show({QStringLiteral("%1 copied · sRGB · pixel %2, %3 · alpha %4%")
                                     .arg(colour.hexString())
                                     .arg(qint64(std::floor(request.point.x())))
                                     .arg(qint64(std::floor(request.point.y())))
                                     .arg(colour.alphaPercent()),
                                 EditorStatusLine::Kind::message});
}
