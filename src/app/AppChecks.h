#pragma once

#include "selftest/SelfTests.h"

#include <QImage>

#include <QCoro/QCoroTask>

// The checks that need a whole application delegate, so they live with it.
namespace SelfTests {

// The self-test plan of this build: the library's plan with the checks
// that need the application in their places.
Plan appSelfTestPlan();

// Which own windows a capture keeps, how the active-window capture aims, and
// that a cancelled self-capture selection leaves the editor as it was.
void checkSelfCapturePolicy(const QImage& base);

// Destinations from the settings, JPEG export, and delivery through the
// application's own road with a private clipboard writer and folder.
QCoro::Task<> runDeliveryChecks();

// On a real display: the application captures its own windows when it is
// frontmost, and only then, through the engine and its capture workflows.
// Throws the first failure.
QCoro::Task<> verifySelfCapture();

// The "--self-capture-verify" run: verifySelfCapture(), then its marker line
// and quit, or its failure line and an exit with status 1 at once.
QCoro::Task<> runSelfCaptureVerify();

} // namespace SelfTests
