#pragma once

#include <xcb/xcb.h>

#include <cstdlib>

// Another X client on the same display, to hold or probe key grabs.
class OtherClient {
public:
    OtherClient() : m_connection(xcb_connect(nullptr, nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    // Lets every grab go and waits until the server has done so, so the next
    // test finds the keys free.
    ~OtherClient() {
        xcb_ungrab_key(m_connection, XCB_GRAB_ANY, m_root, XCB_MOD_MASK_ANY);
        sync();
        xcb_disconnect(m_connection);
    }

    // Grabs and keeps the grab while this client lives: 0, or the X error code.
    int hold(uint8_t keycode, uint16_t modifiers) {
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(m_connection, 0, m_root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
        const int code = error ? error->error_code : 0;
        free(error);
        return code;
    }

    // Whether the key can be grabbed: 0, or the X error code; lets it go again.
    int grab(uint8_t keycode, uint16_t modifiers) {
        const int code = hold(keycode, modifiers);
        if (code == 0) {
            xcb_ungrab_key(m_connection, keycode, m_root, modifiers);
            sync();
        }
        return code;
    }

    uint16_t modifierState() {
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
        const uint16_t mask = reply ? reply->mask : 0;
        free(reply);
        return mask;
    }

private:
    void sync() { free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
};
