// The stress bench's reader that leaves in the middle: asks the CLIPBOARD
// for "image/png" and, when the image comes in chunks (INCR), takes CHUNKS
// of them, reads the next without asking for more and exits, as a reader
// that crashes halfway does. Gives up after 5 s without an answer.
//
//   vantrel-partial-reader [CHUNKS]
//
// Exit status: 0 when it left in the middle of a transfer, 3 when the image
// came in one piece, 4 when the owner offered no PNG, 5 when the owner did
// not answer in time, 1 when the display could not be reached.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Free {
    void operator()(void* block) const { std::free(block); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

xcb_connection_t* connection = nullptr;
xcb_window_t window = 0;
xcb_atom_t property = 0;

xcb_atom_t atom(const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// The next event of type on our window, or nothing after 5 s.
Reply<xcb_generic_event_t> next(uint8_t type) {
    xcb_flush(connection);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection)}) {
            if ((event->response_type & 0x7f) != type) continue;
            if (type == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
                if (notify->atom != property || notify->state != XCB_PROPERTY_NEW_VALUE) continue;
            }
            return event;
        }
        if (xcb_connection_has_error(connection)) break;
        pollfd socket{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&socket, 1, 100);
    }
    return nullptr;
}

// The property's type; deleting it asks an INCR owner for the next chunk.
xcb_atom_t take(bool remove) {
    const Reply<xcb_get_property_reply_t> value(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, remove, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4), nullptr));
    xcb_flush(connection);
    return value ? value->type : XCB_ATOM_NONE;
}

} // namespace

int main(int argc, char** argv) {
    const int chunks = argc > 1 ? std::max(0, std::atoi(argv[1])) : 1;
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    window = xcb_generate_id(connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    property = atom("_VANTREL_PARTIAL");
    const xcb_atom_t incr = atom("INCR");
    xcb_convert_selection(connection, window, atom("CLIPBOARD"), atom("image/png"), property, XCB_CURRENT_TIME);
    const Reply<xcb_generic_event_t> notified = next(XCB_SELECTION_NOTIFY);
    if (!notified) return 5;
    if (reinterpret_cast<xcb_selection_notify_event_t*>(notified.get())->property == XCB_ATOM_NONE) return 4;
    if (take(true) != incr) return 3;
    for (int chunk = 0; chunk < chunks; ++chunk) {
        if (!next(XCB_PROPERTY_NOTIFY)) return 5;
        take(true);
    }
    // The next chunk arrives and is left where it is; the process ends
    // without a word, its window with it.
    if (!next(XCB_PROPERTY_NOTIFY)) return 5;
    std::_Exit(0);
}
