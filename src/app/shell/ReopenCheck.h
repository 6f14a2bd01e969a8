#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// Whether a reopen (a second start handing over to the running copy) put a
// window in front. Only one that showed nothing writes a line, a
// "reopen_unshown" one to the timing log whose stage says why, so a second
// start that seemed to do nothing can be told apart from one that never
// arrived. Main thread only.
namespace ReopenCheck {

// How long the window manager has to put the window in front.
inline constexpr std::chrono::milliseconds bound{3000};

// Why window is not in front of the user: "hidden", "minimised", "unmapped"
// (not on screen yet) or "inactive" (another application has the
// keyboard); nothing when it is shown and this application is active.
std::optional<QString> notInFront(const QWidget& window);

// Writes the line for a reopen that showed nothing.
void recordUnshown(const QString& reason);

// Waits, up to bound, for window to be in front, and writes the line with
// the reason when it is not by then. guard abandons the wait; a window
// that goes meanwhile ends it with no line.
QCoro::Task<> confirm(const QObject* guard, QPointer<QWidget> window);

} // namespace ReopenCheck
