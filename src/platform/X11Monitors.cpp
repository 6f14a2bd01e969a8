/*
 * Asks RandR for the active monitors in one round trip and turns each into an X11Monitor; a failed
 * request gives an empty list.
 */
#include "platform/X11Monitors.h"

#include <xcb/randr.h>

QList<X11Monitor> listMonitors(const XcbConnection& connection) {
    xcb_connection_t* c = connection.get();
    const XcbReply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, connection.root(), true), nullptr));
    QList<X11Monitor> monitors;
    if (!reply) return monitors;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& info = *it.data;
        const X11Monitor monitor{info.name, QRect(info.x, info.y, info.width, info.height), bool(info.primary)};
        // Prepending puts the primary first wherever the server lists it; with none flagged, the
        // server's order stands.
        if (monitor.primary)
            monitors.prepend(monitor);
        else
            monitors.append(monitor);
    }
    return monitors;
}
