#include "app/capturing/CaptureController.h"

#include "analytics/Analytics.h"
#include "document/LabError.h"
#include "platform/AccessibilitySwitch.h"
#include "platform/DesktopFocusService.h"
#include "platform/X11FocusControl.h"
#include "platform/XcbConnection.h"
#include "workflow/PasteBackTarget.h"
#include "workflow/Scheduler.h"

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

CaptureController::CaptureController(CaptureServices services, Shared shared)
    : m_services(services), m_shared(std::move(shared)),
      m_workflow(std::make_unique<CaptureWorkflow>(m_services, parts())) {
    // Capture and paste needs to know where the user typed before its
    // shortcut's grab hides it, from the first time on.
    AccessibilitySwitch::followFocusWhenOn(m_shared.accessibility);
}

CaptureController::~CaptureController() = default;

CaptureWorkflow::Parts CaptureController::parts() {
    return CaptureWorkflow::Parts{
        .engine = m_shared.engine,
        .clipboard = m_shared.clipboard,
        .overlays = m_overlays,
        .editor = m_shared.editor,
        .status = *this,
        .capturePasteTarget =
            [this, &accessibility = m_shared.accessibility, rehearsal = m_shared.pasteRehearsal] {
                return PasteBackTarget::captureFocusedTarget(std::make_shared<DesktopFocusService>(accessibility),
                                                             Scheduler::realTime(), this, rehearsal);
            },
        .activateApplication = &activateApplication,
    };
}

void CaptureController::capture(CaptureMode mode, CaptureAction action, CaptureSource source) {
    const CaptureRequest request{mode, action, source};
    emit requested(request);
    m_workflow->capture(request);
}

void CaptureController::setBenchmarkRunning(bool running) {
    m_benchmarkRunning = running;
    m_services.analytics.setSuppressed(running);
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
