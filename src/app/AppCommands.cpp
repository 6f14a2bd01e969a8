#include "app/AppDelegate.h"

#include "app/FixtureWindow.h"
#include "capture/Metrics.h"
#include "document/LabError.h"
#include "selftest/FixtureView.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

void AppDelegate::installActions() {
    const auto command = [this](void (AppDelegate::*member)()) {
        return [this, member](QObject*) { (this->*member)(); };
    };
    const auto capture = [this](CaptureAction action) {
        return [this, action](QObject*) { performCaptureAction(action); };
    };
    actions = {
        {QStringLiteral("captureFull"), capture(CaptureAction::full)},
        {QStringLiteral("captureArea"), capture(CaptureAction::area)},
        {QStringLiteral("captureWindow"), capture(CaptureAction::window)},
        {QStringLiteral("captureSmart"), capture(CaptureAction::smart)},
        {QStringLiteral("showEditor"), [this](QObject*) { m_session->showEditorWindow(); }},
        {QStringLiteral("showShortcuts"), command(&AppDelegate::showSettings)},
        {QStringLiteral("openTestImage"), command(&AppDelegate::openTestImage)},
        {QStringLiteral("showFixture"), command(&AppDelegate::showFixtureWindow)},
        {QStringLiteral("closeWindow"), command(&AppDelegate::closeWindow)},
        {QStringLiteral("revealLog"), command(&AppDelegate::revealLog)},
        {QStringLiteral("about"), command(&AppDelegate::showAboutPanel)},
        {QStringLiteral("reportProblem"), command(&AppDelegate::reportProblem)},
        {QStringLiteral("checkForUpdates"), command(&AppDelegate::checkForUpdates)},
        {QStringLiteral("quit"), command(&AppDelegate::quit)},
        {QStringLiteral("fit"), [this](QObject*) { m_session->zoomToFit(); }},
        {QStringLiteral("runBenchmark"), [this](QObject*) { m_capturing->startBenchmark(100); }},
        {QStringLiteral("runShortBenchmark"), [this](QObject*) { m_capturing->startBenchmark(10); }},
        {QStringLiteral("stopBenchmark"), [this](QObject*) { m_capturing->cancelBenchmark = true; }},
        {QStringLiteral("editSelectedText"), [this](QObject*) { m_session->textEditing().editSelectedText(); }},
    };
    m_editorCommands->addTo(actions);
    m_transfer->addTo(actions);
}

void AppDelegate::openTestImage() {
    if (!m_session->idle()) return;
    const QImage image = FixtureView::renderImage();
    if (image.isNull()) return;
    m_session->openInEditor(image, QStringLiteral("fixture"));
}

void AppDelegate::showFixtureWindow() {
    if (!m_fixture) {
        m_fixture = new FixtureWindow;
        shareWindowShortcuts(*m_fixture);
        m_fixture->onResize = [session = QPointer(m_session.get())] {
            if (session) session->windowDidResize();
        };
    }
    m_fixture->show();
    m_fixture->raise();
    m_fixture->activateWindow();
}

void AppDelegate::closeWindow() {
    if (QWidget* window = QApplication::activeWindow()) window->close();
}

void AppDelegate::revealLog() {
    try {
        revealFile(Metrics::shared().url());
    } catch (const LabError& error) {
        // Nothing else would tell the user that the command did not work.
        m_session->controls().status->setText(error.message());
    }
}

void AppDelegate::showAboutPanel() {
    QMessageBox::about(
        m_session->editor(), QStringLiteral("About Vantrel"),
        QStringLiteral("<h3>Vantrel</h3><p>%1</p><p>%2</p>")
            .arg(QCoreApplication::applicationVersion().toHtmlEscaped(),
                 QStringLiteral("Capture and annotate screenshots on this computer. Screenshot processing "
                                "stays local.")));
}

void AppDelegate::reportProblem() {
    if (m_capturing->areaSelection) return;
    if (SupportReportController* controller = supportController.get()) controller->show();
}

void AppDelegate::checkForUpdates() {
    if (UpdateController* controller = updates.get()) controller->checkForUpdates();
}

void AppDelegate::quit() {
    if (shouldTerminate()) QCoreApplication::quit();
}

void AppDelegate::hotKeyPressed(CaptureAction action) {
    m_capturing->analyticsCaptureSource = QStringLiteral("global_shortcut");
    performCaptureAction(action);
    m_capturing->analyticsCaptureSource = QStringLiteral("app_command");
}
