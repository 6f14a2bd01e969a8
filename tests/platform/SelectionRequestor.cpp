/*
 * Acts as a separate X client that requests, owns and answers selections over its own connection
 * and an unseen window. Requests are flushed, then a wait loop takes events from nextEvent() until
 * the wanted kind arrives. These loops drop whatever else they meet, so calls must follow the
 * order in which events are expected; serverTime(), for one, can swallow an answer that is still
 * pending.
 */
#include "SelectionRequestor.h"
#include "TestSupport.h"

#include "platform/SelectionNotify.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>

#include <gtest/gtest.h>

namespace {

// Owns a reply that xcb allocated with malloc. A copy would free the same reply twice, so each one
// is initialised in place and stays local.
template <typename T>
struct Freed {
    T* reply;
    ~Freed() { std::free(reply); }
    T* operator->() const { return reply; }
    explicit operator bool() const { return reply; }
};

} // namespace

SelectionRequestor::SelectionRequestor() {
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    EXPECT_FALSE(xcb_connection_has_error(m_connection)) << "no X display";
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // xcb_connect reports the number of the display's default screen, and the iterator has to be
    // stepped to it.
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    m_window = xcb_generate_id(m_connection);
    // Without this mask the window gets no property notices, and both serverTime() and
    // awaitNewValue() would run into the deadline.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    m_clipboard = atom("CLIPBOARD");
    // Properties larger than 256 KB come in one reply only with BIG-REQUESTS.
    xcb_get_maximum_request_length(m_connection);
}

SelectionRequestor::~SelectionRequestor() { xcb_disconnect(m_connection); }

xcb_atom_t SelectionRequestor::atom(const char* name) const {
    Freed<xcb_intern_atom_reply_t> reply{
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr)};
    return reply ? reply->atom : XCB_ATOM_NONE;
}

QByteArray SelectionRequestor::atomName(xcb_atom_t atom) const {
    Freed<xcb_get_atom_name_reply_t> reply{
        xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr)};
    if (!reply) return {};
    return QByteArray(xcb_get_atom_name_name(reply.reply), xcb_get_atom_name_name_length(reply.reply));
}

xcb_timestamp_t SelectionRequestor::serverTime() {
    const xcb_atom_t probe = atom("VANTREL_TEST_TIME");
    // Appending zero bytes leaves the property's contents alone but still makes the server send a
    // notice, which carries its time.
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, probe, XCB_ATOM_INTEGER, 8, 0, nullptr);
    xcb_flush(m_connection);
    while (xcb_generic_event_t* event = nextEvent()) {
        // The top bit marks events sent by another client rather than the server; it is masked off
        // before the type is compared.
        const bool found = (event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY &&
                           reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == probe;
        const xcb_timestamp_t time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        std::free(event);
        if (found) return time;
    }
    ADD_FAILURE() << "no time from the server";
    return XCB_CURRENT_TIME;
}

void SelectionRequestor::awaitNextTick() {
    const xcb_timestamp_t start = serverTime();
    // Each pass is a round trip to the server. On a broken connection serverTime() keeps returning
    // the same value, so the error check is what ends the loop.
    while (serverTime() == start && !xcb_connection_has_error(m_connection)) {
    }
}

std::optional<xcb_atom_t> SelectionRequestor::convert(xcb_atom_t target, xcb_atom_t property, xcb_timestamp_t time) {
    xcb_convert_selection(m_connection, m_window, m_clipboard, target, property, time);
    xcb_flush(m_connection);
    return awaitNotify();
}

std::optional<xcb_atom_t> SelectionRequestor::requestFrom(xcb_window_t owner, xcb_atom_t target, xcb_atom_t property,
                                                          xcb_timestamp_t time) {
    // xcb_send_event reads 32 bytes, but the request structure has only 28; the union supplies the
    // rest.
    union {
        xcb_selection_request_event_t event;
        char wire[32];
    } request{};
    request.event.response_type = XCB_SELECTION_REQUEST;
    request.event.time = time;
    request.event.owner = owner;
    request.event.requestor = m_window;
    request.event.selection = m_clipboard;
    request.event.target = target;
    request.event.property = property;
    // With an empty event mask the server delivers to the client that created the window, whether
    // or not it still owns the selection.
    xcb_send_event(m_connection, false, owner, XCB_EVENT_MASK_NO_EVENT, request.wire);
    xcb_flush(m_connection);
    return awaitNotify();
}

std::optional<xcb_atom_t> SelectionRequestor::awaitNotify() {
    while (xcb_generic_event_t* event = nextEvent()) {
        // A selection's owner answers with a sent event, so type 31 arrives as 159 and matches
        // only without the top bit.
        const bool found = (event->response_type & ~0x80) == XCB_SELECTION_NOTIFY;
        const xcb_atom_t property = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property;
        std::free(event);
        if (found) return property;
    }
    return std::nullopt;
}

// The length counts units of four bytes, so UINT32_MAX / 4 asks for the whole value at once. A
// failed request gives the same result as a property that does not exist: no type and no bytes.
// The bytes are copied before the reply is freed.
SelectionRequestor::Property SelectionRequestor::read(xcb_atom_t property, bool remove) {
    Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, remove, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
        nullptr)};
    xcb_flush(m_connection);
    if (!reply) return {};
    return {reply->type, QByteArray(static_cast<const char*>(xcb_get_property_value(reply.reply)),
                                    xcb_get_property_value_length(reply.reply))};
}

bool SelectionRequestor::awaitNewValue(xcb_atom_t property) {
    while (xcb_generic_event_t* event = nextEvent()) {
        const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        // Deleting a property raises a notice too, as read() does when it removes a chunk, so the
        // state must show a new value.
        const bool found = (event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY && notify->atom == property &&
                           notify->state == XCB_PROPERTY_NEW_VALUE;
        std::free(event);
        if (found) return true;
    }
    return false;
}

void SelectionRequestor::takeSelection(const char* selection) {
    xcb_set_selection_owner(m_connection, m_window, atom(selection), serverTime());
    xcb_flush(m_connection);
}

std::optional<xcb_selection_request_event_t> SelectionRequestor::awaitRequest() {
    while (xcb_generic_event_t* event = nextEvent()) {
        const bool found = (event->response_type & ~0x80) == XCB_SELECTION_REQUEST;
        // Copied before the event is freed, because the caller needs its fields for answer().
        const xcb_selection_request_event_t request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
        std::free(event);
        if (found) return request;
    }
    return std::nullopt;
}

void SelectionRequestor::answer(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    notifySelectionRequestor(m_connection, request, property);
    xcb_flush(m_connection);
}

xcb_window_t SelectionRequestor::selectionOwner() const {
    Freed<xcb_get_selection_owner_reply_t> reply{
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr)};
    // A failed query looks the same as a selection without an owner.
    return reply ? reply->owner : XCB_WINDOW_NONE;
}

// The deadline is set anew on each call, so a caller's loop that keeps dropping unrelated events
// can wait longer in total. The caller frees the event.
xcb_generic_event_t* SelectionRequestor::nextEvent() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TestSupport::stateDeadline);
    for (;;) {
        // Looks in xcb's queue before waiting on the socket: waiting for a reply may already have
        // read events into it, and the socket would then stay silent.
        if (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) return event;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(m_connection)) return nullptr;
        pollfd socket{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        // The result does not matter: after data, a timeout or an interruption, the loop checks
        // the queue and the time left again.
        poll(&socket, 1, int(left.count()));
    }
}
