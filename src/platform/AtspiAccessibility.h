#pragma once

#include "platform/FocusService.h"

#include <optional>

// The accessibility half of the focus service, over AT-SPI: the applications
// registered on the accessibility bus, their focused elements and windows.
// Every function runs on the accessibility thread
// (platform/AccessibilityThread), asks on its connection and gives up on an
// application that has not answered a call when the job's time is up,
// throwing AccessibilityTimeout; without a bus nothing is asked and nothing
// is trusted. The functions are the focus service's of the same names.
namespace AtspiAccessibility {

// Whether elements can be read at all: the accessibility bus runs, its
// registry answers, and the desktop's accessibility switch (org.a11y.Status
// IsEnabled, which toolkits follow) is not off. Paste-back and Smart Capture
// both go by this one answer.
bool isTrusted();
std::optional<AccessibleElement> focusedElement(qint32 processID);
std::optional<AccessibleElement> lastFocused(qint32 processID);
std::optional<AccessibleElement> focusedWindow(qint32 processID);
std::optional<AccessibleElement> windowOf(const AccessibleElement& element);
QList<AccessibleElement> children(const AccessibleElement& element);
AccessibleDescription describe(const AccessibleElement& element);
void refocus(const AccessibleElement& element);
// Reads the focus events that have arrived first. An element that does not
// say it is showing counts as showing unless an element it is inside says so
// of itself: GTK 4 says it only of its windows, and GTK 3 unmaps the field
// of a closed bar, not the bar's parent.
bool hasFocusAgain(const AccessibleElement& element, const AccessibleElement& holder, const AccessibleElement& window);

} // namespace AtspiAccessibility
