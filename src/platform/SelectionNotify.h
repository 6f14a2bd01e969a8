#pragma once

#include <xcb/xcb.h>

// Tells the requestor of a selection request that the answer is in property
// of its window, or, with XCB_ATOM_NONE, that the request was refused.
void notifySelectionRequestor(xcb_connection_t* connection, const xcb_selection_request_event_t& request,
                              xcb_atom_t property);
