#pragma once

#include "platform/RunningApplication.h"
#include "platform/XcbConnection.h"

#include <QList>
#include <QRect>
#include <QtGlobal>

#include <optional>

// One child of the root window: a window manager's frame with the
// application's window inside it, or an application's window directly.
struct X11TopLevel {
    xcb_window_t topLevel = XCB_WINDOW_NONE;
    // The application's own window; the top level itself when unframed.
    xcb_window_t client = XCB_WINDOW_NONE;
    // Both areas in root-window pixels; the top level's includes its border.
    QRect topLevelRect;
    QRect clientRect;
    bool viewable = false;
    bool overrideRedirect = false;
    quint8 depth = 0;
    // The owning process, or 0 when unknown.
    qint32 processID = 0;
};

// The root's children, bottom to top: every viewable one, and the frames of
// managed windows that are not viewable (minimised ones).
QList<X11TopLevel> listTopLevels(const XcbConnection& connection);

// The process that owns each window, as the server knows it (X-Resource),
// else as the window claims (_NET_WM_PID); 0 when unknown.
QList<qint32> windowProcesses(const XcbConnection& connection, const QList<xcb_window_t>& windows);

// The active window as the window manager names it; without a window
// manager, whichever window has the input focus. XCB_WINDOW_NONE when none.
xcb_window_t activeWindow(const XcbConnection& connection);

// The application of the active window as the window manager names it;
// without a window manager, of whichever window has the input focus.
std::optional<RunningApplication> frontmostApplication(const XcbConnection& connection);
