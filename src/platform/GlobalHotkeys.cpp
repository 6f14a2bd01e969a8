#include "platform/GlobalHotkeys.h"

#include "platform/HotkeyListener.h"
#include "platform/XcbConnection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdlib>
#include <vector>

namespace {

// The modifier bit that Num Lock sets in this server's keymap, or 0.
quint16 findNumLockMask(xcb_connection_t* connection) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* numLockCodes = xcb_key_symbols_get_keycode(symbols, XKB_KEY_Num_Lock);
    xcb_key_symbols_free(symbols);
    if (!numLockCodes) return 0;
    quint16 mask = 0;
    xcb_get_modifier_mapping_reply_t* mapping =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (mapping) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                for (xcb_keycode_t* numLock = numLockCodes; code != 0 && *numLock != XCB_NO_SYMBOL; ++numLock) {
                    if (*numLock == code) mask |= quint16(1u << modifier);
                }
            }
        }
        free(mapping);
    }
    free(numLockCodes);
    return mask;
}

// The XInput extension's opcode when the server sends raw key events to
// clients that do not hold the keyboard, which it does from version 2.1.
std::optional<quint8> rawEventsOpcode(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present) return std::nullopt;
    const XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1))
        return std::nullopt;
    return extension->major_opcode;
}

// Waits until the server has handled every request sent so far, so a key let go
// is free for other clients as soon as this returns.
void sync(xcb_connection_t* connection) {
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

std::unique_ptr<GlobalHotkeys> GlobalHotkeys::install(Handler handler) {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || xcb_connection_has_error(x11->connection())) return nullptr;
    return std::unique_ptr<GlobalHotkeys>(new GlobalHotkeys(std::make_unique<XcbConnection>(), std::move(handler)));
}

GlobalHotkeys::GlobalHotkeys(std::unique_ptr<XcbConnection> connection, Handler handler)
    : m_connection(std::move(connection)), m_table(findNumLockMask(m_connection->get())) {
    xcb_connection_t* c = m_connection->get();
    m_wakeWindow = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_wakeWindow, m_connection->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    m_stopAtom = m_connection->atom("_VANTREL_HOTKEYS_STOP");
    m_listener =
        std::make_unique<HotkeyListener>(c, m_connection->root(), m_table, rawEventsOpcode(c), std::move(handler));
    xcb_flush(c);
    m_thread = std::thread([this] { listen(); });
}

GlobalHotkeys::~GlobalHotkeys() {
    static_assert(sizeof(xcb_client_message_event_t) == 32);
    xcb_client_message_event_t stop{};
    stop.response_type = XCB_CLIENT_MESSAGE;
    stop.format = 32;
    stop.window = m_wakeWindow;
    stop.type = m_stopAtom;
    xcb_send_event(m_connection->get(), false, m_wakeWindow, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&stop));
    xcb_flush(m_connection->get());
    m_thread.join();
    m_listener->letGoOfAll();
    for (const HotkeyTable::Entry& entry : m_table.entries())
        ungrab(entry.keycode, entry.modifiers);
    // The connection's end waits until the server has handled the ungrabs.
}

// xcb_wait_for_event, not a poll of the socket: the main thread's
// registrations on this connection may read our events, and libxcb wakes
// this wait for them.
void GlobalHotkeys::listen() {
    xcb_connection_t* c = m_connection->get();
    while (const XcbReply<xcb_generic_event_t> event{xcb_wait_for_event(c)}) {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(*event);
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message.window == m_wakeWindow &&
            message.type == m_stopAtom)
            return;
        m_listener->handle(*event);
    }
}

std::optional<GlobalHotkeys::Refusal> GlobalHotkeys::registerHotKey(quint8 keycode, quint16 modifiers,
                                                                    Identity identity, Ref& ref) {
    xcb_connection_t* c = m_connection->get();
    const Ref made = m_nextRef++;
    // In the table before it is grabbed: the thread's grabs of a held key
    // leave alone what is in the table (HotkeyTable::forUnregistered).
    m_table.add({made, keycode, modifiers, identity});
    // In synchronous keyboard mode: the keys typed after the press wait in
    // the server until the thread gives the keyboard back.
    std::vector<xcb_void_cookie_t> cookies;
    for (const quint16 variant : m_table.lockVariants(modifiers)) {
        cookies.push_back(xcb_grab_key_checked(c, 1, m_connection->root(), variant, keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_SYNC));
    }
    std::optional<Refusal> refusal;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            // The root window and the modifiers are always valid, so a grab is
            // refused only because another client holds it or, with a value
            // error, for a keycode outside the server's keyboard.
            if (!refusal)
                refusal = error->error_code == XCB_ACCESS ? Refusal::heldByAnotherClient : Refusal::notOnKeyboard;
            free(error);
        }
    }
    if (refusal) {
        m_table.remove(made);
        // Ungrabbing a combination another client holds leaves that grab alone.
        ungrab(keycode, modifiers);
        sync(c);
        return refusal;
    }
    ref = made;
    return std::nullopt;
}

void GlobalHotkeys::unregisterHotKey(Ref ref) {
    const std::optional<HotkeyTable::Entry> entry = m_table.remove(ref);
    if (!entry) return;
    ungrab(entry->keycode, entry->modifiers);
    sync(m_connection->get());
}

void GlobalHotkeys::ungrab(quint8 keycode, quint16 modifiers) {
    for (const quint16 variant : m_table.lockVariants(modifiers))
        xcb_ungrab_key(m_connection->get(), keycode, m_connection->root(), variant);
}
