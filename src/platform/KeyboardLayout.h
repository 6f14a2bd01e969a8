#pragma once

#include <QString>
#include <QtGlobal>

// What the keys of the user's keyboard type.
namespace KeyboardLayout {

// The text the key with this X keycode types with no modifier held, in the
// keyboard group now in use: the X server's keymap when the application runs
// on X11, else the system's default layout. Empty when the key types nothing.
QString unmodifiedText(quint32 keycode);

} // namespace KeyboardLayout
