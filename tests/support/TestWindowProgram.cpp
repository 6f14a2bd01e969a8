// A window of another process for the capture tests: maps one window of a
// solid colour, which the server itself paints (its background pixel), so
// its pixels are right however it is covered or redirected. Prints the
// window's id once it is shown and stays until standard input closes.
//
//   platform_test_window RRGGBB X Y WIDTH HEIGHT [CLASS [TITLE]]
//
// CLASS and TITLE replace the window's WM_CLASS class and its title; an
// empty one leaves that property unset.

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return result;
}

void setProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type, int format,
                 unsigned length, const void* data) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, format, length, data);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6 || argc > 8) {
        std::fprintf(stderr, "usage: %s RRGGBB X Y WIDTH HEIGHT [CLASS [TITLE]]\n", argv[0]);
        return 2;
    }
    const uint32_t colour = std::strtoul(argv[1], nullptr, 16);
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    const int width = std::atoi(argv[4]), height = std::atoi(argv[5]);

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {colour, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, x, y, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);

    const std::string title = argc > 7 ? argv[7] : "Vantrel test window " + std::string(argv[1]);
    if (!title.empty())
        setProperty(c, window, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), 8, title.size(), title.data());
    const std::string windowClass = argc > 6 ? argv[6] : "VantrelTestWindow";
    if (!windowClass.empty()) {
        const std::string wmClass = std::string("helper") + '\0' + windowClass + '\0';
        setProperty(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClass.size(), wmClass.data());
    }
    // A false claim, so the tests can tell that the server's answer wins.
    const uint32_t claimedPid = 1;
    setProperty(c, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &claimedPid);
    // WM_NORMAL_HINTS with the user-given position and size, so the window
    // manager places it where asked.
    uint32_t hints[18] = {};
    hints[0] = 1 | 2; // USPosition | USSize
    hints[1] = x, hints[2] = y, hints[3] = width, hints[4] = height;
    setProperty(c, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    xcb_map_window(c, window);
    xcb_flush(c);

    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool exposed = (event->response_type & 0x7f) == XCB_EXPOSE;
        std::free(event);
        if (exposed) break;
    }
    std::printf("%u\n", window);
    std::fflush(stdout);
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    xcb_disconnect(c);
    return 0;
}
