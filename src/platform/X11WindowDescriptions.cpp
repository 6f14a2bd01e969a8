/*
 * Turns top levels into shareable windows, and separately lists the applications connected to the
 * display. The window pass sends all property requests first, then takes the replies from the
 * topmost window down, derives title, class, layer, visibility and opacity, and only then applies
 * the query's filters. The application list asks X-Resource about clients rather than windows, so
 * it can include processes that show no window.
 */
#include "platform/X11WindowDescriptions.h"

#include <QHash>

#include <xcb/res.h>

#include <array>
#include <optional>

namespace {

// These values index both the cookies and the replies, so requestProperties must build its array
// in this same order. propertyCount stays last because it sizes the arrays.
enum Property { netName, name, windowClass, windowType, windowState, opacity, propertyCount };

using PropertyCookies = std::array<xcb_get_property_cookie_t, propertyCount>;

PropertyCookies requestProperties(const XcbConnection& connection, xcb_window_t window) {
    xcb_connection_t* c = connection.get();
    const auto get = [&](xcb_atom_t property, xcb_atom_t type) {
        // The length counts 32-bit units, so 1 << 12 allows 16384 bytes; a longer value is cut
        // there.
        return xcb_get_property(c, false, window, property, type, 0, 1 << 12);
    };
    // WM_NAME is asked for with any type because clients store it in more than one text encoding.
    // The others must have the type named here.
    return {get(connection.atom("_NET_WM_NAME"), connection.atom("UTF8_STRING")),
            get(XCB_ATOM_WM_NAME, XCB_ATOM_ANY),
            get(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING),
            get(connection.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM),
            get(connection.atom("_NET_WM_STATE"), XCB_ATOM_ATOM),
            get(connection.atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL)};
}

// The replies' values; a missing property gives an empty value.
std::array<QByteArray, propertyCount> takeProperties(const XcbConnection& connection, const PropertyCookies& cookies) {
    std::array<QByteArray, propertyCount> values;
    for (int i = 0; i < propertyCount; ++i) {
        const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection.get(), cookies[i], nullptr));
        // A property of another type than the one asked for comes back with its real type but no
        // bytes, so it ends up empty as well.
        if (reply && reply->type != XCB_ATOM_NONE)
            values[i] = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                   xcb_get_property_value_length(reply.get()));
    }
    return values;
}

// A recognised type decides first, then override-redirect, then the states.
int layerOf(const XcbConnection& connection, const X11TopLevel& topLevel, const QList<xcb_atom_t>& types,
            const QList<xcb_atom_t>& states) {
    const auto is = [&](const char* name) { return connection.atom(name); };
    // The first type the window names that we know decides, as the hints ask.
    for (xcb_atom_t type : types) {
        if (type == is("_NET_WM_WINDOW_TYPE_DESKTOP")) return ShareableWindow::desktopLayer;
        if (type == is("_NET_WM_WINDOW_TYPE_DOCK")) return ShareableWindow::dockLayer;
        if (type == is("_NET_WM_WINDOW_TYPE_NOTIFICATION") || type == is("_NET_WM_WINDOW_TYPE_SPLASH"))
            return ShareableWindow::notificationLayer;
        if (type == is("_NET_WM_WINDOW_TYPE_TOOLBAR") || type == is("_NET_WM_WINDOW_TYPE_MENU") ||
            type == is("_NET_WM_WINDOW_TYPE_UTILITY"))
            return ShareableWindow::floatingLayer;
        if (type == is("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU") || type == is("_NET_WM_WINDOW_TYPE_POPUP_MENU") ||
            type == is("_NET_WM_WINDOW_TYPE_TOOLTIP") || type == is("_NET_WM_WINDOW_TYPE_COMBO") ||
            type == is("_NET_WM_WINDOW_TYPE_DND"))
            return ShareableWindow::popUpLayer;
        // A normal or dialog type stops the search but leaves the layer to the checks below.
        // NORMAL followed by DOCK, with the ABOVE state, gives floatingLayer; DOCK followed by
        // NORMAL gives dockLayer whatever the states are.
        if (type == is("_NET_WM_WINDOW_TYPE_NORMAL") || type == is("_NET_WM_WINDOW_TYPE_DIALOG")) break;
    }
    // Windows the window manager does not manage float over all others.
    if (topLevel.overrideRedirect) return ShareableWindow::popUpLayer;
    // A window that carries both states counts as above.
    if (states.contains(is("_NET_WM_STATE_ABOVE"))) return ShareableWindow::floatingLayer;
    if (states.contains(is("_NET_WM_STATE_BELOW"))) return ShareableWindow::belowLayer;
    return ShareableWindow::normalLayer;
}

