#include "platform/HotkeyListener.h"

#include "platform/XcbConnection.h"

#include <xcb/xinput.h>

#include <algorithm>

HotkeyListener::HotkeyListener(xcb_connection_t* connection, xcb_window_t root, const HotkeyTable& table,
                               std::optional<quint8> inputOpcode, std::function<void(HotkeyIdentity)> handler)
    : m_connection(connection), m_root(root), m_table(table), m_inputOpcode(inputOpcode),
      m_handler(std::move(handler)) {}

void HotkeyListener::handle(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7f) {
    case XCB_KEY_PRESS:
        press(reinterpret_cast<const xcb_key_press_event_t&>(event));
        return;
    case XCB_KEY_RELEASE: {
        // Only an auto-repeat's release comes here, right before its press:
        // the server sends it to whoever gets that press.
        const auto& key = reinterpret_cast<const xcb_key_release_event_t&>(event);
        m_lastRelease = {key.detail, key.time};
        return;
    }
    case XCB_GE_GENERIC: {
        const auto& raw = reinterpret_cast<const xcb_input_raw_key_release_event_t&>(event);
        if (m_inputOpcode && raw.extension == *m_inputOpcode && raw.event_type == XCB_INPUT_RAW_KEY_RELEASE)
            letGo(quint8(raw.detail));
        return;
    }
    default:
        // Errors included: a grab of a held key that another client holds
        // already is refused, and that combination is simply not ours.
        return;
    }
}

void HotkeyListener::press(const xcb_key_press_event_t& key) {
    const bool repeat = m_lastRelease.keycode == key.detail && m_lastRelease.time == key.time;
    const std::optional<HotkeyIdentity> identity = repeat ? std::nullopt : m_table.identityFor(key.detail, key.state);
    if (!repeat && !identity) {
        // A grab held while a hot key's key was down caught a new press of
        // that key: it went up meanwhile, and the press goes where it would
        // have gone without our grabs.
        xcb_allow_events(m_connection, XCB_ALLOW_REPLAY_KEYBOARD, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        letGo(key.detail);
        return;
    }
    // The keys typed meanwhile go on to the window the user types in.
    xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    if (repeat) return;
    m_handler(*identity);
    holdWhileDown(key.detail, m_table.heldModifiers(key.state));
}

void HotkeyListener::holdWhileDown(quint8 keycode, quint16 modifiers) {
    if (!m_inputOpcode) return;
    if (std::any_of(m_held.begin(), m_held.end(), [keycode](const HeldKey& held) { return held.keycode == keycode; }))
        return;
    // Every combination with fewer of the hot key's modifiers, as the hand
    // lets go of them before the key.
    std::vector<quint16> fewer;
    quint16 subset = modifiers;
    do {
        subset = (subset - 1) & modifiers;
        const std::vector<quint16> variants = m_table.lockVariants(subset);
        fewer.insert(fewer.end(), variants.begin(), variants.end());
    } while (subset != 0);
    if (m_held.empty()) followReleases(true);
    HeldKey held{keycode, {}};
    m_table.forUnregistered(keycode, fewer, [&](quint16 combination) {
        xcb_grab_key(m_connection, 1, m_root, combination, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
        held.combinations.push_back(combination);
    });
    m_held.push_back(std::move(held));
    xcb_flush(m_connection);
    // A release before the server followed releases for us came to nobody.
    if (!isDown(keycode)) letGo(keycode);
}

void HotkeyListener::letGo(quint8 keycode) {
    const auto held =
        std::find_if(m_held.begin(), m_held.end(), [keycode](const HeldKey& key) { return key.keycode == keycode; });
    if (held == m_held.end()) return;
    m_table.forUnregistered(keycode, held->combinations,
                            [&](quint16 combination) { xcb_ungrab_key(m_connection, keycode, m_root, combination); });
    m_held.erase(held);
    if (m_held.empty()) followReleases(false);
    xcb_flush(m_connection);
}

void HotkeyListener::letGoOfAll() {
    while (!m_held.empty())
        letGo(m_held.front().keycode);
}

// Raw events come whoever holds the keyboard; they are asked for only while
// a hot key's key is down, and only for releases.
void HotkeyListener::followReleases(bool follow) {
    struct {
        xcb_input_event_mask_t head;
        quint32 mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, follow ? quint32(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE) : 0};
    xcb_input_xi_select_events(m_connection, m_root, 1, &selection.head);
}

bool HotkeyListener::isDown(quint8 keycode) const {
    const XcbReply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr));
    return keymap && (keymap->keys[keycode / 8] >> (keycode % 8) & 1);
}
