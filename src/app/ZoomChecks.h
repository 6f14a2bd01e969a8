#pragma once

#include "selftest/SelfTests.h"

#include <functional>
#include <memory>

class AppDelegate;
class QImage;

namespace SelfTests {

// The editor's zoom and scroll rules: the pure navigation geometry, then a
// delegate from makeDelegate with a built, never shown editor window driven
// through the zoom commands.
void checkZoom(const QImage& image, const std::function<std::unique_ptr<AppDelegate>()>& makeDelegate);

// The standard plan with the groups that need an application delegate in
// their places, each making its delegates with makeDelegate.
Plan applicationPlan(std::function<std::unique_ptr<AppDelegate>()> makeDelegate);

} // namespace SelfTests
