#include "app/capturing/CaptureController.h"

#include "analytics/Analytics.h"
#include "capture/AreaSelectionSession.h"
#include "document/LabError.h"
#include "platform/DesktopFocusService.h"
#include "platform/X11FocusControl.h"
#include "platform/XcbConnection.h"
#include "workflow/PasteBackTarget.h"
#include "workflow/Scheduler.h"

#include <QWidget>

#include <QCoro/QCoroTask>

namespace {

// Gives the front to the application a capture targets. Without the display
// there is no window to give the front to, and the capture that follows says
// what is wrong.
void activateApplication(const RunningApplication& application) {
    try {
        const XcbConnection connection;
        const X11FocusControl windows(connection);
        if (const std::optional<DesktopWindow> window = windows.frontWindowOf(application)) windows.activate(*window);
    } catch (const LabError&) {
    }
}

} // namespace

CaptureController::CaptureController(Shared shared, Editor editor)
    : m_shared(shared), m_editor(std::move(editor)), m_workflow(std::make_unique<CaptureWorkflow>(parts())) {}

CaptureController::~CaptureController() = default;

CaptureWorkflow::Parts CaptureController::parts() {
    const QPointer self(this);
    const auto editor = [self]() -> const Editor* { return self ? &self->m_editor : nullptr; };
    return CaptureWorkflow::Parts{
        m_shared.provider,
        m_shared.engine,
        m_shared.gate,
        m_shared.preferences,
        m_shared.analytics,
        m_shared.resolver,
        m_shared.captureFeedback,
        m_shared.feedback,
        m_shared.errors,
        m_shared.pasteboard,
        areaSelection,
        &m_overlays,
        [self] { return self && self->m_benchmarkRunning; },
        [self] { return self ? self->ownWindows() : QList<QWidget*>(); },
        [editor](bool enabled) {
            if (const Editor* side = editor()) side->setBackendEnabled(enabled);
        },
        [editor] {
            if (const Editor* side = editor()) side->endTextEditing();
        },
        [editor](std::shared_ptr<CaptureDocument> document, const QString& id) {
            if (const Editor* side = editor()) side->setDocument(std::move(document), id);
        },
        [editor](QScreen* screen, double requestedAt, const QString& id, double captureMs) {
            if (const Editor* side = editor()) side->present(screen, requestedAt, id, captureMs);
        },
        [editor] {
            if (const Editor* side = editor()) side->disarmTiming();
        },
        [editor] {
            const Editor* side = editor();
            return side ? side->status() : QString();
        },
        [editor](const QString& text) {
            if (const Editor* side = editor()) side->setStatus(text);
        },
        [editor](const QByteArray& png) {
            if (const Editor* side = editor()) side->writeClipboardPNG(png);
        },
        [rehearsal = m_shared.pasteRehearsal] {
            return PasteBackTarget::captureFocusedTarget(std::make_shared<DesktopFocusService>(), Scheduler::realTime(),
                                                         rehearsal);
        },
        &activateApplication,
    };
}

QList<QWidget*> CaptureController::ownWindows() const {
    QList<QWidget*> windows;
    if (editorStandIn)
        windows.append(editorStandIn);
    else if (QWidget* window = m_editor.window())
        windows.append(window);
    windows.append(m_editor.otherWindows());
    return windows;
}

void CaptureController::capture(CaptureMode mode, CaptureAction action, CaptureSource source) {
    m_workflow->capture({mode, action, source});
}

void CaptureController::setBenchmarkRunning(bool running) {
    m_benchmarkRunning = running;
    m_shared.analytics.setSuppressed(running);
    if (onBenchmarkChange) onBenchmarkChange();
}

namespace {

// A failure here is the same one the first capture then meets and reports,
// so it is not shown twice.
QCoro::Task<> prepareEngine(CaptureEngine& engine) {
    try {
        co_await engine.prepare();
    } catch (const std::exception&) {
    }
}

} // namespace

void CaptureController::prepare() {
    m_overlays.prepare();
    prepareEngine(m_shared.engine);
}
