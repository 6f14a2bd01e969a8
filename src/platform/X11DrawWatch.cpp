#include "platform/X11DrawWatch.h"

#include "platform/X11TopLevels.h"
#include "platform/XcbConnection.h"

#include <QSocketNotifier>

#include <xcb/damage.h>

#include <vector>

X11DrawWatch::X11DrawWatch() : m_connection(std::make_unique<XcbConnection>()) {
    xcb_connection_t* c = m_connection->get();
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    // Without Damage nothing can be told apart: every window counts as drawn.
    if (!damage || !damage->present) return;
    XcbReply<xcb_damage_query_version_reply_t>(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    m_damageNotify = damage->first_event + XCB_DAMAGE_NOTIFY;

    // Every top-level window is made as a child of the root, before a window
    // manager takes it into a frame.
    const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, m_connection->root(), XCB_CW_EVENT_MASK, &mask);
    // Listed after the selection, so that none made in between is missed.
    for (const X11TopLevel& topLevel : listTopLevels(*m_connection))
        if (!topLevel.overrideRedirect) follow(topLevel.client, false);
    xcb_flush(c);

    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
}

X11DrawWatch::~X11DrawWatch() = default;

bool X11DrawWatch::hasDrawn(xcb_window_t window) {
    readEvents();
    const auto followed = m_windows.constFind(window);
    return followed == m_windows.cend() || followed->drawn;
}

void X11DrawWatch::follow(xcb_window_t window, bool made) {
    if (m_windows.contains(window)) return;
    xcb_connection_t* c = m_connection->get();
    const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    // Reports once, on the first damage after it was last emptied.
    const quint32 damage = xcb_generate_id(c);
    xcb_damage_create(c, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    // Asked after both, so that a map they do not see came before them.
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    // Gone already, or a window nothing is drawn in.
    if (!attributes || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) return;
    Followed& followed = m_windows[window];
    followed.damage = damage;
    followed.mapped = attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    // Made and mapped before we could follow it, it may have drawn or not;
    // the damage of a window on the screen starts as all of it.
    if (made && followed.mapped) {
        followed.drawn = false;
        drawAgain(window, followed);
    }
}

void X11DrawWatch::shown(xcb_window_t window, bool mapped) {
    const auto followed = m_windows.find(window);
    if (followed == m_windows.end()) return;
    followed->mapped = mapped;
    followed->drawn = false;
}

void X11DrawWatch::drawAgain(xcb_window_t window, Followed& followed) {
    xcb_connection_t* c = m_connection->get();
    followed.reportsFrom = xcb_damage_subtract(c, followed.damage, XCB_NONE, XCB_NONE).sequence;
    // Paints a background of the window's own, which is its pixels too, and
    // has its application draw the rest.
    xcb_clear_area(c, 1, window, 0, 0, 0, 0);
}

void X11DrawWatch::readEvents() {
    xcb_connection_t* c = m_connection->get();
    std::vector<XcbReply<xcb_generic_event_t>> damages;
    bool rearranged = false;
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
        const quint8 type = event->response_type & 0x7f;
        switch (type) {
        case XCB_CREATE_NOTIFY: {
            const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event.get());
            if (created->parent == m_connection->root() && !created->override_redirect) follow(created->window, true);
            break;
        }
        case XCB_MAP_NOTIFY:
            shown(reinterpret_cast<const xcb_map_notify_event_t*>(event.get())->window, true);
            rearranged = true;
            break;
        case XCB_UNMAP_NOTIFY:
            shown(reinterpret_cast<const xcb_unmap_notify_event_t*>(event.get())->window, false);
            rearranged = true;
            break;
        case XCB_DESTROY_NOTIFY:
            // The server frees the window's damage with it.
            m_windows.remove(reinterpret_cast<const xcb_destroy_notify_event_t*>(event.get())->window);
            rearranged = true;
            break;
        case XCB_CONFIGURE_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_GRAVITY_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
            rearranged = true;
            break;
        default:
            if (m_damageNotify && type == m_damageNotify) damages.push_back(std::move(event));
        }
    }
    // What a window's map, or a change of the windows around it, exposes of
    // it is reported as its damage, drawn or not. So the damage of a window
    // not drawn yet counts only from after the last such change, and an
    // exposure has its application draw it again, in case it had drawn
    // before that.
    if (rearranged)
        for (auto followed = m_windows.begin(); followed != m_windows.end(); ++followed)
            if (followed->mapped && !followed->drawn) drawAgain(followed.key(), *followed);
    for (const XcbReply<xcb_generic_event_t>& event : damages) {
        const auto* damaged = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
        const auto followed = m_windows.find(damaged->drawable);
        if (followed != m_windows.end() && qint32(event->full_sequence - followed->reportsFrom) >= 0)
            followed->drawn = true;
    }
    xcb_flush(c);
}
