#pragma once

#include "platform/DrawnWindows.h"

#include <xcb/xcb.h>

#include <memory>
#include <mutex>
#include <thread>

class XcbConnection;

// Which application windows have drawn themselves since they were last
// mapped. A window without a background of its own shows what lay beneath
// it until its application first draws (and under Composite its pixmap
// holds a copy of that), so its pixels are its own only once the Damage
// extension has reported its application's drawing into it or into a window
// within it (DrawnWindows tells that from what the server reports of the
// windows' changes). Follows every top-level window that is a child of the
// root when it is made (an application's window before a window manager
// frames it), or, for those already there, from the watch's start; one
// mapped before the watch began counts as drawn. Reads its connection's
// events on a thread of its own as they come, so that whatever the main
// thread does, each report is judged by where it stands among them.
class X11DrawWatch {
public:
    // Throws LabError when the display cannot be reached. Without the Damage
    // extension nothing can be told apart, and every window counts as drawn.
    X11DrawWatch();
    // Wakes the thread and waits for it.
    ~X11DrawWatch();
    X11DrawWatch(const X11DrawWatch&) = delete;
    X11DrawWatch& operator=(const X11DrawWatch&) = delete;

    // Whether window has drawn since it was last mapped, as the events read
    // so far tell; true for a window the watch does not follow. Asked about
    // a window whose drawing may be among the reports that did not count,
    // the watch has its application draw it again, once until another such
    // report. Any thread.
    bool hasDrawn(xcb_window_t window);

private:
    void follow(xcb_window_t window, bool made);
    void watch();
    // Handles one event; false when the watch is to stop.
    bool handle(const xcb_generic_event_t& event);
    // Once the events read so far are handled: lets the damage of windows
    // not drawn yet report again, sends the marker after a change, and has
    // the windows someone waits for drawn again.
    void settle();
    void wake();

    std::unique_ptr<XcbConnection> m_connection;
    quint8 m_damageNotify = 0;
    // Ours, never mapped: the main thread's messages to the thread go to it.
    xcb_window_t m_messages = XCB_WINDOW_NONE;
    // Guards the two below, which the main thread and the thread share.
    std::mutex m_mutex;
    DrawnWindows m_windows;
    bool m_stopping = false;
    std::thread m_thread;
};
