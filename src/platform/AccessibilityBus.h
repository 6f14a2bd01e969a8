#pragma once

#include "platform/SessionBus.h"

#include <QString>

#include <chrono>
#include <optional>

// The session's accessibility bus (at-spi2-core): its launcher tells its
// address on the session bus, and a bus daemon of its own carries the
// questions to other applications. Qt's accessibility bridge asks the
// launcher and then connects to that daemon on the main thread, without a
// bound, as the application object is made: so the start asks both once,
// within a bound, before that, and a bus that does not answer is not used
// for the run, by Qt's bridge or by ours (platform/AccessibilityThread).
namespace AccessibilityBus {

inline const QString unansweredMessage = QStringLiteral(
    "This session's accessibility bus did not answer, so Vantrel runs without it: screen readers cannot read "
    "Vantrel, and Capture and paste and Smart Capture cannot read other applications until you restart Vantrel.");

// Called after SessionBus::settle and before the application object. When
// the launcher does not tell the address within bound, or the bus at it
// does not greet within bound, every library of this process is given an
// address that none can open (Qt's bridge then stays off), and the sentence
// that says so is returned. No bus, or one that refuses, is left alone.
std::optional<QString> settle(std::chrono::milliseconds bound = SessionBus::greetingBound);

// Whether this process has no accessibility bus to use: the start found it
// silent.
bool isAbsent();

} // namespace AccessibilityBus
