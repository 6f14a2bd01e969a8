#pragma once

#include "selftest/SelfTests.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppDelegate;
class DefaultsStore;
class QImage;

// The self-test's checks that drive an application delegate of their own.
namespace SelfTests {

// Makes a delegate over a settings store that captures nothing and
// registers no hot key.
using DelegateFactory = std::function<std::unique_ptr<AppDelegate>(std::shared_ptr<DefaultsStore> defaults)>;

// Which own windows a capture keeps, how the active-window capture aims, and
// that a cancelled self-capture selection leaves the editor as it was.
void checkSelfCapturePolicy(const QImage& image, const DelegateFactory& makeDelegate);

// The editor's zoom and scroll rules: the pure navigation geometry, then a
// delegate (over the standard settings, which it only reads) with a built,
// never shown editor window driven through the zoom commands.
void checkZoom(const QImage& image, const DelegateFactory& makeDelegate);

// A capture or copy whose clipboard write is refused, and the user's ways
// back: driven through a delegate over a settings suite of its own, with
// test writers and a private pasteboard in place of the clipboard. Prints
// its "Passed" line.
QCoro::Task<> runCopyRecoveryChecks(DelegateFactory makeDelegate);

// Destinations from the settings, JPEG export, and delivery through the
// application's own road with a capturing clipboard writer and a private
// folder. Prints its "Passed" line.
QCoro::Task<> runDeliveryChecks(DelegateFactory makeDelegate);

// The problem-report window as the user first sees it (the Send button
// inside the compact window, the diagnostics collapsed) and as it follows
// delivery results, over an outbox in folder installed on delegate. With
// "--render-ui-checks" it also writes a picture of the window to
// "Vantrel-report-form-verification.png" in the private temporary folder.
// The window stays on delegate, however the checks end: the caller, whose
// frame owns the delegate, closes it.
QCoro::Task<> runReportFormChecks(AppDelegate& delegate, QString folder);

// On a real display: the application captures its own windows when it is
// frontmost, and only then, through the engine and the capture workflows of
// a second delegate over the X11 provider. Throws the first failure.
QCoro::Task<> verifySelfCapture();

// The "--self-capture-verify" run: verifySelfCapture(), then its marker line
// and quit, or its failure line and an exit with status 1 at once.
QCoro::Task<> runSelfCaptureVerify();

// Smart Capture end to end on the live screen through the application's own
// delegate (made over a settings suite of its own): of the editor showing the
// test image, or of the front window of the running application named by
// target (its executable's file name or its windows' class), admitted by the
// capture road as every capture is. A crop is confirmed and must reach the
// clipboard writer, which keeps it in memory. Prints its lines; throws the
// first failure.
QCoro::Task<> verifySmartCaptureLive(AppDelegate& app, std::optional<QString> target);

// verifySmartCaptureLive's failure when the capture road refuses its Smart
// Capture of a target.
inline const QString smartCaptureRefusedMessage =
    QStringLiteral("Smart Capture was refused: another capture is in progress.");

// The "--smart-capture-live-verify" and "--smart-capture-target-verify" run:
// verifySmartCaptureLive, then its marker line and quit, or its failure
// line and an exit with status 1 at once.
QCoro::Task<> runSmartCaptureLiveVerify(std::optional<QString> target);

// Suite 4 of the self-test: appearance, the Smart Capture switch, its window
// over a frozen synthetic image, its documents and delivery, its shortcut,
// the Settings window and the tool rail, on a delegate of its own. Prints
// "Smart capture checks passed".
QCoro::Task<> runSmartCaptureChecks(DelegateFactory makeDelegate);

// The standard plan with these checks in their places.
Plan applicationPlan(DelegateFactory makeDelegate);

} // namespace SelfTests
