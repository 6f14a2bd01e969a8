// The benches' clipboard reader: one process that stays connected, so that
// neither a program started per try nor a pause between tries is counted.
// It reads commands from standard input, one a line:
//
//   key KEYSYM...   presses the keys (X keysym names, modifiers first) through
//                   XTest, releases them, and waits for the next PNG on the
//                   CLIPBOARD; prints the milliseconds from the press and
//                   the pages this reader touched for the first time meanwhile
//                   (its minor page faults: where a first touch is dear, a
//                   reader's own new memory is part of the time)
//   watch           prints "ready", then waits for the next PNG on the
//                   CLIPBOARD; prints the wall-clock microseconds when it was read
//   down KEYSYM...  presses the keys in that order through XTest, waits until
//                   the X server has taken them, and prints the wall-clock
//                   microseconds then
//   up KEYSYM...    lets go of the keys in that order, and likewise
//   tap KEYSYM...   presses the keys and lets go of them in the other order,
//                   and likewise
//
// A PNG counts once all of it was read, as a pasting program reads it: the
// selection is asked for "image/png" as soon as XFixes reports a new owner
// (an owner without a PNG is passed over), large data taken in chunks
// (INCR), and the data must start with the PNG signature. Answers "error
// TEXT" when that fails; gives up after 30 s.
//
// The reader keeps the memory it read into for the next read, as a program
// that has pasted an image before does. Left to itself, its allocator gives
// large buffers back or not depending on the sizes of the last few PNGs, and
// on the machines these benches run on that decided some 2,400 first touches
// of pages per read, 25-30 ms: the figure followed the reader, not the
// program that served the PNG.
#include <malloc.h>
#include <sys/resource.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* pointer) {
    return Reply<T>(pointer, &std::free);
}

struct Probe {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_window_t window = 0;
    xcb_atom_t clipboard = 0;
    xcb_atom_t png = 0;
    xcb_atom_t incr = 0;
    xcb_atom_t property = 0;
    uint8_t xfixesEvent = 0;
    xcb_key_symbols_t* symbols = nullptr;
};

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const auto answer =
        reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return answer ? answer->atom : XCB_ATOM_NONE;
}

Reply<xcb_generic_event_t> nextEvent(Probe& probe, Clock::time_point deadline) {
    for (;;) {
        if (auto event = reply(xcb_poll_for_event(probe.c))) return event;
        if (xcb_connection_has_error(probe.c) || Clock::now() > deadline) return reply<xcb_generic_event_t>(nullptr);
        // The X connection's socket becomes readable when an event arrives.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(xcb_get_file_descriptor(probe.c), &readable);
        timeval wait{0, 100000};
        select(xcb_get_file_descriptor(probe.c) + 1, &readable, nullptr, nullptr, &wait);
    }
}

// Takes the property's value and deletes it, which asks an INCR sender for the next chunk.
std::optional<std::pair<xcb_atom_t, std::string>> takeProperty(Probe& probe) {
    const auto value = reply(xcb_get_property_reply(
        probe.c,
        xcb_get_property(probe.c, 1, probe.window, probe.property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
        nullptr));
    if (!value) return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(value.get()));
    const int length = xcb_get_property_value_length(value.get());
    xcb_flush(probe.c);
    return std::pair{value->type, std::string(data, size_t(length))};
}

// Asks the current owner for a PNG and reads it; nothing when it has none.
std::optional<std::string> readPng(Probe& probe, xcb_timestamp_t time, Clock::time_point deadline) {
    xcb_convert_selection(probe.c, probe.window, probe.clipboard, probe.png, probe.property, time);
    xcb_flush(probe.c);
    bool incremental = false;
    std::string data;
    while (auto event = nextEvent(probe, deadline)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_NOTIFY && !incremental) {
            const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
            if (notify->property == XCB_ATOM_NONE) return std::nullopt;
            const auto taken = takeProperty(probe);
            if (!taken) return std::nullopt;
            if (taken->first != probe.incr) return taken->second;
            incremental = true;
        } else if (type == XCB_PROPERTY_NOTIFY && incremental) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
            if (notify->atom != probe.property || notify->state != XCB_PROPERTY_NEW_VALUE) continue;
            const auto taken = takeProperty(probe);
            if (!taken) return std::nullopt;
            if (taken->second.empty()) return data;
            data += taken->second;
        }
    }
    return std::nullopt;
}

bool isPng(const std::string& data) { return data.size() > 8 && data.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

// Waits for an owner that serves a PNG and reads it.
bool awaitPng(Probe& probe) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (auto event = nextEvent(probe, deadline)) {
        if (event->response_type != probe.xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY) continue;
        const auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event.get());
        if (notify->owner == XCB_WINDOW_NONE) continue;
        if (const auto data = readPng(probe, notify->selection_timestamp, deadline); data && isPng(*data)) return true;
    }
    return false;
}

