#pragma once

#include <QString>

#include <functional>

// The desktop's accessibility switch: the IsEnabled property of
// org.a11y.Status on the session's accessibility bus (at-spi2-core), which
// toolkits follow to offer their windows' elements to assistive
// technologies, as Capture and paste needs of the app it pastes into.
namespace AccessibilitySwitch {

// Turns accessibility on without waiting; later, on the main thread, done
// gets the sentence that says what was done, or why it could not be done
// and exactly how the user turns it on instead (failed true).
void turnOn(std::function<void(const QString& sentence, bool failed)> done);

} // namespace AccessibilitySwitch
