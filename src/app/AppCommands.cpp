#include "app/AppDelegate.h"

#include "selftest/FixtureView.h"

void AppDelegate::installActions() {
    const auto command = [this](void (AppDelegate::*member)()) {
        return [this, member](QObject*) { (this->*member)(); };
    };
    const auto shell = [this](void (ShellController::*member)()) {
        return [this, member](QObject*) { (m_shell.get()->*member)(); };
    };
    const auto capture = [this](CaptureAction action) {
        return [this, action](QObject*) { performCaptureAction(action); };
    };
    commands.set(Command::captureFull, capture(CaptureAction::full));
    commands.set(Command::captureArea, capture(CaptureAction::area));
    commands.set(Command::captureWindow, capture(CaptureAction::window));
    commands.set(Command::captureSmart, capture(CaptureAction::smart));
    commands.set(Command::showEditor, [this](QObject*) { m_session->showEditorWindow(); });
    commands.set(Command::showShortcuts, command(&AppDelegate::showSettings));
    commands.set(Command::openTestImage, command(&AppDelegate::openTestImage));
    commands.set(Command::showFixture, command(&AppDelegate::showFixtureWindow));
    commands.set(Command::closeWindow, shell(&ShellController::closeWindow));
    commands.set(Command::revealLog, shell(&ShellController::revealLog));
    commands.set(Command::about, shell(&ShellController::showAboutPanel));
    commands.set(Command::reportProblem, command(&AppDelegate::reportProblem));
    commands.set(Command::checkForUpdates, command(&AppDelegate::checkForUpdates));
    commands.set(Command::quit, command(&AppDelegate::quit));
    commands.set(Command::fit, [this](QObject*) { m_session->zoomToFit(); });
    commands.set(Command::runBenchmark, [this](QObject*) { m_capturing->startBenchmark(100); });
    commands.set(Command::runShortBenchmark, [this](QObject*) { m_capturing->startBenchmark(10); });
    commands.set(Command::stopBenchmark, [this](QObject*) { m_capturing->cancelBenchmark(); });
    commands.set(Command::editSelectedText, [this](QObject*) { m_session->textEditing().editSelectedText(); });
    m_editorCommands->addTo(commands);
    m_transfer->addTo(commands);
}

void AppDelegate::start() { m_shell->start(); }

void AppDelegate::buildMenus() { m_shell->buildMenus(); }

void AppDelegate::showSettings() { m_shell->showSettings(); }

void AppDelegate::applySmartCaptureSetting() { m_shell->applySmartCaptureSetting(); }

void AppDelegate::openTestImage() {
    if (!m_session->idle()) return;
    const QImage image = FixtureView::renderImage();
    if (image.isNull()) return;
    m_session->openInEditor(image, QStringLiteral("fixture"));
}

void AppDelegate::showFixtureWindow() { m_shell->showFixtureWindow(); }

void AppDelegate::reportProblem() {
    if (m_capturing->selecting()) return;
    if (SupportReportController* controller = supportController.get()) controller->presentReport();
}

void AppDelegate::checkForUpdates() { m_shell->checkForUpdates(); }

void AppDelegate::quit() { m_shell->quit(); }

void AppDelegate::hotKeyPressed(CaptureAction action) { performCaptureAction(action, CaptureSource::globalShortcut); }

void AppDelegate::shutdown() {
    // A paste that waits for another program would keep the process from
    // ending: the application waits for its workers as it exits.
    m_transfer->cancelClipboardRead();
    m_shell->shutdown();
}

void AppDelegate::reopen() { m_shell->reopen(); }