// Events that arrived before the command belong to earlier owners.
void dropPendingEvents(Probe& probe) {
    free(xcb_get_input_focus_reply(probe.c, xcb_get_input_focus(probe.c), nullptr));
    while (auto event = reply(xcb_poll_for_event(probe.c))) {
    }
}

// The key codes of keysym names; nothing when one has no key.
std::optional<std::vector<xcb_keycode_t>> keyCodes(Probe& probe, const std::vector<std::string>& names) {
    std::vector<xcb_keycode_t> codes;
    for (const std::string& name : names) {
        const xkb_keysym_t symbol = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
        const auto code =
            reply(symbol == XKB_KEY_NoSymbol ? nullptr : xcb_key_symbols_get_keycode(probe.symbols, symbol));
        if (!code || code.get()[0] == XCB_NO_SYMBOL) return std::nullopt;
        codes.push_back(code.get()[0]);
    }
    return codes;
}

bool pressKeys(Probe& probe, const std::vector<std::string>& names) {
    const std::optional<std::vector<xcb_keycode_t>> codes = keyCodes(probe, names);
    if (!codes) return false;
    for (const xcb_keycode_t code : *codes)
        xcb_test_fake_input(probe.c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto code = codes->rbegin(); code != codes->rend(); ++code)
        xcb_test_fake_input(probe.c, XCB_KEY_RELEASE, *code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(probe.c);
    return true;
}

// Sends the key events and waits until the X server has taken them.
template <typename Codes>
void sendKeys(Probe& probe, uint8_t type, const Codes& codes) {
    for (const xcb_keycode_t code : codes)
        xcb_test_fake_input(probe.c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    free(xcb_get_input_focus_reply(probe.c, xcb_get_input_focus(probe.c), nullptr));
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

long long wallMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main() {
    // Large blocks from the heap (not a mapping each) and a heap never trimmed.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    Probe probe;
    probe.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(probe.c)) {
        std::fprintf(stderr, "vantrel-clipboard-probe: cannot open the display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(probe.c)).data;
    probe.root = screen->root;
    const auto version =
        reply(xcb_xfixes_query_version_reply(probe.c, xcb_xfixes_query_version(probe.c, 5, 0), nullptr));
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(probe.c, &xcb_xfixes_id);
    if (!version || !xfixes || !xfixes->present) {
        std::fprintf(stderr, "vantrel-clipboard-probe: the X server lacks XFixes\n");
        return 1;
    }
    probe.xfixesEvent = xfixes->first_event;
    probe.clipboard = atom(probe.c, "CLIPBOARD");
    probe.png = atom(probe.c, "image/png");
    probe.incr = atom(probe.c, "INCR");
    probe.property = atom(probe.c, "_VANTREL_PROBE");
    probe.symbols = xcb_key_symbols_alloc(probe.c);
    probe.window = xcb_generate_id(probe.c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(probe.c, XCB_COPY_FROM_PARENT, probe.window, probe.root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_xfixes_select_selection_input(probe.c, probe.window, probe.clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    xcb_flush(probe.c);

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        dropPendingEvents(probe);
        if (command == "key") {
            std::vector<std::string> keys;
            for (std::string key; words >> key;)
                keys.push_back(key);
            const long faultsBefore = minorFaults();
            const Clock::time_point pressed = Clock::now();
            if (!pressKeys(probe, keys)) {
                std::cout << "error unknown key in: " << line << std::endl;
                continue;
            }
            if (!awaitPng(probe)) {
                std::cout << "error no PNG reached the clipboard" << std::endl;
                continue;
            }
            const auto milliseconds =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed).count();
            std::cout << milliseconds << ' ' << minorFaults() - faultsBefore << std::endl;
        } else if (command == "down" || command == "up" || command == "tap") {
            std::vector<std::string> keys;
            for (std::string key; words >> key;)
                keys.push_back(key);
            const std::optional<std::vector<xcb_keycode_t>> codes = keyCodes(probe, keys);
            if (!codes) {
                std::cout << "error unknown key in: " << line << std::endl;
                continue;
            }
            if (command == "up") sendKeys(probe, XCB_KEY_RELEASE, *codes);
            if (command != "up") sendKeys(probe, XCB_KEY_PRESS, *codes);
            if (command == "tap")
                sendKeys(probe, XCB_KEY_RELEASE, std::vector<xcb_keycode_t>(codes->rbegin(), codes->rend()));
            std::cout << wallMicroseconds() << std::endl;
        } else if (command == "watch") {
            std::cout << "ready" << std::endl;
            if (!awaitPng(probe)) {
                std::cout << "error no PNG reached the clipboard" << std::endl;
                continue;
            }
            std::cout << wallMicroseconds() << std::endl;
        } else {
            std::cout << "error unknown command: " << line << std::endl;
        }
    }
    xcb_key_symbols_free(probe.symbols);
    xcb_disconnect(probe.c);
    return 0;
}
