// Takes the X CLIPBOARD selection and answers as a misbehaving program does;
// prints "ready" once it owns the selection and holds it until its standard
// input closes.
//
//   xcb_clipboard_owner_program
//       never answers a request, as a hung program would
//   xcb_clipboard_owner_program offer TARGET
//       says it offers TARGET, and never answers a request for it
//   xcb_clipboard_owner_program slow TARGET CHUNK INTERVAL-MS
//       offers TARGET and sends it incrementally (INCR), announcing far more
//       than it will ever send, CHUNK bytes at a time with INTERVAL-MS
//       between a requestor's request for the next chunk and the chunk.
//       Prints "sending" each time a transfer starts and "sent" after each
//       chunk.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

xcb_connection_t* connection = nullptr;

xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

void notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request.time;
    event.requestor = request.requestor;
    event.selection = request.selection;
    event.target = request.target;
    event.property = property;
    xcb_send_event(connection, false, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
}

// One requestor's transfer: its next chunk goes out at `due` once it asked.
struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    bool asked = false;
    Clock::time_point due{};
};

struct Slow {
    xcb_atom_t target = XCB_ATOM_NONE;
    xcb_atom_t targets = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;
    std::vector<char> chunk;
    std::chrono::milliseconds interval{0};
    // Whether a request for target is answered at all.
    bool sends = true;
    std::vector<Transfer> transfers;

    void answer(const xcb_selection_request_event_t& request) {
        const xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
        if (request.target == targets) {
            const xcb_atom_t offered[] = {targets, target};
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32, 2,
                                offered);
            notify(request, property);
            return;
        }
        if (request.target != target) {
            notify(request, XCB_ATOM_NONE);
            return;
        }
        if (!sends) return;
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection, request.requestor, XCB_CW_EVENT_MASK, &events);
        // Far more than will ever come.
        const uint32_t announced = 1u << 30;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32, 1, &announced);
        transfers.push_back({request.requestor, property});
        notify(request, property);
        std::puts("sending");
        std::fflush(stdout);
    }

    void deleted(const xcb_property_notify_event_t& event) {
        for (Transfer& transfer : transfers) {
            if (transfer.requestor != event.window || transfer.property != event.atom) continue;
            transfer.asked = true;
            transfer.due = Clock::now() + interval;
        }
    }

    void forget(xcb_window_t requestor) {
        std::erase_if(transfers, [&](const Transfer& transfer) { return transfer.requestor == requestor; });
    }

    // Sends what is due; the milliseconds until the next chunk is, or -1.
    int sendDue() {
        const Clock::time_point now = Clock::now();
        int wait = -1;
        for (Transfer& transfer : transfers) {
            if (!transfer.asked) continue;
            if (transfer.due > now) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(transfer.due - now).count();
                wait = wait < 0 ? int(left) : std::min(wait, int(left));
                continue;
            }
            transfer.asked = false;
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property, target, 8,
                                chunk.size(), chunk.data());
            std::puts("sent");
            std::fflush(stdout);
        }
        return wait;
    }
};

} // namespace

int main(int argc, char** argv) {
    const bool slow = argc == 5 && std::strcmp(argv[1], "slow") == 0;
    const bool offer = argc == 3 && std::strcmp(argv[1], "offer") == 0;
    if (argc != 1 && !slow && !offer) {
        std::fprintf(stderr, "usage: xcb_clipboard_owner_program [slow TARGET CHUNK INTERVAL-MS | offer TARGET]\n");
        return 2;
    }
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) return 1;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    Slow server;
    if (slow || offer) {
        server.target = atom(argv[2]);
        server.targets = atom("TARGETS");
        server.incr = atom("INCR");
        server.sends = slow;
    }
    if (slow) {
        // Something that starts as the PNG it claims to be.
        server.chunk.assign(std::size_t(std::max(8, std::atoi(argv[3]))), '\0');
        std::memcpy(server.chunk.data(), "\x89PNG\r\n\x1a\n", 8);
        server.interval = std::chrono::milliseconds(std::atoi(argv[4]));
    }
    xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr);
    if (!owner || owner->owner != window) return 1;
    std::free(owner);
    std::puts("ready");
    std::fflush(stdout);
    if (!slow && !offer) {
        // The connection is never read again: every request waits forever.
        while (std::getchar() != EOF) {
        }
        xcb_disconnect(connection);
        return 0;
    }
    int wait = -1;
    while (true) {
        pollfd ready[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        ::poll(ready, 2, wait);
        if (ready[1].revents != 0) {
            char buffer[64];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            switch (event->response_type & ~0x80) {
            case 0:
                // A requestor that went away.
                server.forget(reinterpret_cast<xcb_generic_error_t*>(event)->resource_id);
                break;
            case XCB_SELECTION_REQUEST:
                server.answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
                break;
            case XCB_PROPERTY_NOTIFY: {
                const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (change->state == XCB_PROPERTY_DELETE) server.deleted(*change);
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection)) return 1;
        wait = server.sendDue();
        xcb_flush(connection);
    }
    xcb_disconnect(connection);
    return 0;
}
