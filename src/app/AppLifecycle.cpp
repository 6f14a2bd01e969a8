/*
 * Answers the requests to quit and to reopen, and tears down running work before the end. A
 * pending update install holds the quit back and shows the restart prompt instead.
 */
#include "app/AppDelegate.h"

#include "analytics/Analytics.h"
#include "capture/AreaSelectionSession.h"
#include "workflow/CaptureFeedbackPreview.h"

bool AppDelegate::shouldTerminate() {
    UpdateController* controller = updates.get();
    if (!controller || !controller->hasPendingInstall()) return true;
    controller->presentRestartPrompt();
    return false;
}

void AppDelegate::shutdown() {
    // A second call returns here, so the quit event is tracked once; it is tracked before the
    // flush so that it goes out with it.
    if (m_shutDown) return;
    m_shutDown = true;
    m_captureFeedback.reset(true);
    if (m_capturing->areaSelection) m_capturing->areaSelection->cancel();
    m_analytics.track(AnalyticsEvent::quit, {}, false);
    m_analytics.flush();
    if (supportController.isMade()) supportController.get()->saveDraft();
    m_shortcutManager.stop();
}

void AppDelegate::reopen() {
    if (feedbackPreview) {
        feedbackPreview->show();
        feedbackPreview->raise();
        feedbackPreview->activateWindow();
        return;
    }
    m_session->showEditorWindow();
}
