#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The session's message bus. No address means no bus: libdbus and GLib
// would otherwise start a bus of their own (dbus-launch), forking this
// process from whichever thread asked first. The first
// QDBusConnection::sessionBus() waits for the bus daemon's greeting, which a
// hung daemon gives only at libdbus's time-out, 25 s later, and Qt's
// accessibility bridge opens it on the main thread as the application object
// is made: so the start greets the bus once, within a bound, before that.
namespace SessionBus {

// The address that stands for no bus: every D-Bus library refuses it at
// once, and none starts a bus in its place.
inline constexpr char noBusAddress[] = "disabled:";

// How long the start waits for the bus's greeting; a bus that answers at all
// does so within milliseconds.
inline constexpr std::chrono::milliseconds greetingBound{3000};

inline const QString unansweredMessage = QStringLiteral(
    "This session's message bus did not answer, so Vantrel runs without it: screen readers, the keyring and the "
    "desktop's appearance settings are unavailable until you restart Vantrel.");

// Settles the address every library of this process uses; called before the
// application object and any thread that could read the environment. No
// address becomes noBusAddress, and so does a bus that takes the connection
// but does not greet within bound: then the sentence that says so is
// returned. A bus that refuses the connection is left to fail on its own.
std::optional<QString> settle(std::chrono::milliseconds bound = greetingBound);

// Whether this process has no session bus to use: no address, or
// noBusAddress.
bool isAbsent();

// Calls then on the main thread once the bus is open (connected true) or
// could not be opened (false); never when context, if given, is gone by
// then. Returns at once.
void whenOpen(const QObject* context, std::function<void(bool connected)> then);

} // namespace SessionBus
