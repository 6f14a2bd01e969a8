/*
 * Answers an X selection request by copying its time, requestor, selection and target into a
 * notify event sent to the requestor.
 */
#include "platform/SelectionNotify.h"

void notifySelectionRequestor(xcb_connection_t* connection, const xcb_selection_request_event_t& request,
                              xcb_atom_t property) {
    // SendEvent reads 32 bytes; the event's struct is shorter.
    union {
        xcb_selection_notify_event_t event;
        char wire[32];
    } notify{};
    notify.event.response_type = XCB_SELECTION_NOTIFY;
    notify.event.time = request.time;
    notify.event.requestor = request.requestor;
    notify.event.selection = request.selection;
    notify.event.target = request.target;
    notify.event.property = property;
    // This only queues the event: nothing here flushes the connection, so the caller's later
    // traffic or flush sends it.
    xcb_send_event(connection, false, request.requestor, XCB_EVENT_MASK_NO_EVENT, notify.wire);
}
