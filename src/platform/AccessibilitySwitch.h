#pragma once

#include <QString>

#include <functional>

class AccessibilityThread;

// The desktop's accessibility switch: the IsEnabled property of
// org.a11y.Status on the session's accessibility bus (at-spi2-core), which
// toolkits follow to offer their windows' elements to assistive
// technologies, as Capture and paste needs of the app it pastes into and
// Smart Capture of the app it inspects.
namespace AccessibilitySwitch {

// The feature the user turns accessibility on for, which the sentences name.
enum class Use { pasting, smartCapture };

// Turns accessibility on for use without waiting; later, on the main
// thread, done gets the sentence that says what was done, or why it could
// not be done and exactly how the user turns it on instead (failed true).
// Once the bus runs, thread follows the applications' focus.
void turnOn(AccessibilityThread& thread, Use use, std::function<void(const QString& sentence, bool failed)> done);

// When the desktop's accessibility bus already runs, has thread follow the
// applications' focus from now on (AccessibilityThread::prepare), so that
// the first Capture and paste knows where the user typed even when the
// shortcut's grab hides it. Starts no bus and returns at once; turnOn does
// the same once the bus runs.
void followFocusWhenOn(AccessibilityThread& thread);

} // namespace AccessibilitySwitch
