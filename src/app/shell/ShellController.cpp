/*
 * Opens the shell's own windows and ties them to the rest of the application. Settings and the
 * test window are made when first asked for and brought forward after that; the update controller
 * waits for its first use too. What these windows report back goes to the editor, the captures and
 * reporting through m_sides and m_shared. The main menu has to be built before Settings or the
 * test window is made, because each is given the menu's shared shortcuts only at that moment.
 */
#include "app/shell/ShellController.h"

#include "analytics/Analytics.h"
#include "app/FileReveal.h"
#include "app/shell/UpdateNoticeBox.h"
#include "capture/OwnWindows.h"
#include "diagnostics/Metrics.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/WindowFront.h"
#include "reporting/ReportSentences.h"
#include "settings/Preferences.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/CaptureFeedbackPreview.h"
#include "workflow/NotchReceiptGeometry.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

ShellController::ShellController(Shared shared, Sides sides)
    : revealFile(&FileReveal::reveal), m_shared(shared), m_sides(sides) {
    updates.make = [this] {
        // One window, brought forward again by a later check.
        auto show = [this, box = QPointer<QMessageBox>()](const UpdateNotice& notice) mutable {
            m_sides.editor.setStatus(notice.plainText());
            // The QPointer lives in the mutable lambda, so it lasts from one notice to the next.
            // It is null before the first notice and again once the box has been destroyed; both
            // cases make a new box.
            if (!box) box = UpdateNoticeBox::make(notice, m_shared.windows.editor());
            WindowFront::present(*box);
        };
        return makeUpdateController(std::make_unique<NullUpdater>(std::move(show), UpdateNotice::forThisCopy()),
                                    UpdateController::Dialogs::system(m_sides.editor));
    };
}

ShellController::~ShellController() {
    feedbackPreview.reset();
    delete m_fixture;
    // The icon is a child of this object and would otherwise go only in the QObject destructor,
    // after m_statusMenu, the menu it shows, is already gone. Each pointer deleted here is a
    // QPointer, so one whose object has already been destroyed is null and the delete does
    // nothing.
    delete m_statusItem;
    // What no window took is still ours.
    delete m_menuBar;
}

// Takes ownership of the updater and passes it on to the controller. The default maker in the
// constructor comes through here, and so can a caller that brings its own updater and dialogs.
std::unique_ptr<UpdateController> ShellController::makeUpdateController(std::unique_ptr<Updater> updater,
                                                                        UpdateController::Dialogs dialogs) {
    return std::make_unique<UpdateController>(UpdateController::Parts{m_sides.editor, m_sides.captures,
                                                                      m_sides.reporting, m_shared.operations,
                                                                      m_shared.preferences, m_shared.errors},
                                              m_shared.analytics, std::move(updater), std::move(dialogs));
}

SettingsController::Unavailable ShellController::unavailableChoices() const {
    SettingsController::Unavailable unavailable;
    if (!m_sides.reporting.canSend()) unavailable.reporting = ReportSentences::noReportingService;
    if (!NotchReceiptGeometry::detect(m_shared.captureFeedback.notchProvider()))
        unavailable.notchReceipt =
            QStringLiteral("No display of this computer has a notch, so this confirmation never shows.");
    return unavailable;
}

void ShellController::showSettings() {
    // While the editor is not idle the request is dropped, without a message.
    if (!m_sides.editor.idle()) return;
    if (!m_settingsController) {
        m_settingsController = std::make_unique<SettingsController>(
            m_shared.preferences, m_shared.shortcuts, m_shared.analytics, m_shared.accessibility, unavailableChoices());
        shareWindowShortcuts(*m_settingsController);
        m_shared.windows.add(*m_settingsController);
    }
    // The callbacks are set at every showing, not only when the window is made, so a controller
    // put in by replaceSettingsController gets them as well.
    const QPointer self(this);
    m_settingsController->onExperimentalChange = [self] {
        if (self) self->applySmartCaptureSetting();
    };
    m_settingsController->onPreviewFeedback = [self] {
        if (self)
            self->m_shared.captureFeedback.acknowledge(CaptureAcknowledgement::copied,
                                                       self->m_shared.preferences.notchFeedback());
    };
    m_settingsController->onReport = [self] {
        if (self) self->m_sides.reporting.reportProblem();
    };
    m_settingsController->onConnectLinear = [self] {
        if (self) self->m_sides.reporting.connectLinear(*self);
    };
    m_shared.analytics.track(AnalyticsEvent::settings);
    m_settingsController->refreshLoginStatus();
    WindowFront::present(*m_settingsController);
}

void ShellController::replaceSettingsController(std::unique_ptr<SettingsController> controller) {
    // The controller held before is destroyed here. Passing null leaves none, and the next
    // showSettings makes a fresh one.
    m_settingsController = std::move(controller);
    if (m_settingsController) m_shared.windows.add(*m_settingsController);
}

void ShellController::showReportingSettings() {
    showSettings();
    // showSettings may have returned early without making a window, hence the check.
    if (m_settingsController) m_settingsController->selectPage(SettingsController::reporting);
}

void ShellController::applySmartCaptureSetting() {
    const bool on = m_shared.preferences.experimentalSmartCapture();
    // One item serves the main menu, the tray menu and the toolbar's menu.
    if (QAction* item = captureItem(CaptureAction::smart)) item->setVisible(on);
    // The set starts with every capture action and loses only smart when the switch is off, so the
    // other hot keys stay enabled either way.
    QSet<CaptureAction> enabled(CaptureAction::allCases().begin(), CaptureAction::allCases().end());
    if (!on) enabled.remove(CaptureAction::smart);
    m_shared.shortcuts.setEnabledActions(enabled);
}

void ShellController::showFixtureWindow() {
    if (!m_fixture) {
        m_fixture = new FixtureWindow;
        shareWindowShortcuts(*m_fixture);
        // Set once with the window, unlike the Settings callbacks. If the window is destroyed,
        // m_fixture turns null and the next call makes and wires another.
        m_fixture->onResize = [self = QPointer(this)] {
            if (self) self->m_sides.editor.windowDidResize();
        };
    }
    WindowFront::present(*m_fixture);
}

void ShellController::closeWindow() {
    // With no active window of this application there is nothing to close, and the command does
    // nothing.
    if (QWidget* window = QApplication::activeWindow()) window->close();
}

void ShellController::revealLog() {
    revealFile(Metrics::shared().url(), [self = QPointer(this)](const QString& sentence) {
        // Nothing else would tell the user that the command did not work.
        if (self) self->m_sides.editor.setStatus(sentence);
    });
}

void ShellController::showAboutPanel() {
    // The text is HTML, so the version is escaped. The two-argument arg fills both places in one
    // pass, so a "%2" inside the version would not be replaced.
    QMessageBox::about(
        m_shared.windows.editor(), QStringLiteral("About Vantrel"),
        QStringLiteral("<h3>Vantrel</h3><p>%1</p><p>%2</p>")
            .arg(QCoreApplication::applicationVersion().toHtmlEscaped(),
                 QStringLiteral("Capture and annotate screenshots on this computer. Screenshot processing "
                                "stays local.")));
}

void ShellController::checkForUpdates() {
    if (UpdateController* controller = updates.get()) controller->checkForUpdates();
}
