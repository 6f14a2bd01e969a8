#pragma once

#include <Qt>

class QWidget;

// The windows that only report (the heads-up panel, the notch receipt):
// above other windows, outside the window manager, never activating, never
// focused, and never taking away a menu of ours the user has open (the
// tray's), which keeps the keyboard. Main thread only.
namespace PanelWindow {

// Their window flags. A tool window, not a plain one: Qt closes every open
// menu of the application as it shows a plain window, and with the menu
// goes its hold on the keyboard, so the keys meant for it would reach the
// application in front.
inline constexpr Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                         Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus;

// Shows panel, without activating anything, beneath the menus of ours that
// are open, so it covers none of them.
void show(QWidget& panel);

} // namespace PanelWindow
