/*
 * Runs a Smart Capture from the request to the delivery. Admission yields a token; present then
 * closes what is in the way and opens a controller with two callbacks that carry the token back.
 * finished and failed drop a report whose token is no longer current, otherwise let the controller
 * go and either deliver the image or end the operation.
 */
#include "app/smartcapture/SmartCaptureCommand.h"

#include "analytics/Analytics.h"
#include "capture/CaptureMode.h"
#include "capture/CaptureWindowPolicy.h"
#include "capture/OperationGate.h"
#include "capture/WindowTargetResolver.h"
#include "document/LabError.h"
#include "hotkeys/CaptureAction.h"
#include "platform/CaptureProvider.h"
#include "platform/Clock.h"
#include "settings/Preferences.h"
#include "smartcapture/CropGeometry.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/FeedbackController.h"
#include "workflow/OperationErrors.h"

#include <QGuiApplication>
#include <QScreen>

SmartCaptureCommand::SmartCaptureCommand(CaptureServices services, Shared shared,
                                         SmartCaptureController::Services windowServices)
    : windowServices(std::move(windowServices)), m_services(services), m_shared(shared) {}

SmartCaptureCommand::~SmartCaptureCommand() = default;

void SmartCaptureCommand::start(CaptureSource command) {
    emit requested(command);
    // The switch is tested here but not in startOn, which relies on admission alone.
    if (!m_services.preferences.experimentalSmartCapture()) return;
    const std::optional<CaptureAdmission> admission =
        m_shared.workflow.admit({CaptureMode::window, CaptureAction::smart, command});
    if (!admission) return;
    // Taken before the window is looked up, so the time that takes counts towards the capture's.
    const double requestedAt = Clock::systemUptime();
    const bool includesOwn = admission->policy.includesOwnWindows();
    const std::optional<RunningApplication> target =
        m_services.resolver.targetApplication(admission->frontmost, includesOwn);
    try {
        // A missing target is tested first, as its process ID is read next. The throw lands in the
        // catch below, so it ends like a window that cannot be resolved.
        if (!target || !AXReader::isInspectableProcess(target->processID)) throw LabError(restrictedMessage);
        const WindowCandidate window = WindowTargetResolver::resolveWindow(
            m_services.provider, target,
            includesOwn ? std::optional(admission->policy.includedOwnWindowIDs) : std::nullopt);
        const QString name = target->executableName();
        present({window.id, window.pid, name.isEmpty() ? QStringLiteral("Window") : name,
                 CropRect::fromQRectF(window.bounds)},
                admission->pointerScreen, admission->token, requestedAt, command);
    } catch (const std::exception& error) {
        // The admitted token has to go back here, or the gate would go on holding it after the
        // error.
        m_services.gate.finish(admission->token);
        m_services.errors.presentOperationError(error);
    }
}

bool SmartCaptureCommand::startOn(const WindowSource& source, CaptureSource command) {
    const std::optional<CaptureAdmission> admission =
        m_shared.workflow.admit({CaptureMode::window, CaptureAction::smart, command});
    if (!admission) return false;
    present(source, admission->pointerScreen, admission->token, Clock::systemUptime(), command);
    return true;
}

void SmartCaptureCommand::present(const WindowSource& source, QScreen* screen, const QUuid& token, double requestedAt,
                                  CaptureSource command) {
    m_shared.editor.endTextEditing();
    m_services.captureFeedback.reset(true);
    m_services.feedback.close();
    // Read once and carried by the callback, so a preference changed while the window is open
    // affects neither this capture nor what analytics recorded for it.
    const CaptureDelivery delivery = m_services.preferences.delivery(CaptureAction::smart);
    m_services.analytics.startOperation(AnalyticsEvent::captureStart, token,
                                        {{AnalyticsField::mode, QStringLiteral("window")},
                                         {AnalyticsField::source, command.rawValue()},
                                         {AnalyticsField::backend, QStringLiteral("configured")},
                                         {AnalyticsField::autoCopy, delivery.output.copiesToClipboard()},
                                         {AnalyticsField::autoOpen, delivery.openEditor}});
    // The report can come long after this call, when the command or the display may be gone;
    // guarded pointers then read as null.
    const QPointer self(this);
    const QPointer<QScreen> kept(screen);
    // A controller still open (a report that never came) goes with its window.
    release();
    m_controller = std::make_unique<SmartCaptureController>(
        windowServices,
        [self, token, kept, requestedAt, delivery](std::optional<SmartCaptureResult> result) {
            if (self) self->finished(std::move(result), token, kept, requestedAt, delivery);
        },
        [self, token](const std::exception& error) {
            if (self) self->failed(error, token);
        });
    // Started after m_controller is set, so that a report made during start finds the controller
    // to release.
    m_controller->start(source);
}

void SmartCaptureCommand::cancel() {
    // The controller reports an empty result, which reaches finished; there the token is ended and
    // the controller released.
    if (m_controller) m_controller->cancelCapture();
}

void SmartCaptureCommand::release() {
    // The report is made from inside a controller method, so deleting the controller here would
    // destroy it under its own call. The pointer is emptied at once and the deletion left to the
    // event loop.
    if (m_controller) m_controller.release()->deleteLater();
}

void SmartCaptureCommand::failed(const std::exception& error, const QUuid& token) {
    // The operation of a stale token has already ended, and its report must not release a
    // controller or end an operation that came later.
    if (!m_services.gate.isCurrent(token)) return;
    release();
    m_services.analytics.failOperation(AnalyticsEvent::captureFail, token, error);
    m_shared.workflow.endOperation(token);
    m_services.errors.presentOperationError(error);
}

void SmartCaptureCommand::finished(std::optional<SmartCaptureResult> result, const QUuid& token,
                                   QPointer<QScreen> screen, double requestedAt, const CaptureDelivery& delivery) {
    if (!m_services.gate.isCurrent(token)) return;
    release();
    // An empty result is a cancellation: it ends the operation and shows no error.
    if (!result) {
        m_services.analytics.finishOperation(AnalyticsEvent::captureCancel, token,
                                             {{AnalyticsField::outcome, QStringLiteral("selection_cancelled")}});
        m_shared.workflow.endOperation(token);
        return;
    }
    // The delivery makes the one document: the whole window, the crop applied.
    m_shared.workflow.deliver({.image = result->original,
                               .screen = screenFor(result->sourceBounds, screen),
                               .requestedAt = requestedAt,
                               .token = token,
                               .delivery = delivery,
                               .crop = result->crop.toQRectF(),
                               .sourceScale = result->sourceScale()});
}

// Compares the visible areas. Bounds 400 wide and 100 high from x 1800, across two displays each
// 1920 wide, show 120 × 100 = 12000 on the left one and 280 × 100 = 28000 on the right, which is
// taken.
QScreen* SmartCaptureCommand::screenFor(const CropRect& bounds, QScreen* fallback) {
    QScreen* best = nullptr;
    // Starts below zero so that a display with an area of 0 can still be chosen.
    double bestArea = -1;
    for (QScreen* screen : QGuiApplication::screens()) {
        const double area = CropGeometry::area(bounds.intersected(CropRect::fromQRectF(QRectF(screen->geometry()))));
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best ? best : fallback;
}
