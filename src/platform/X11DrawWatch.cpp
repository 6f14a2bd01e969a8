#include "platform/X11DrawWatch.h"

#include "platform/X11DrawRequest.h"
#include "platform/X11TopLevels.h"
#include "platform/XcbConnection.h"

#include <xcb/damage.h>

X11DrawWatch::X11DrawWatch() : m_connection(std::make_unique<XcbConnection>()) {
    xcb_connection_t* c = m_connection->get();
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damage || !damage->present) return;
    XcbReply<xcb_damage_query_version_reply_t>(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    m_damageNotify = damage->first_event + XCB_DAMAGE_NOTIFY;

    m_messages = xcb_generate_id(c);
    const quint32 overrideRedirect = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_messages, m_connection->root(), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    // Every top-level window is made as a child of the root, before a window
    // manager takes it into a frame.
    const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, m_connection->root(), XCB_CW_EVENT_MASK, &mask);
    // Listed after the selection, so that none made in between is missed.
    for (const X11TopLevel& topLevel : listTopLevels(*m_connection))
        if (!topLevel.overrideRedirect) follow(topLevel.client, false);
    m_windows.marked(xcb_no_operation(c).sequence);
    xcb_flush(c);
    m_thread = std::thread([this] { watch(); });
}

X11DrawWatch::~X11DrawWatch() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    wake();
    m_thread.join();
}

bool X11DrawWatch::hasDrawn(xcb_window_t window) {
    bool asks = false;
    bool drawn = true;
    {
        std::lock_guard lock(m_mutex);
        drawn = m_windows.hasDrawn(window, &asks);
    }
    if (asks) wake();
    return drawn;
}

void X11DrawWatch::wake() {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = m_messages;
    xcb_send_event(m_connection->get(), false, m_messages, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(m_connection->get());
}

void X11DrawWatch::follow(xcb_window_t window, bool made) {
    {
        // Made while the watch listed the windows at its start.
        std::lock_guard lock(m_mutex);
        if (m_windows.follows(window)) return;
    }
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
    std::lock_guard lock(m_mutex);
    m_windows.follow(window, damage, attributes->map_state != XCB_MAP_STATE_UNMAPPED, made);
}

void X11DrawWatch::watch() {
    xcb_connection_t* c = m_connection->get();
    // Each wait ends with an event, or with none once the connection broke.
    while (XcbReply<xcb_generic_event_t> event{xcb_wait_for_event(c)}) {
        // Every event already read is handled before the damage reports again.
        do {
            if (!handle(*event)) return;
            event.reset(xcb_poll_for_event(c));
        } while (event);
        settle();
        xcb_flush(c);
    }
}

bool X11DrawWatch::handle(const xcb_generic_event_t& event) {
    const quint8 type = event.response_type & 0x7f;
    // A change some client only claims (a window manager's own
    // ConfigureNotify) changes nothing on the screen.
    const bool sent = event.response_type & 0x80;
    const auto changed = [&] {
        std::lock_guard lock(m_mutex);
        if (!sent) m_windows.rearranged();
    };
    switch (type) {
    case XCB_CREATE_NOTIFY: {
        const auto& created = reinterpret_cast<const xcb_create_notify_event_t&>(event);
        if (created.parent == m_connection->root() && !created.override_redirect) follow(created.window, true);
        break;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY: {
        // The same fields in both; the window's own event, not its parent's.
        const auto& mapping = reinterpret_cast<const xcb_map_notify_event_t&>(event);
        changed();
        std::lock_guard lock(m_mutex);
        if (!sent && mapping.event == mapping.window) m_windows.mapped(mapping.window, type == XCB_MAP_NOTIFY);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        // The server frees the window's damage with it.
        changed();
        std::lock_guard lock(m_mutex);
        m_windows.forget(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
        break;
    }
    case XCB_CONFIGURE_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
        changed();
        break;
    case XCB_CLIENT_MESSAGE: {
        if (reinterpret_cast<const xcb_client_message_event_t&>(event).window != m_messages) break;
        std::lock_guard lock(m_mutex);
        return !m_stopping;
    }
    default:
        if (type == m_damageNotify) {
            const auto& damaged = reinterpret_cast<const xcb_damage_notify_event_t&>(event);
            std::lock_guard lock(m_mutex);
            m_windows.damaged(damaged.drawable, event.full_sequence);
        }
    }
    return true;
}

void X11DrawWatch::settle() {
    xcb_connection_t* c = m_connection->get();
    QList<quint32> rearm;
    QList<quint32> asks;
    bool marker = false;
    {
        std::lock_guard lock(m_mutex);
        rearm = m_windows.damageToRearm();
        marker = m_windows.needsMarker();
        asks = m_windows.takeAsks();
    }
    for (const quint32 damage : std::as_const(rearm))
        xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
    if (marker) {
        const quint32 sequence = xcb_no_operation(c).sequence;
        std::lock_guard lock(m_mutex);
        m_windows.marked(sequence);
    }
    for (const quint32 window : std::as_const(asks))
        askToDraw(c, window);
}
