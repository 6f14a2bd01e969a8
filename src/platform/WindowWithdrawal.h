#pragma once

class QWidget;

// Takes one of our shown top-level windows off the screen for a moment (a
// capture that must not show it) at the window system only: its widgets stay
// shown to Qt and keep what they drew, so bringing the window back
// (WindowFront::present) repaints only what changed meanwhile. A hide
// through Qt ends the withdrawal; a show() does not: Qt holds the window
// shown all along, so the call changes nothing and the window stays off the
// screen until restore (which present calls). A window that is not shown
// normally (hidden, minimised, never made) is hidden as usual instead. Main
// thread only.
namespace WindowWithdrawal {

void withdraw(QWidget& window);
// Whether window is off the screen by a withdrawal.
bool withdrawn(const QWidget& window);
// Whether window is on screen as far as this application is concerned: shown
// through Qt and not withdrawn.
bool shown(const QWidget& window);
// Puts a withdrawn window back on the screen as it was; nothing otherwise.
void restore(QWidget& window);

} // namespace WindowWithdrawal
