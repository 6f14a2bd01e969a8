/*
 * Builds the list of top-level windows by pairing the root's children with the clients the window
 * manager lists, then fills in areas, visibility and process. Requests are sent in batches before
 * their replies are read, so a pass over many windows does not wait once per window. Windows can
 * vanish between these steps, so a missing reply either drops the window or leaves the value found
 * earlier. The process lookup serves both this list and the frontmost application, which starts
 * from the active window.
 */
#include "platform/X11TopLevels.h"

#include <QHash>

#include <xcb/res.h>

namespace {

// The server answers in stacking order, bottom first, and listTopLevels keeps that order.
QList<xcb_window_t> rootChildren(const XcbConnection& connection) {
    xcb_connection_t* c = connection.get();
    const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, connection.root()), nullptr));
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return QList<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

// Maps each root child that frames a managed window to that window.
QHash<xcb_window_t, xcb_window_t> framedClients(const XcbConnection& connection) {
    xcb_connection_t* c = connection.get();
    const QList<quint32> clients =
        connection.property32(connection.root(), connection.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    QHash<xcb_window_t, xcb_window_t> frames;
    // Walks every client up to the root one level at a time, all clients per round trip.
    QList<std::pair<xcb_window_t, xcb_window_t>> climbing; // client, current window
    // Take client C inside D inside F, where F is a root child. The first round finds parent D,
    // the second finds F, and the third sees that F's parent is the root and records F with C. A
    // client directly under the root is recorded as its own frame in the first round.
    for (quint32 client : clients)
        climbing.append({client, client});
    while (!climbing.isEmpty()) {
        QList<xcb_query_tree_cookie_t> cookies;
        for (const auto& entry : climbing)
            cookies.append(xcb_query_tree(c, entry.second));
        QList<std::pair<xcb_window_t, xcb_window_t>> next;
        for (qsizetype i = 0; i < climbing.size(); ++i) {
            const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, cookies[i], nullptr));
            // A client destroyed during the climb drops out here while the others go on.
            if (!tree) continue;
            // The entry is keyed by the window just below the root. If two clients share a frame,
            // the later insert replaces the earlier one.
            if (tree->parent == connection.root())
                frames.insert(climbing[i].second, climbing[i].first);
            else if (tree->parent != XCB_WINDOW_NONE)
                next.append({climbing[i].first, tree->parent});
        }
        climbing = next;
    }
    return frames;
}

} // namespace

QList<X11TopLevel> listTopLevels(const XcbConnection& connection) {
    xcb_connection_t* c = connection.get();
    const QList<xcb_window_t> children = rootChildren(connection);
    const QHash<xcb_window_t, xcb_window_t> frames = framedClients(connection);

    // Both cookie lists run parallel to children, so index i means the same window in all three.
    QList<xcb_get_window_attributes_cookie_t> attributeCookies;
    QList<xcb_get_geometry_cookie_t> geometryCookies;
    for (xcb_window_t child : children) {
        attributeCookies.append(xcb_get_window_attributes(c, child));
        geometryCookies.append(xcb_get_geometry(c, child));
    }
    QList<X11TopLevel> topLevels;
    for (qsizetype i = 0; i < children.size(); ++i) {
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, attributeCookies[i], nullptr));
        const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookies[i], nullptr));
        // An InputOnly window has no pixels of its own, so it is left out along with windows that
        // have gone.
        if (!attributes || !geometry || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
        const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        const bool framed = frames.contains(children[i]);
        if (!viewable && !framed) continue;
        X11TopLevel topLevel;
        topLevel.topLevel = children[i];
        topLevel.client = frames.value(children[i], children[i]);
        // X gives the position of the border's outer corner but the size without the border. With
        // x 10, width 200 and border 2, the outer area starts at 10 and is 204 wide, and the inner
        // one starts at 12 and is 200 wide.
        const int border = geometry->border_width;
        topLevel.topLevelRect =
            QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
        topLevel.clientRect = QRect(geometry->x + border, geometry->y + border, geometry->width, geometry->height);
        topLevel.viewable = viewable;
        topLevel.overrideRedirect = attributes->override_redirect;
        topLevel.depth = geometry->depth;
        topLevels.append(topLevel);
    }

    // Framed windows: their own area inside the frame.
    QList<xcb_translate_coordinates_cookie_t> translateCookies;
    QList<xcb_get_geometry_cookie_t> clientGeometryCookies;
    // Unframed entries are asked about too, which keeps the cookies in step with topLevels; their
    // answers are read but not used.
    for (const X11TopLevel& topLevel : topLevels) {
        // A client's geometry is relative to its parent, so its origin is translated to the root
        // instead, which works however deep the client is nested.
        translateCookies.append(xcb_translate_coordinates(c, topLevel.client, connection.root(), 0, 0));
        clientGeometryCookies.append(xcb_get_geometry(c, topLevel.client));
    }
    for (qsizetype i = 0; i < topLevels.size(); ++i) {
        const XcbReply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, translateCookies[i], nullptr));
        const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, clientGeometryCookies[i], nullptr));
        // If the client has gone by now, clientRect keeps the frame's inner area from the first
        // pass.
        if (topLevels[i].client != topLevels[i].topLevel && origin && geometry)
            topLevels[i].clientRect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    }
    QList<xcb_window_t> clients;
    for (const X11TopLevel& topLevel : topLevels)
        clients.append(topLevel.client);
    const QList<qint32> processes = windowProcesses(connection, clients);
    for (qsizetype i = 0; i < topLevels.size(); ++i)
        topLevels[i].processID = processes[i];
    return topLevels;
}

