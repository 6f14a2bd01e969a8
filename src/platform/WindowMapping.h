#pragma once

#include <QPointer>
#include <QWindow>

#include <QCoro/QCoroTask>

#include <chrono>

// A top-level window's mapping as the window system last reported it.
// Showing a window asks the window manager to map it, which it does in its
// own time; a window hidden before that answer came is mapped all the same
// and withdrawn only later, and one shown again in between is shown over a
// stale state (Qt then warns that it was "called on mapped window"). So
// code that hides a window it has just shown, or shows one it has just
// hidden, waits for the window system's answer in between.
namespace WindowMapping {

// Whether the last show or hide of window has been answered: a shown window
// is exposed, a hidden one no longer is. A window never made has nothing
// pending.
bool settled(const QWindow* window);

// Waits, with the event loop running, until window is settled, it is gone,
// or limit has passed (a window manager that never answers).
QCoro::Task<> settle(QPointer<QWindow> window, std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace WindowMapping
