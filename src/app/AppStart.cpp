#include "app/AppDelegate.h"

#include "analytics/Analytics.h"
#include "app/ConsentAlert.h"
#include "capture/Metrics.h"
#include "document/LabError.h"
#include "platform/BuildInfo.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QSystemTrayIcon>

#include <QCoro/QCoroTask>

namespace {

// Readies capture buffers and filters in the background. A failure here is
// the same one the first capture then meets and reports, so it is not shown
// twice.
QCoro::Task<> prepareCapture(QPointer<AppDelegate> delegate) {
    try {
        co_await delegate->engine().prepare();
    } catch (const std::exception&) {
    }
}

} // namespace

void AppDelegate::connectHotKeyCallbacks() {
    m_feedback.onOpen = [self = QPointer(this)] {
        if (self) self->m_session->showEditorWindow();
    };
    m_shortcutManager.onAction = [self = QPointer(this)](CaptureAction action) {
        Metrics::shared().record(QStringLiteral("global_hotkey"), {{QStringLiteral("id"), action.rawValue()}});
        if (self) self->hotKeyPressed(action);
    };
    m_shortcutManager.onChange = [self = QPointer(this)] {
        if (self) self->refreshShortcutMenus();
    };
}

void AppDelegate::start() {
    // A settings write that fails here (a read-only settings folder) is
    // shown; the run goes on with the settings it has.
    const auto writingSettings = [this](const std::function<void()>& step) {
        try {
            step();
        } catch (const LabError& error) {
            m_session->controls().status->setText(error.message());
            m_feedback.show(error.message(), nullptr, false);
        }
    };
    AppAppearance::apply(m_preferences.appearanceMode());
    m_analytics.setConsentAlert(&askForAnalyticsConsent);
    writingSettings([this] { m_analytics.start(); });
    buildMenus();
    m_session->buildEditorWindow();
    if (UpdateController* controller = updates.get()) controller->start();
    if (ReportOutbox* outbox = reportOutbox.get()) outbox->start();
    connectHotKeyCallbacks();
    applySmartCaptureSetting();
    m_shortcutManager.start();
    Metrics::shared().record(
        QStringLiteral("launch"),
        {{QStringLiteral("build"), QStringLiteral("%1 (%2)").arg(BuildInfo::version()).arg(BuildInfo::buildNumber())},
         {QStringLiteral("display_count"), qint64(QGuiApplication::screens().size())}});
    // Without a tray to hold the status menu, its commands are in the editor
    // window's menus: the window shows, so capturing stays within reach.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        m_session->showEditorWindow();
        m_session->controls().status->setText(
            QStringLiteral("No system tray found: the capture commands are in this window's menus."));
    }
    if (!m_shortcutManager.errorMessage().isEmpty()) {
        m_errors->presentOperationError(LabError(m_shortcutManager.errorMessage()), false,
                                        QStringLiteral("hotkey_registration"));
    }
    m_capturing->overlays().prepare();
    prepareCapture(this);
    writingSettings([this] { m_analytics.presentConsentPrompt(); });
}
