#include "app/shell/ShellController.h"

#include "analytics/Analytics.h"
#include "app/shell/ConsentAlert.h"
#include "app/shell/ReopenCheck.h"
#include "capture/ImageFiles.h"
#include "capture/OwnWindows.h"
#include "diagnostics/Metrics.h"
#include "document/LabError.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/BuildInfo.h"
#include "platform/DefaultsStore.h"
#include "platform/WindowFront.h"
#include "settings/AppAppearance.h"
#include "settings/Preferences.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/CaptureFeedbackPreview.h"
#include "workflow/FeedbackController.h"
#include "workflow/OperationErrors.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>

#include <thread>

void ShellController::connectHotKeyCallbacks() {
    const QPointer self(this);
    m_shared.feedback.onOpen = [self] {
        if (self) self->m_sides.editor.showEditorWindow();
    };
    m_shared.shortcuts.onAction = [self](CaptureAction action) {
        Metrics::shared().record(QStringLiteral("global_hotkey"), {{QStringLiteral("id"), action.rawValue()}});
        if (self) self->hooks.hotKeyPressed(action);
    };
    m_shared.shortcuts.onChange = [self] {
        if (self) self->refreshShortcutMenus();
    };
}

void ShellController::start() {
    // A settings write that fails here (a read-only settings folder) is
    // shown; the run goes on with the settings it has.
    const auto writingSettings = [this](const std::function<void()>& step) {
        try {
            step();
        } catch (const LabError& error) {
            m_sides.editor.setStatus(error.message());
            m_shared.feedback.show(error.message(), nullptr, false);
        }
    };
    AppAppearance::apply(m_shared.preferences.appearanceMode());
    m_shared.analytics.setConsentAlert(&askForAnalyticsConsent);
    writingSettings([this] { m_shared.analytics.start(); });
    buildMenus();
    m_sides.editor.buildEditorWindow();
    if (UpdateController* controller = updates.get()) controller->start();
    m_sides.reporting.startDelivery();
    connectHotKeyCallbacks();
    applySmartCaptureSetting();
    m_shared.shortcuts.start();
    Metrics::shared().record(
        QStringLiteral("launch"),
        {{QStringLiteral("build"), QStringLiteral("%1 (%2)").arg(BuildInfo::version()).arg(BuildInfo::buildNumber())},
         {QStringLiteral("display_count"), qint64(QGuiApplication::screens().size())}});
    // Without a tray to hold the status menu, its commands are in the editor
    // window's menus: the window shows, so capturing stays within reach.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        m_sides.editor.showEditorWindow();
        m_sides.editor.setStatus(
            QStringLiteral("No system tray found: the capture commands are in this window's menus."));
    }
    if (!m_shared.shortcuts.errorMessage().isEmpty()) {
        m_shared.errors.presentOperationError(LabError(m_shared.shortcuts.errorMessage()), false,
                                              QStringLiteral("hotkey_registration"));
    }
    // Settings that could not be used as they were, the shortcuts' table
    // and then the whole file: the user learns what became of them and what
    // to do. Shown after the other start-up failures, so it is the sentence
    // that stays.
    if (const std::optional<QString>& problem = m_shared.shortcuts.problem())
        m_shared.errors.presentOperationError(LabError(*problem), false, QStringLiteral("settings_load"));
    if (const std::optional<QString>& problem = m_shared.preferences.defaults()->problem()) {
        m_shared.errors.presentOperationError(LabError(*problem), false, QStringLiteral("settings_load"));
    }
    m_sides.captures.prepare();
    // A save cut short by a kill or a crash leaves its hidden temporary file
    // in the save folder; those older than this start are ours to remove. On
    // a thread nobody joins, not Qt's pool, which the end of the program
    // waits for: the folder may be on a file system that does not answer.
    if (const std::optional<QString> folder = m_shared.preferences.saveFolder()) {
        std::thread([folder = *folder, now = QDateTime::currentDateTimeUtc()] {
            ImageFiles::removeTemporaries(folder, now);
        }).detach();
    }
    writingSettings([this] { m_shared.analytics.presentConsentPrompt(); });
}

bool ShellController::shouldTerminate() {
    UpdateController* controller = updates.get();
    if (!controller || !controller->hasPendingInstall()) return true;
    controller->presentRestartPrompt();
    return false;
}

void ShellController::quit() {
    if (shouldTerminate()) QCoreApplication::quit();
}

void ShellController::shutdown() {
    if (m_shutDown) return;
    m_shutDown = true;
    m_shared.captureFeedback.reset(true);
    hooks.cancelSelection();
    m_shared.analytics.track(AnalyticsEvent::quit, {}, false);
    m_shared.analytics.flush();
    m_sides.reporting.keepDraft();
    m_shared.shortcuts.stop();
}

void ShellController::reopen() {
    if (feedbackPreview) {
        WindowFront::present(*feedbackPreview);
        return;
    }
    if (m_sides.captures.selecting()) {
        ReopenCheck::recordUnshown(QStringLiteral("area_selection"));
        return;
    }
    m_sides.editor.showEditorWindow();
    if (QWidget* editor = m_shared.windows.editor())
        ReopenCheck::confirm(this, editor);
    else
        ReopenCheck::recordUnshown(QStringLiteral("no_editor_window"));
}
