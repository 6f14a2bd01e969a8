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

// The editor's zoom and scroll rules: the pure navigation geometry, then a
// delegate (over the standard settings, which it only reads) with a built,
// never shown editor window driven through the zoom commands.
void checkZoom(const QImage& image, const DelegateFactory& makeDelegate);

// A capture or copy whose clipboard write is refused, and the user's ways
// back: driven through a delegate over a settings suite of its own, with
// test writers and a private pasteboard in place of the clipboard. Prints
// its "Passed" line.
QCoro::Task<> runCopyRecoveryChecks(DelegateFactory makeDelegate);

// The standard plan with these checks in their places.
Plan applicationPlan(DelegateFactory makeDelegate);

} // namespace SelfTests
