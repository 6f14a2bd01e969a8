#include "platform/X11TopLevels.h"

#include <QHash>

#include <xcb/res.h>

namespace {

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
    for (quint32 client : clients)
        climbing.append({client, client});
    while (!climbing.isEmpty()) {
        QList<xcb_query_tree_cookie_t> cookies;
        for (const auto& entry : climbing)
            cookies.append(xcb_query_tree(c, entry.second));
        QList<std::pair<xcb_window_t, xcb_window_t>> next;
        for (qsizetype i = 0; i < climbing.size(); ++i) {
            const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, cookies[i], nullptr));
            if (!tree) continue;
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
        if (!attributes || !geometry || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
        const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        const bool framed = frames.contains(children[i]);
        if (!viewable && !framed) continue;
        X11TopLevel topLevel;
        topLevel.topLevel = children[i];
        topLevel.client = frames.value(children[i], children[i]);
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
    for (const X11TopLevel& topLevel : topLevels) {
        translateCookies.append(xcb_translate_coordinates(c, topLevel.client, connection.root(), 0, 0));
        clientGeometryCookies.append(xcb_get_geometry(c, topLevel.client));
    }
    for (qsizetype i = 0; i < topLevels.size(); ++i) {
        const XcbReply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, translateCookies[i], nullptr));
        const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, clientGeometryCookies[i], nullptr));
        if (topLevels[i].client != topLevels[i].topLevel && origin && geometry)
            topLevels[i].clientRect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    }
    for (X11TopLevel& topLevel : topLevels)
        topLevel.processID = windowProcess(connection, topLevel.client);
    return topLevels;
}

qint32 windowProcess(const XcbConnection& connection, xcb_window_t window) {
    xcb_connection_t* c = connection.get();
    xcb_res_client_id_spec_t clientId{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const XcbReply<xcb_res_query_client_ids_reply_t> ids(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &clientId), nullptr));
    if (ids) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem > 0;
             xcb_res_client_id_value_next(&it)) {
            if (it.data->length == 4) return qint32(*xcb_res_client_id_value_value(it.data));
        }
    }
    const QList<quint32> pid = connection.property32(window, connection.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    return pid.isEmpty() ? 0 : qint32(pid.first());
}
