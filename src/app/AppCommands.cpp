/*
 * Fills the command table that menus and controls run, and starts the teardown at the end of a
 * run. Each entry forwards to the controller that owns the work, and capture commands go through
 * performCaptureAction() so that they take the same road as the hot keys.
 */
#include "app/AppDelegate.h"

void AppDelegate::installActions() {
    // Turns a ShellController method without arguments into a handler. The controller is looked up
    // when the command runs, not when the table is filled.
    const auto shell = [this](void (ShellController::*member)()) {
        return [this, member](QObject*) { (m_shell.get()->*member)(); };
    };
    const auto capture = [this](CaptureAction action) {
        // No source is passed, so these captures count as CaptureSource::appCommand, while hot
        // keys pass globalShortcut.
        return [this, action](QObject*) { performCaptureAction(action); };
    };
    commands.set(Command::captureFull, capture(CaptureAction::full));
    commands.set(Command::captureArea, capture(CaptureAction::area));
    commands.set(Command::captureWindow, capture(CaptureAction::window));
    commands.set(Command::captureSmart, capture(CaptureAction::smart));
    commands.set(Command::showEditor, [this](QObject*) { m_session->showEditorWindow(); });
    commands.set(Command::showShortcuts, shell(&ShellController::showSettings));
    commands.set(Command::openTestImage, [this](QObject*) { m_session->openTestImage(); });
    commands.set(Command::showFixture, shell(&ShellController::showFixtureWindow));
    commands.set(Command::closeWindow, shell(&ShellController::closeWindow));
    commands.set(Command::revealLog, shell(&ShellController::revealLog));
    commands.set(Command::about, shell(&ShellController::showAboutPanel));
    commands.set(Command::reportProblem, [this](QObject*) { m_reporting->reportProblem(); });
    commands.set(Command::checkForUpdates, shell(&ShellController::checkForUpdates));
    commands.set(Command::quit, shell(&ShellController::quit));
    commands.set(Command::fit, [this](QObject*) { m_session->zoomToFit(); });
    commands.set(Command::runBenchmark, [this](QObject*) { m_capturing->startBenchmark(100); });
    commands.set(Command::runShortBenchmark, [this](QObject*) { m_capturing->startBenchmark(10); });
    commands.set(Command::stopBenchmark, [this](QObject*) { m_capturing->cancelBenchmark(); });
    commands.set(Command::editSelectedText, [this](QObject*) { m_session->textEditing().editSelectedText(); });
    // Unlike the handlers above, these two calls use their controllers at once, so makeEditor()
    // must have run before installActions().
    m_editorCommands->addTo(commands);
    m_transfer->addTo(commands);
}

// Uses the transfer and the shell, so it has to run before the destructor resets them.
void AppDelegate::shutdown() {
    // A paste that waits for another program would keep the process from
    // ending: the application waits for its workers as it exits.
    m_transfer->imports().cancelClipboardRead();
    m_shell->shutdown();
}
