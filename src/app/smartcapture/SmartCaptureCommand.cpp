#include "app/smartcapture/SmartCaptureCommand.h"

#include "analytics/Analytics.h"
#include "capture/CaptureWindowPolicy.h"
#include "capture/OperationGate.h"
#include "capture/OwnWindows.h"
#include "capture/WindowTargetResolver.h"
#include "document/CaptureDocument.h"
#include "document/LabError.h"
#include "platform/CaptureProvider.h"
#include "platform/Clock.h"
#include "settings/Preferences.h"
#include "smartcapture/CropGeometry.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/CaptureStatus.h"
#include "workflow/DisplayLayout.h"
#include "workflow/FeedbackController.h"
#include "workflow/OperationErrors.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

SmartCaptureCommand::SmartCaptureCommand(Shared shared, SmartCaptureController::Services services)
    : services(std::move(services)), m_shared(shared) {}

SmartCaptureCommand::~SmartCaptureCommand() = default;

void SmartCaptureCommand::start(CaptureSource command) {
    emit requested(command);
    if (!m_shared.preferences.experimentalSmartCapture()) return;
    if (m_shared.status.benchmarkRunning()) return;
    if (m_shared.editor.showsSheet()) return;
    QScreen* screen = screenUnderPointer();
    if (!screen) return;
    const std::optional<QUuid> token = m_shared.gate.begin();
    if (!token) return;
    const double requestedAt = Clock::systemUptime();
    const std::optional<RunningApplication> frontmost = m_shared.provider.frontmostApplication();

    QList<CaptureWindowPolicy::OwnWindow> own;
    for (QWidget* window : m_shared.windows.all())
        if (window) own.append(CaptureWindowPolicy::OwnWindow::of(*window));
    const CaptureWindowPolicy policy(frontmost ? std::optional(frontmost->processID) : std::nullopt,
                                     CaptureWindowPolicy::ownProcessID(), own);
    const bool includesOwn = policy.includesOwnWindows();
    const std::optional<RunningApplication> target = m_shared.resolver.targetApplication(frontmost, includesOwn);
    try {
        if (!target || !AXReader::isInspectableProcess(target->processID)) throw LabError(restrictedMessage);
        const WindowCandidate window = WindowTargetResolver::resolveWindow(
            m_shared.provider, target, includesOwn ? std::optional(policy.includedOwnWindowIDs) : std::nullopt);
        const QString name = target->executableName();
        present({window.id, window.pid, name.isEmpty() ? QStringLiteral("Window") : name,
                 CropRect::fromQRectF(window.bounds)},
                screen, *token, requestedAt, command);
    } catch (const std::exception& error) {
        m_shared.gate.finish(*token);
        m_shared.errors.presentOperationError(error);
    }
}

void SmartCaptureCommand::present(const WindowSource& source, QScreen* screen, const QUuid& token, double requestedAt,
                                  CaptureSource command) {
    m_shared.editor.endTextEditing();
    m_shared.captureFeedback.reset(true);
    m_shared.feedback.close();
    const CaptureDelivery delivery = m_shared.preferences.delivery(CaptureAction::smart);
    m_shared.analytics.startOperation(AnalyticsEvent::captureStart, token,
                                      {{AnalyticsField::mode, QStringLiteral("window")},
                                       {AnalyticsField::source, command.rawValue()},
                                       {AnalyticsField::backend, QStringLiteral("configured")},
                                       {AnalyticsField::autoCopy, delivery.output.copiesToClipboard()},
                                       {AnalyticsField::autoOpen, delivery.openEditor}});
    const QPointer self(this);
    const QPointer<QScreen> kept(screen);
    // A controller still open (a report that never came) goes with its window.
    release();
    m_controller = std::make_unique<SmartCaptureController>(
        services,
        [self, token, kept, requestedAt, delivery](std::optional<SmartCaptureResult> result) {
            if (self) self->finished(std::move(result), token, kept, requestedAt, delivery);
        },
        [self, token](const std::exception& error) {
            if (self) self->failed(error, token);
        });
    m_controller->start(source);
}

void SmartCaptureCommand::cancel() {
    if (m_controller) m_controller->cancelCapture();
}

void SmartCaptureCommand::release() {
    if (m_controller) m_controller.release()->deleteLater();
}

void SmartCaptureCommand::failed(const std::exception& error, const QUuid& token) {
    if (!m_shared.gate.isCurrent(token)) return;
    release();
    m_shared.analytics.failOperation(AnalyticsEvent::captureFail, token, error);
    m_shared.captures.endOperation(token);
    m_shared.errors.presentOperationError(error);
}

void SmartCaptureCommand::finished(std::optional<SmartCaptureResult> result, const QUuid& token,
                                   QPointer<QScreen> screen, double requestedAt, const CaptureDelivery& delivery) {
    if (!m_shared.gate.isCurrent(token)) return;
    release();
    if (!result) {
        m_shared.analytics.finishOperation(AnalyticsEvent::captureCancel, token,
                                           {{AnalyticsField::outcome, QStringLiteral("selection_cancelled")}});
        m_shared.captures.endOperation(token);
        return;
    }
    std::shared_ptr<CaptureDocument> document;
    try {
        document = result->makeDocument();
    } catch (const std::exception& error) {
        m_shared.analytics.failOperation(AnalyticsEvent::captureFail, token, error);
        m_shared.captures.endOperation(token);
        m_shared.errors.presentOperationError(error);
        return;
    }
    // The delivery makes its own document of the whole window with the crop
    // applied; this one gives the cropped pixels.
    m_shared.captures.deliver({.image = document->image(),
                               .screen = screenFor(result->sourceBounds, screen),
                               .requestedAt = requestedAt,
                               .token = token,
                               .delivery = delivery,
                               .uncroppedImage = result->original,
                               .crop = result->crop.toQRectF(),
                               .sourceScale = result->sourceScale()});
}

QScreen* SmartCaptureCommand::screenFor(const CropRect& bounds, QScreen* fallback) {
    QScreen* best = nullptr;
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
