/*
 * Publishes a table of settings through the XSETTINGS protocol on an xcb connection of its own.
 * The constructor writes the first table to its window before it takes the selection and sends the
 * announcement, so a client that hears of the new manager finds the property already filled. Each
 * later publish encodes the whole table again under a higher serial. Construction, publishing and
 * destruction all end by waiting for a reply: the server handles one connection's requests in
 * order, so the reply shows that the earlier ones were handled.
 */
#include "XSettingsManager.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, name.size(), name.constData()), nullptr);
    const xcb_atom_t found = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return found;
}

void append32(QByteArray& bytes, quint32 value) {
    char little[4];
    qToLittleEndian(value, little);
    bytes.append(little, 4);
}

// Text and its padding to four bytes.
void appendPadded(QByteArray& bytes, const QByteArray& text) {
    bytes.append(text);
    // The outer remainder keeps a text that already fits from gaining four bytes: 5 bytes get 3
    // zeros, 8 bytes get none.
    bytes.append((4 - text.size() % 4) % 4, '\0');
}

// The property's bytes in the XSETTINGS format, least significant byte first.
QByteArray encoded(const XSettingsManager::Table& table, quint32 serial) {
    // The explicit length matters: without it the literal would end at its first zero and give an
    // empty array.
    QByteArray bytes("\0\0\0\0", 4);
    append32(bytes, serial);
    append32(bytes, quint32(table.size()));
    for (const auto& [name, value] : table) {
        const bool text = value.typeId() == QMetaType::QString;
        bytes.append(char(text ? 1 : 0));
        bytes.append('\0');
        // Two bytes, low one first: a length of 300 is written as 0x2c, 0x01. A name must stay
        // below 65536 bytes to fit.
        bytes.append(char(name.size() & 0xff));
        bytes.append(char(name.size() >> 8));
        appendPadded(bytes, name);
        // Each entry carries the serial of this publish, even when its value is the same as last
        // time.
        append32(bytes, serial);
        if (text) {
            // The length written is that of the UTF-8 bytes before padding, not the number of
            // characters.
            const QByteArray utf8 = value.toString().toUtf8();
            append32(bytes, quint32(utf8.size()));
            appendPadded(bytes, utf8);
        } else {
            append32(bytes, quint32(value.toInt()));
        }
    }
    return bytes;
}

} // namespace

XSettingsManager::XSettingsManager(const Table& table) {
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    EXPECT_EQ(xcb_connection_has_error(m_connection), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    m_property = atom(m_connection, "_XSETTINGS_SETTINGS");
    const xcb_atom_t selection = atom(m_connection, "_XSETTINGS_S" + QByteArray::number(screenNumber));
    m_window = xcb_generate_id(m_connection);
    // The window is never mapped; it exists to own the selection and hold the property. An
    // input-only window must have a border width of 0.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    publish(table);
    xcb_set_selection_owner(m_connection, m_window, selection, XCB_CURRENT_TIME);

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = root;
    message.type = atom(m_connection, "MANAGER");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = selection;
    message.data.data32[2] = m_window;
    xcb_send_event(m_connection, false, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

XSettingsManager::~XSettingsManager() {
    // Destroying the window also gives up the selection and removes the property.
    xcb_destroy_window(m_connection, m_window);
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    xcb_disconnect(m_connection);
}

void XSettingsManager::publish(const Table& table) {
    const QByteArray bytes = encoded(table, ++m_serial);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, m_property, m_property, 8, quint32(bytes.size()),
                        bytes.constData());
    // Handled by the server before this returns.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}
