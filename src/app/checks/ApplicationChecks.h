#pragma once

#include "selftest/SelfTests.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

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

// On a real display: the application captures its own windows when it is
// frontmost, and only then, through the engine and the capture workflows of
// a second delegate over the X11 provider. Throws the first failure.
QCoro::Task<> verifySelfCapture();

// The "--self-capture-verify" run: verifySelfCapture(), then its marker line
// and quit, or its failure line and an exit with status 1 at once.
QCoro::Task<> runSelfCaptureVerify();

// The standard plan with these checks in their places.
Plan applicationPlan(DelegateFactory makeDelegate);

} // namespace SelfTests