// WM_CLASS holds two null-terminated strings, instance then class.
QString classPart(const QByteArray& wmClass) {
    // The bytes "xterm\0XTerm\0" split into "xterm", "XTerm" and an empty part, so index 1 is the
    // class. Bytes without a null make one part and give an empty name.
    const QList<QByteArray> parts = wmClass.split('\0');
    return parts.size() >= 2 ? QString::fromLocal8Bit(parts[1]) : QString();
}

} // namespace

QList<ShareableWindow> describeWindows(const XcbConnection& connection, const QList<X11TopLevel>& bottomToTop,
                                       const ScreenSpace& space, ContentQuery query) {
    QList<PropertyCookies> cookies;
    for (const X11TopLevel& topLevel : bottomToTop)
        cookies.append(requestProperties(connection, topLevel.client));
    QHash<qint32, std::optional<RunningApplication>> applications;
    QList<ShareableWindow> windows;
    // Counting down turns bottom to top into front to back, while cookies[i] still belongs to
    // bottomToTop[i].
    for (qsizetype i = bottomToTop.size() - 1; i >= 0; --i) {
        const X11TopLevel& topLevel = bottomToTop[i];
        // Taken before the filters below can skip the window, since replies nobody collects stay
        // held in the connection.
        const std::array<QByteArray, propertyCount> values = takeProperties(connection, cookies[i]);
        const QList<xcb_atom_t> states = XcbConnection::values32(values[windowState]);
        ShareableWindow window;
        window.windowID = topLevel.client;
        window.frame = space.fromPixels(topLevel.clientRect);
        if (const LaidOutDisplay* display = space.displayHolding(topLevel.clientRect))
            window.pointPixelScale = display->scale;
        // _NET_WM_NAME is UTF-8 and is preferred; WM_NAME is read in the local encoding only when
        // the former is empty or unset.
        window.title =
            values[netName].isEmpty() ? QString::fromLocal8Bit(values[name]) : QString::fromUtf8(values[netName]);
        window.className = classPart(values[windowClass]);
        window.layer = layerOf(connection, topLevel, XcbConnection::values32(values[windowType]), states);
        window.isOnScreen = topLevel.viewable && !states.contains(connection.atom("_NET_WM_STATE_HIDDEN"));
        // The full 32-bit range maps to 0 to 1, so 0x7fffffff gives about 0.5. With fewer than
        // four bytes there is no value for first(), and alpha keeps its default.
        if (values[opacity].size() >= 4)
            window.alpha = double(XcbConnection::values32(values[opacity]).first()) / double(0xffffffffu);
        if (query.excludingDesktopWindows && window.layer == ShareableWindow::desktopLayer) continue;
        if (query.onScreenWindowsOnly && !window.isOnScreen) continue;
        // The test is on the key, so a process that yielded no application is remembered too and
        // not looked up again for its next window.
        if (!applications.contains(topLevel.processID))
            applications.insert(topLevel.processID, RunningApplication::forProcess(topLevel.processID));
        window.owningApplication = applications.value(topLevel.processID);
        windows.append(window);
    }
    return windows;
}

QList<RunningApplication> connectedApplications(const XcbConnection& connection) {
    xcb_connection_t* c = connection.get();
    const XcbReply<xcb_res_query_clients_reply_t> clients(
        xcb_res_query_clients_reply(c, xcb_res_query_clients(c), nullptr));
    if (!clients) return {};
    QList<xcb_res_query_client_ids_cookie_t> cookies;
    // Each client gets a query of its own, all sent before the first reply is read; one that fails
    // skips only that client.
    for (auto it = xcb_res_query_clients_clients_iterator(clients.get()); it.rem > 0; xcb_res_client_next(&it)) {
        xcb_res_client_id_spec_t clientId{it.data->resource_base, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        cookies.append(xcb_res_query_client_ids(c, 1, &clientId));
    }
    QList<RunningApplication> applications;
    for (const auto& cookie : cookies) {
        const XcbReply<xcb_res_query_client_ids_reply_t> ids(xcb_res_query_client_ids_reply(c, cookie, nullptr));
        if (!ids) continue;
        for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem > 0;
             xcb_res_client_id_value_next(&it)) {
            if (it.data->length != 4) continue;
            const std::optional<RunningApplication> application =
                RunningApplication::forProcess(qint32(*xcb_res_client_id_value_value(it.data)));
            // One process can hold several connections, so an application already in the list is
            // not added again.
            if (application && !applications.contains(*application)) applications.append(*application);
        }
    }
    return applications;
}
