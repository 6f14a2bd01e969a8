#pragma once

#include <QtGlobal>

#include <optional>

// Translation between the numbers stored shortcuts keep (virtual key codes of
// the ANSI keyboard and the hot-key modifier masks of Shortcut) and X11's
// (keycodes of an XKB/evdev server and core modifier masks). Keys are matched
// by physical position: an X keycode is the evdev code plus 8.
namespace KeyCodes {

// The Print key, the desktop's screenshot key: 0x69 (F13 on the original
// keyboard) sits in its place.
inline constexpr quint32 printKey = 0x69;

std::optional<quint8> xKeycode(quint32 virtualKeyCode);
std::optional<quint32> virtualKeyCode(quint32 xKeycode);

// Command is Super (Mod4), Option is Alt (Mod1), Control and Shift are
// themselves; other bits are dropped.
quint16 xModifiers(quint32 modifiers);

} // namespace KeyCodes
