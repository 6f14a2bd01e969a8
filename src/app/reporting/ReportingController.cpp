/*
 * Ties problem reporting to the rest of the application: shell commands come in here and reach the
 * outbox or the report window, and the window calls back through the same object for the
 * environment, timing rows, links and clipboard. The outbox and report window are made on first
 * use, and the window needs the outbox, so without one the commands do nothing.
 */
#include "app/reporting/ReportingController.h"

#include "app/reporting/LinearConnectionController.h"
#include "app/reporting/ReportEnvironment.h"
#include "app/reporting/SupportReportWindow.h"
#include "capture/CaptureEngine.h"
#include "capture/ClipboardWriter.h"
#include "capture/OperationGate.h"
#include "capture/OwnWindows.h"
#include "platform/BuildInfo.h"
#include "platform/ScreenAccess.h"
#include "platform/WindowFront.h"
#include "settings/Preferences.h"

#include <QDesktopServices>

ReportingController::ReportingController(Shared shared) : m_shared(shared) {}

ReportingController::~ReportingController() {
    // Left to member order, m_linearConnection and m_shared would be destroyed before the window,
    // which is declared ahead of them.
    window.set(nullptr);
    m_linearConnection.reset();
}

std::unique_ptr<SupportReportController> ReportingController::makeWindow(ReportingShell& shell) {
    ReportOutbox* kept = outbox.get();
    if (!kept) return nullptr;
    // Set before the window exists, because openReportingSettings uses this pointer without a
    // check.
    m_shell = &shell;
    // The window goes with this controller, before the objects it reads.
    auto made = std::make_unique<SupportReportWindow>(*kept, m_shared.analytics, *this);
    shell.shareWindowShortcuts(*made);
    m_shared.windows.add(*made);
    return made;
}

void ReportingController::startDelivery() {
    if (ReportOutbox* made = outbox.get()) made->start();
}

void ReportingController::reportProblem() {
    // Tested before window.get(), so a refused command does not make the window either.
    if (m_shared.captureStatus.selecting()) return;
    if (SupportReportController* made = window.get()) made->presentReport();
}

bool ReportingController::canSend() {
    const ReportOutbox* made = outbox.get();
    return made && made->endpoints().hasRelay();
}

void ReportingController::connectLinear(ReportingShell& shell) {
    LinearConnectionController::Services services;
    services.defaults = m_shared.preferences.defaults();
    services.openLink = [this](const QUrl& address) { openLink(address); };
    // The new window is built before the assignment destroys the previous one, so both exist for a
    // moment. Its openLink callback holds this controller, which owns the window.
    m_linearConnection = std::make_unique<LinearConnectionController>(std::move(services));
    shell.shareWindowShortcuts(*m_linearConnection);
    // One of ours: a capture hides it, or keeps it in the picture, as it
    // does the others.
    m_shared.windows.add(*m_linearConnection);
    WindowFront::present(*m_linearConnection);
}

void ReportingController::keepDraft() {
    // Asking isMade first keeps this from making a window just to save a draft.
    if (window.isMade()) window.get()->saveDraft();
}

bool ReportingController::showsSheet() const { return window.isMade() && window.made()->showsSheet(); }

QMap<QString, QString> ReportingController::environment() const {
    const Preferences& preferences = m_shared.preferences;
    // These values fill State by position. The last seven are all bool, so a changed order would
    // still compile and put answers under the wrong labels. The displays come from the default
    // argument, read at this call.
    return ReportEnvironment::snapshot(
        {BuildInfo::version(), BuildInfo::buildNumber(), m_shared.engine.backend().title(), preferences.autoCopy(),
         preferences.autoOpen(), preferences.copyOnEscape(), preferences.trimShadow(), m_shared.operations.isBusy(),
         m_shared.captureStatus.benchmarkRunning(), ScreenAccess::displaysReadable(m_shared.provider)});
}

QCoro::Task<Metrics::RecentRows> ReportingController::recentRows() { return Metrics::shared().recentRows(); }

void ReportingController::openLink(const QUrl& address) { QDesktopServices::openUrl(address); }

void ReportingController::copyText(const QString& text) { ClipboardWriter::copyText(text, m_shared.clipboard); }

void ReportingController::openReportingSettings() { m_shell->showReportingSettings(); }
