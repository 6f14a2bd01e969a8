/*
 * Makes the problem report window and the tracker connection window, and gives each callbacks into
 * the delegate instead of the delegate itself. The callbacks hold a guarded pointer, so a window
 * that outlives the delegate gets empty answers.
 */
#include "app/AppDelegate.h"

#include "app/reporting/LinearConnectionController.h"
#include "app/reporting/ReportEnvironment.h"
#include "app/reporting/SupportReportWindow.h"
#include "capture/ClipboardWriter.h"
#include "platform/BuildInfo.h"
#include "platform/ScreenAccess.h"

std::unique_ptr<SupportReportController> AppDelegate::makeReportWindow() {
    ReportOutbox* outbox = reportOutbox.get();
    // Reports need an outbox; without one the result is null, which the caller has to expect.
    if (!outbox) return nullptr;
    const QPointer self(this);
    SupportReportWindow::Outside outside;
    // Settings, busy state and display access are read each time this is called, so a report
    // describes the moment it asks and not the moment the window was made.
    outside.environment = [self] {
        if (!self) return QMap<QString, QString>{};
        const Preferences& preferences = self->m_preferences;
        return ReportEnvironment::snapshot(
            {BuildInfo::version(), BuildInfo::buildNumber(), self->m_engine.backend().title(), preferences.autoCopy(),
             preferences.autoOpen(), preferences.copyOnEscape(), preferences.trimShadow(), self->isBusy(),
             self->m_capturing->benchmarkRunning(), ScreenAccess::displaysReadable(*self->m_provider)});
    };
    outside.openLink = [self](const QUrl& address) {
        if (self && self->openLink) self->openLink(address);
    };
    outside.copyText = [](const QString& text) {
        ClipboardWriter::copyText(text, ClipboardWriter::generalPasteboard());
    };
    outside.openReportingSettings = [self] {
        if (!self) return;
        // Settings are shown before their controller is asked for, and the page is selected only
        // if there is one.
        self->showSettings();
        if (SettingsController* settings = self->shell().settingsController())
            settings->selectPage(SettingsController::reporting);
    };
    auto window = std::make_unique<SupportReportWindow>(*outbox, m_analytics, std::move(outside));
    m_shell->shareWindowShortcuts(*window);
    return window;
}

void AppDelegate::connectLinear() {
    const QPointer self(this);
    LinearConnectionController::Services services;
    services.defaults = m_preferences.defaults();
    services.openLink = [self](const QUrl& address) {
        if (self && self->openLink) self->openLink(address);
    };
    // The previous window goes with its controller.
    m_linearConnection = std::make_unique<LinearConnectionController>(std::move(services));
    // Showing alone may leave the window behind others, so it is also raised and given the focus.
    m_linearConnection->show();
    m_linearConnection->raise();
    m_linearConnection->activateWindow();
}
