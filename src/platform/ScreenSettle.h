#pragma once

#include <QList>
#include <QtGlobal>

// Whether what this process last changed on the screen is there now: its
// pending paints drawn and sent (the tray icon's frame, say), the X server
// through with everything sent before, and none of the windows in hidden
// still shown, nor the window manager's frame around one. Without an X
// display nothing of ours is on a screen, so that is always true.
// One round trip, plus one per hidden window. Main thread.
namespace ScreenSettle {

bool reached(const QList<quint32>& hidden);

} // namespace ScreenSettle
