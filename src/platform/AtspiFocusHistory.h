#pragma once

#include "platform/FocusService.h"

#include <QString>

#include <dbus/dbus.h>

#include <optional>

// What the applications on the accessibility bus told of their keyboard
// focus, one element each. A toolkit says an element lost the focus when its
// window stops being the one with the keyboard, and GTK says so too while
// another client's key grab holds the keyboard, as ours does while the
// shortcut is down. So the element an application last said took the focus
// (or, when it said none since we listen, the one it said lost it) is the
// one the user typed in, whether or not its window has the keyboard now.
//
// The applications send these events only while someone asks the registry
// for them, so listening starts with the connection to the bus. On the
// accessibility thread only (platform/AccessibilityThread).
namespace AtspiFocusHistory {

// Asks the registry for the applications' focus events and the bus for the
// signals, without waiting for either, and records every focus event that
// reaches bus from now on, when its messages are dispatched.
void follow(DBusConnection* bus);

// The element of the application on this connection of the bus (its unique
// name) that last took the focus, else the one that last lost it; nothing
// when it told neither since we listen.
std::optional<AccessibleElement> lastFocused(const QString& busName);
// The element of that application that last took the focus; nothing when it
// told of none since we listen.
std::optional<AccessibleElement> lastTook(const QString& busName);

} // namespace AtspiFocusHistory
