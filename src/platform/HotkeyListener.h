#pragma once

#include "platform/HotkeyTable.h"

#include <xcb/xcb.h>

#include <functional>
#include <optional>
#include <vector>

// What the hot keys' own thread does with the events of their X connection.
//
// The keys are grabbed with the keyboard in synchronous mode: a press of
// one makes the X server hold every later key event in its queue, and the
// listener gives the keyboard back at once (UngrabKeyboard), upon which the
// server delivers those keys to the window the user types in, in the order
// typed, with their own modifier state. Nothing typed while the hot key's
// own key is still down is taken from that window, and nothing is typed
// again by us.
//
// While that key stays down its auto-repeat must type nothing: a repeat
// with the modifiers still held comes to the hot key's grab, and one after
// the modifiers went up to grabs of the key with fewer modifiers that the
// listener holds until the key is up, as the XInput 2 raw release tells.
// Each repeat is a release and a press with the same time, and is dropped.
class HotkeyListener {
public:
    // inputOpcode is the XInput extension's, when the server gives raw key
    // events to clients that do not hold the keyboard (XInput 2.1 or later);
    // without it nothing tells when a key goes up, and a key's repeats
    // after its modifiers are up reach the window the user types in.
    HotkeyListener(xcb_connection_t* connection, xcb_window_t root, const HotkeyTable& table,
                   std::optional<quint8> inputOpcode, std::function<void(HotkeyIdentity)> handler);

    // Handles one event of the connection, on the thread that reads it.
    void handle(const xcb_generic_event_t& event);
    // Lets go of the grabs held for keys still down; once that thread has ended.
    void letGoOfAll();

private:
    struct Release {
        quint8 keycode = 0;
        xcb_timestamp_t time = 0;
    };
    // A hot key's key that is down, and the combinations it is grabbed
    // with until it goes up.
    struct HeldKey {
        quint8 keycode;
        std::vector<quint16> combinations;
    };

    void press(const xcb_key_press_event_t& key);
    void holdWhileDown(quint8 keycode, quint16 modifiers);
    void letGo(quint8 keycode);
    void followReleases(bool follow);
    bool isDown(quint8 keycode) const;

    xcb_connection_t* const m_connection;
    const xcb_window_t m_root;
    const HotkeyTable& m_table;
    const std::optional<quint8> m_inputOpcode;
    const std::function<void(HotkeyIdentity)> m_handler;
    Release m_lastRelease;
    std::vector<HeldKey> m_held;
};
