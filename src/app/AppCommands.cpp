#include "app/AppDelegate.h"

void AppDelegate::installActions() {
    const auto shell = [this](void (ShellController::*member)()) {
        return [this, member](QObject*) { (m_shell.get()->*member)(); };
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
        {QStringLiteral("showShortcuts"), shell(&ShellController::showSettings)},
        {QStringLiteral("openTestImage"), [this](QObject*) { m_session->openTestImage(); }},
        {QStringLiteral("showFixture"), shell(&ShellController::showFixtureWindow)},
        {QStringLiteral("closeWindow"), shell(&ShellController::closeWindow)},
        {QStringLiteral("revealLog"), shell(&ShellController::revealLog)},
        {QStringLiteral("about"), shell(&ShellController::showAboutPanel)},
        {QStringLiteral("reportProblem"), [this](QObject*) { m_reporting->reportProblem(); }},
        {QStringLiteral("checkForUpdates"), shell(&ShellController::checkForUpdates)},
        {QStringLiteral("quit"), shell(&ShellController::quit)},
        {QStringLiteral("fit"), [this](QObject*) { m_session->zoomToFit(); }},
        {QStringLiteral("runBenchmark"), [this](QObject*) { m_capturing->startBenchmark(100); }},
        {QStringLiteral("runShortBenchmark"), [this](QObject*) { m_capturing->startBenchmark(10); }},
        {QStringLiteral("stopBenchmark"), [this](QObject*) { m_capturing->cancelBenchmark = true; }},
        {QStringLiteral("editSelectedText"), [this](QObject*) { m_session->textEditing().editSelectedText(); }},
    };
    m_editorCommands->addTo(actions);
    m_transfer->addTo(actions);
}

void AppDelegate::shutdown() {
    // A paste that waits for another program would keep the process from
    // ending: the application waits for its workers as it exits.
    m_transfer->cancelClipboardRead();
    m_shell->shutdown();
}
