#pragma once

class QWidget;

// Brings one of our top-level windows in front of the user, whichever
// command asks: out of the minimised state or a withdrawal
// (WindowWithdrawal), shown, raised and active. A
// window the window manager iconified stays iconic through show(), raise()
// and activateWindow() (Qt only maps it again when its own state leaves
// minimised, and asks for the activation only once it is mapped), and one
// hidden while minimised maps iconic again. The activation also goes to the
// window manager as the user's own request, which it honours whatever its
// rules against focus stealing make of Qt's: Qt's carries the time of the
// last X event this process saw, which on a second start is older than what
// the user did since. Main thread only.
namespace WindowFront {

void present(QWidget& window);

} // namespace WindowFront
