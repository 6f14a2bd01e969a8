// A window of another process whose pixels its own requests draw, not the
// server: it has no background, so until it draws it shows what lay beneath
// it, as GTK and Qt windows do.
//
//   drawing_test_window MODE X Y WIDTH HEIGHT
//
// MODE "covered": a child window covers the top level wholly and draws a
// pattern of stripes into itself on each Expose, as xterm's, Xt's, Tk's or
// Java AWT's windows are made. "popping": the same, and right before it
// first draws it shows a small window of its own elsewhere (as a tooltip
// shows), in the same breath. "never": the top level alone, drawing nothing
// ever.
//
// Writes "window TOP CHILD" once it has mapped (CHILD 0 without one),
// "drawn N" once the server has carried out its Nth drawing, and, for each
// line read on standard input, "exposes TOP CHILD" with the Expose events
// each window has had, every one the server sent before that line included.
// Ends when standard input closes.

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Window {
    xcb_connection_t* c;
    xcb_window_t root = 0;
    xcb_window_t top = 0;
    xcb_window_t child = 0;
    xcb_gcontext_t ink = 0;
    int width = 0;
    int height = 0;
    bool popping = false;
    int topExposes = 0;
    int childExposes = 0;
    int drawings = 0;

    // Answered once the server has carried out every request before it.
    void sync() const { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    void draw() {
        if (popping && drawings == 0) {
            const xcb_window_t tip = xcb_generate_id(c);
            const uint32_t values[] = {0xffffe0, 1};
            xcb_create_window(c, XCB_COPY_FROM_PARENT, tip, root, 0, 0, 40, 20, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
            xcb_map_window(c, tip);
        }
        // Dark stripes 8 pixels apart over the whole child.
        for (int x = 0; x < width; x += 16) {
            const xcb_rectangle_t stripe{int16_t(x), 0, 8, uint16_t(height)};
            xcb_poly_fill_rectangle(c, child, ink, 1, &stripe);
        }
        sync();
        std::printf("drawn %d\n", ++drawings);
        std::fflush(stdout);
    }

    void handle(xcb_generic_event_t* event) {
        if ((event->response_type & 0x7f) == XCB_EXPOSE) {
            const auto* expose = reinterpret_cast<xcb_expose_event_t*>(event);
            if (expose->window == top) ++topExposes;
            if (expose->window == child) {
                ++childExposes;
                if (expose->count == 0) draw();
            }
        }
        std::free(event);
    }
};

xcb_window_t makeWindow(xcb_connection_t* c, xcb_window_t parent, int x, int y, int width, int height) {
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, parent, int16_t(x), int16_t(y), uint16_t(width),
                      uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
    return window;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 6 ? argv[1] : "";
    if (mode != "covered" && mode != "popping" && mode != "never") {
        std::fprintf(stderr, "usage: %s covered|popping|never X Y WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    Window window{c, screen->root};
    window.width = std::atoi(argv[4]);
    window.height = std::atoi(argv[5]);
    window.popping = mode == "popping";
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    window.top = makeWindow(c, screen->root, x, y, window.width, window.height);
    const char title[] = "Vantrel drawing test window";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window.top, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1,
                        title);
    // WM_NORMAL_HINTS with the user-given position and size.
    uint32_t hints[18] = {};
    hints[0] = 1 | 2;
    hints[1] = x, hints[2] = y, hints[3] = window.width, hints[4] = window.height;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window.top, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
    if (mode != "never") {
        window.child = makeWindow(c, window.top, 0, 0, window.width, window.height);
        window.ink = xcb_generate_id(c);
        const uint32_t dark = 0x203040;
        xcb_create_gc(c, window.ink, window.child, XCB_GC_FOREGROUND, &dark);
        xcb_map_window(c, window.child);
    }
    xcb_map_window(c, window.top);
    window.sync();
    std::printf("window %u %u\n", window.top, window.child);
    std::fflush(stdout);

    pollfd sources[] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c))
            window.handle(event);
        if (xcb_connection_has_error(c)) return 1;
        ::poll(sources, 2, -1);
        if (!(sources[1].revents & (POLLIN | POLLHUP))) continue;
        char line[64];
        if (::read(STDIN_FILENO, line, sizeof line) <= 0) break;
        window.sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(c))
            window.handle(event);
        std::printf("exposes %d %d\n", window.topExposes, window.childExposes);
        std::fflush(stdout);
    }
    xcb_disconnect(c);
    return 0;
}
