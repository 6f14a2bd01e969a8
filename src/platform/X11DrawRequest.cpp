#include "platform/X11DrawRequest.h"

#include "platform/XcbConnection.h"

#include <QList>

namespace {

// Bounds the walk of a window's tree, which another program makes.
constexpr qsizetype windowLimit = 4096;

void sendExpose(xcb_connection_t* c, xcb_window_t window, const xcb_get_geometry_reply_t& geometry) {
    xcb_expose_event_t expose{};
    expose.response_type = XCB_EXPOSE;
    expose.window = window;
    expose.width = geometry.width;
    expose.height = geometry.height;
    xcb_send_event(c, false, window, XCB_EVENT_MASK_EXPOSURE, reinterpret_cast<const char*>(&expose));
}

} // namespace

void askToDraw(xcb_connection_t* c, xcb_window_t window) {
    // One level of the tree a round trip: every window's state, size and children.
    QList<xcb_window_t> level{window};
    qsizetype walked = 0;
    while (!level.isEmpty() && walked < windowLimit) {
        if (level.size() > windowLimit - walked) level.resize(windowLimit - walked);
        walked += level.size();
        QList<xcb_get_window_attributes_cookie_t> attributes;
        QList<xcb_get_geometry_cookie_t> geometries;
        QList<xcb_query_tree_cookie_t> trees;
        for (const xcb_window_t each : std::as_const(level)) {
            attributes.append(xcb_get_window_attributes(c, each));
            geometries.append(xcb_get_geometry(c, each));
            trees.append(xcb_query_tree(c, each));
        }
        QList<xcb_window_t> next;
        for (qsizetype i = 0; i < level.size(); ++i) {
            const XcbReply<xcb_get_window_attributes_reply_t> state(
                xcb_get_window_attributes_reply(c, attributes[i], nullptr));
            const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometries[i], nullptr));
            const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, trees[i], nullptr));
            // Gone meanwhile, not on the screen, or without pixels of its own.
            if (!state || !geometry || !tree || state->map_state != XCB_MAP_STATE_VIEWABLE ||
                state->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
                continue;
            // The window itself is cleared: a background of its own, if it
            // has one, is its pixels, painted now; the windows within it are
            // only told, so nothing they drew is wiped before they draw again.
            if (level[i] == window)
                xcb_clear_area(c, 1, window, 0, 0, 0, 0);
            else
                sendExpose(c, level[i], *geometry);
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            next.append(QList<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get())));
        }
        level = next;
    }
}
