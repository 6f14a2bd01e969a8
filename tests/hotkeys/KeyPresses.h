#pragma once

#include <QKeyEvent>

// Key presses as the X11 platform delivers them, with the X keycode of the
// key's position (evdev code + 8) as the native scan code.
namespace KeyPresses {

struct Key {
    Qt::Key key;
    quint32 xKeycode;
};

inline constexpr Key digit5{Qt::Key_5, 14};
inline constexpr Key digit6{Qt::Key_6, 15};
inline constexpr Key letterA{Qt::Key_A, 38};
inline constexpr Key letterQ{Qt::Key_Q, 24};
inline constexpr Key escape{Qt::Key_Escape, 9};
inline constexpr Key returnKey{Qt::Key_Return, 36};
inline constexpr Key tab{Qt::Key_Tab, 23};
inline constexpr Key control{Qt::Key_Control, 37};
inline constexpr Key print{Qt::Key_Print, 107};
inline constexpr Key f1{Qt::Key_F1, 67};

inline QKeyEvent press(Key key, Qt::KeyboardModifiers modifiers) {
    return QKeyEvent(QEvent::KeyPress, key.key, modifiers, key.xKeycode, 0, 0);
}

} // namespace KeyPresses
