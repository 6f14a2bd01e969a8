#include "platform/ScreenSettle.h"

#include "platform/XcbConnection.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

namespace {

// Whether the child of the root that holds window (a window manager's frame,
// or the window itself when it is not framed) is shown. A window that is gone
// shows nothing.
bool shown(xcb_connection_t* c, xcb_window_t window) {
    for (;;) {
        const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree) return false;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) break;
        window = tree->parent;
    }
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace

namespace ScreenSettle {

bool reached(const QList<quint32>& hidden) {
    // Widgets ask for their repaints in posted events; draw them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return true;
    // A round trip on the connection the paints and unmaps went out on.
    const XcbReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    for (const quint32 window : hidden)
        if (shown(c, window)) return false;
    return true;
}

} // namespace ScreenSettle
