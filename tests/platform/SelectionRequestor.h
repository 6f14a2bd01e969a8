#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

#include <optional>

// Another X client of the clipboard tests, on a connection of its own, that
// asks for the CLIPBOARD selection step by step, as a paste does, so tests
// can check each answer and stop halfway. Every wait ends after the tests'
// shared deadline, which only bounds a failing test.
class SelectionRequestor {
public:
    SelectionRequestor();
    ~SelectionRequestor();
    SelectionRequestor(const SelectionRequestor&) = delete;
    SelectionRequestor& operator=(const SelectionRequestor&) = delete;

    struct Property {
        xcb_atom_t type = XCB_ATOM_NONE;
        QByteArray bytes;
    };

    xcb_atom_t atom(const char* name) const;
    QByteArray atomName(xcb_atom_t atom) const;
    xcb_window_t window() const { return m_window; }
    // The server's current time.
    xcb_timestamp_t serverTime();
    // Returns once the server's clock (in milliseconds) has moved past now.
    void awaitNextTick();

    // Asks the owner of the CLIPBOARD for target into property of this
    // requestor's window; returns the property the answer names (none when
    // refused), or nothing when no answer came.
    std::optional<xcb_atom_t> convert(xcb_atom_t target, xcb_atom_t property, xcb_timestamp_t time = XCB_CURRENT_TIME);
    // Sends a selection request to window as if the X server had forwarded
    // one, which a former owner may still receive.
    std::optional<xcb_atom_t> requestFrom(xcb_window_t owner, xcb_atom_t target, xcb_atom_t property,
                                          xcb_timestamp_t time);
    // Reads a property of this requestor's window, deleting it when asked;
    // the deletion asks an incremental transfer for its next chunk.
    Property read(xcb_atom_t property, bool remove);
    // Waits until property gets a new value.
    bool awaitNewValue(xcb_atom_t property);
    // Takes a selection, the CLIPBOARD unless named, for this requestor's window.
    void takeSelection(const char* selection = "CLIPBOARD");
    // The next request for a selection this requestor's window owns.
    std::optional<xcb_selection_request_event_t> awaitRequest();
    // Tells the requestor of request that the answer is in property (none: refused).
    void answer(const xcb_selection_request_event_t& request, xcb_atom_t property);
    xcb_window_t selectionOwner() const;

private:
    // The next event, or null when none came within the wait.
    xcb_generic_event_t* nextEvent();
    std::optional<xcb_atom_t> awaitNotify();

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
};
