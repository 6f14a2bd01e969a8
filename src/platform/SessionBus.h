#pragma once

#include <QObject>

#include <functional>

// The session's message bus, opened off the calling thread: the first
// QDBusConnection::sessionBus() waits for the bus daemon's answer, which a
// hung daemon gives only at libdbus's time-out, 25 s later.
namespace SessionBus {

// Calls then on the main thread once the bus is open (connected true) or
// could not be opened (false); never when context, if given, is gone by
// then. Returns at once.
void whenOpen(const QObject* context, std::function<void(bool connected)> then);

} // namespace SessionBus
