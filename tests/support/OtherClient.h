#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

// Another X client on the same display, to hold or probe key grabs and to
// speak to windows as a window manager does.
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

    // Whether a press of the key has come to this client since the last call,
    // as the presses of a key it holds do.
    bool receivedPress(uint8_t keycode) {
        bool pressed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS &&
                reinterpret_cast<const xcb_key_press_event_t*>(event)->detail == keycode)
                pressed = true;
            free(event);
        }
        return pressed;
    }

    // Whether the keyboard can be grabbed now; lets it go again.
    bool canGrabKeyboard() {
        xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
            m_connection,
            xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        free(reply);
        if (grabbed) {
            xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
            sync();
        }
        return grabbed;
    }

    // Asks the window manager to close a window, as its close button does.
    void closeWindow(xcb_window_t window) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("_NET_CLOSE_WINDOW");
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = 2;
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        sync();
    }

    // Pings a window as a window manager does. Qt answers from its event
    // loop, so the answer says the program has finished what it did before
    // the loop ran.
    void ping(xcb_window_t window) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("_NET_WM_PING");
        message.data.data32[1] = XCB_CURRENT_TIME;
        message.data.data32[2] = window;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        sync();
    }

    // Whether an answer to a ping has come back (to the root) since the last
    // call.
    bool receivedPingAnswer() {
        const xcb_atom_t ping = atom("_NET_WM_PING");
        bool answered = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->window == m_root &&
                message->data.data32[0] == ping)
                answered = true;
            free(event);
        }
        return answered;
    }

    uint16_t modifierState() {
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
        const uint16_t mask = reply ? reply->mask : 0;
        free(reply);
        return mask;
    }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return found;
    }

    void sync() { free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
};
