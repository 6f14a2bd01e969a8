/*
 * Opens the connection to the display and wraps the round trips that its users share, namely
 * interning atoms and reading properties. The property readers build on one another, from raw
 * bytes to 32-bit values to the window manager check. A failed request yields an empty value or
 * XCB_ATOM_NONE rather than an exception; only connecting throws.
 */
#include "platform/XcbConnection.h"

#include "document/LabError.h"

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t intern(xcb_connection_t* connection, const QByteArray& name, bool onlyIfExists) {
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, onlyIfExists, name.size(), name.constData()), nullptr));
    return reply ? reply->atom : XCB_ATOM_NONE;
}

} // namespace

XcbConnection::XcbConnection() {
    m_connection = xcb_connect(nullptr, &m_screenNumber);
    // xcb_connect returns an object even on failure, and it must still be released. The destructor
    // does not run when the constructor throws, so that happens here.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        throw LabError(QStringLiteral("Vantrel could not connect to the X display."));
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < m_screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    m_screen = screens.data;
}

XcbConnection::~XcbConnection() {
    // The server may drop requests it has not read yet when the connection
    // closes, as a busy one does with a message sent just before: one round
    // trip first, so that everything sent has been handled.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    xcb_disconnect(m_connection);
}

xcb_atom_t XcbConnection::atom(const QByteArray& name) const {
    // Held across the round trip, so threads asking for the same new name intern it once and the
    // others wait.
    std::lock_guard lock(m_atomsMutex);
    auto found = m_atoms.constFind(name);
    if (found != m_atoms.constEnd()) return *found;
    const xcb_atom_t made = intern(m_connection, name, false);
    m_atoms.insert(name, made);
    return made;
}

// Not cached, because a name unknown now may be made later by another client.
xcb_atom_t XcbConnection::existingAtom(const QByteArray& name) const { return intern(m_connection, name, true); }

QByteArray XcbConnection::propertyBytes(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
    // The length counts 32-bit units, so 1 << 16 allows 262144 bytes; anything beyond is cut.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, false, window, property, type, 0, 1 << 16), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE) return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

QList<quint32> XcbConnection::property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
    return values32(propertyBytes(window, property, type));
}

QList<quint32> XcbConnection::values32(const QByteArray& bytes) {
    // Ten bytes make two values, and the last two bytes are dropped.
    QList<quint32> values(bytes.size() / 4);
    // An empty list has no storage, and memcpy wants one even for no bytes.
    if (!values.isEmpty()) std::memcpy(values.data(), bytes.constData(), values.size() * 4);
    return values;
}

bool XcbConnection::hasWindowManager() const {
    const QList<quint32> check = property32(root(), atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    return !check.isEmpty() && check.first() != XCB_WINDOW_NONE;
}