// Returns exactly one entry per window, in the order given, even when requests fail: listTopLevels
// indexes the result and frontmostApplication takes its first entry.
QList<qint32> windowProcesses(const XcbConnection& connection, const QList<xcb_window_t>& windows) {
    xcb_connection_t* c = connection.get();
    // One question for all windows; the answers name each window's client
    // by the base of its resource ids, which every id of the client shares.
    QList<xcb_res_client_id_spec_t> clientIds;
    for (xcb_window_t window : windows)
        clientIds.append({window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID});
    const XcbReply<xcb_res_query_client_ids_reply_t> ids(xcb_res_query_client_ids_reply(
        c, xcb_res_query_client_ids(c, quint32(clientIds.size()), clientIds.constData()), nullptr));
    // The mask covers the bits a client varies among its own ids, so its inverse leaves the part
    // that names the client. With a mask of 0x1fffff, window 0x2400007 belongs to client
    // 0x2400000.
    const quint32 clientBits = ~xcb_get_setup(c)->resource_id_mask;
    QHash<quint32, qint32> processOfClient;
    if (ids) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem > 0;
             xcb_res_client_id_value_next(&it)) {
            const auto& [asked, length] = *it.data;
            // The length is in bytes, and a process id is a single 32-bit value.
            if (length == 4)
                processOfClient.insert(asked.client & clientBits, qint32(*xcb_res_client_id_value_value(it.data)));
        }
    }
    // Without the server's answer, what the window claims.
    QList<qint32> processes;
    QList<xcb_get_property_cookie_t> claims;
    for (xcb_window_t window : windows) {
        // A client without an answer gives 0, which lets the window's own claim in below.
        processes.append(processOfClient.value(window & clientBits));
        // Asked even for windows already resolved, so that claims[i] belongs to windows[i].
        claims.append(xcb_get_property(c, false, window, connection.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1));
    }
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const XcbReply<xcb_get_property_reply_t> claim(xcb_get_property_reply(c, claims[i], nullptr));
        // The server's answer takes precedence over the claim. The length check also keeps out an
        // unset property, which has no bytes to read.
        if (processes[i] == 0 && claim && xcb_get_property_value_length(claim.get()) == 4)
            processes[i] = *static_cast<const qint32*>(xcb_get_property_value(claim.get()));
    }
    return processes;
}

xcb_window_t activeWindow(const XcbConnection& connection) {
    if (connection.hasWindowManager()) {
        const QList<quint32> active =
            connection.property32(connection.root(), connection.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        // While a window manager runs its word is final: an empty property means no active window,
        // and the input focus is not consulted.
        return active.isEmpty() ? XCB_WINDOW_NONE : active.first();
    }
    xcb_connection_t* c = connection.get();
    const XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // PointerRoot is a focus mode, not a window id, so it becomes none; a focus of none already
    // has that value.
    return focus && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT ? focus->focus : XCB_WINDOW_NONE;
}

std::optional<RunningApplication> frontmostApplication(const XcbConnection& connection) {
    const xcb_window_t window = activeWindow(connection);
    if (window == XCB_WINDOW_NONE) return std::nullopt;
    // One window in gives one entry out, so first() has something to return; an unknown process is
    // passed on as 0.
    return RunningApplication::forProcess(windowProcesses(connection, {window}).first());
}
