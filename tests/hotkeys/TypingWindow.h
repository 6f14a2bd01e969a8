#pragma once

#include "TestSupport.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

#include <poll.h>

// A window of another X client that has the keyboard focus, as the field a
// user types in, and records every key that reaches it. It reads its own
// connection, never the application's event loop, so what it sees reached
// it while this thread's event loop stood still.
class TypingWindow {
public:
    struct Key {
        bool press;
        quint8 keycode;
        quint16 state;
    };

    TypingWindow() : m_connection(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const quint32 mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE |
                             XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 40, 40, 300, 120, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    ~TypingWindow() { xcb_disconnect(m_connection); }
    TypingWindow(const TypingWindow&) = delete;
    TypingWindow& operator=(const TypingWindow&) = delete;

    // Once the window is on the screen, takes the keyboard focus; whether it has it.
    bool takeFocus() {
        if (!waitFor([this] { return m_mapped; })) return false;
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        xcb_get_input_focus_reply_t* focus =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const bool focused = focus && focus->focus == m_window;
        std::free(focus);
        return focused;
    }

    // Reads the window's events until done answers true, for at most the
    // state deadline; whether it did.
    bool waitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TestSupport::stateDeadline);
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                record(*event);
                std::free(event);
            }
            if (done()) return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(m_connection)) return false;
            pollfd socket{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&socket, 1, int(left.count()));
        }
    }

    // Whether the key's release has reached the window.
    bool released(quint8 keycode) const {
        for (const Key& key : m_keys)
            if (!key.press && key.keycode == keycode) return true;
        return false;
    }

    // The keys pressed and released in the window, in order.
    const std::vector<Key>& keys() const { return m_keys; }

private:
    void record(const xcb_generic_event_t& event) {
        const quint8 type = event.response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY) m_mapped = true;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return;
        const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
        m_keys.push_back({type == XCB_KEY_PRESS, key.detail, key.state});
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
    bool m_mapped = false;
    std::vector<Key> m_keys;
};
