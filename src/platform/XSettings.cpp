/*
 * Follows the XSETTINGS manager of one screen and keeps a decoded copy of its table. The socket
 * notifier drives it: waiting events are drained, and an event may cause the property to be read
 * again or a new owner to be looked up. changed() is emitted only when handling an event leaves a
 * different table. Parsing is all or nothing, so a break in one setting empties the whole result.
 */
#include "platform/XSettings.h"

#include "platform/XcbConnection.h"

#include <QSocketNotifier>
#include <QtEndian>

namespace {

enum SettingType : quint8 { integerSetting = 0, stringSetting = 1, colourSetting = 2 };

// Reads the property's fields in the byte order its first byte names.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes) {}

    void setBigEndian(bool big) { m_bigEndian = big; }
    bool ok() const { return m_ok; }

    // take() has already moved m_at past the byte, so the byte lies just behind it.
    quint8 byte() { return take(1) ? quint8(m_bytes[m_at - 1]) : 0; }
    quint16 card16() {
        if (!take(2)) return 0;
        const uchar* at = data(2);
        return m_bigEndian ? qFromBigEndian<quint16>(at) : qFromLittleEndian<quint16>(at);
    }
    quint32 card32() {
        if (!take(4)) return 0;
        const uchar* at = data(4);
        return m_bigEndian ? qFromBigEndian<quint32>(at) : qFromLittleEndian<quint32>(at);
    }
    // length bytes, then the padding to a multiple of four.
    QByteArray padded(quint32 length) {
        const qint64 start = m_at;
        // A length of 5 takes 3 more bytes, 8 in all; for a length of 8 the outer remainder turns
        // 4 into 0. The sum is 64-bit, so a length near the 32-bit limit cannot wrap round and
        // pass the check in take().
        if (!take(qint64(length) + (4 - length % 4) % 4)) return {};
        return m_bytes.mid(start, length);
    }
    void skip(qint64 count) { take(count); }

private:
    // Failure sticks: after one short read the position stays put and later reads give zero or
    // empty values. Callers can therefore read a run of fields and check ok() once at the end.
    bool take(qint64 count) {
        if (!m_ok || count > m_bytes.size() - m_at) {
            m_ok = false;
            return false;
        }
        m_at += count;
        return true;
    }
    const uchar* data(qint64 count) const { return reinterpret_cast<const uchar*>(m_bytes.constData()) + m_at - count; }

    // Only a reference, so the bytes must outlive the reader.
    const QByteArray& m_bytes;
    qint64 m_at = 0;
    bool m_bigEndian = false;
    bool m_ok = true;
};

// One setting into table; false when the bytes end early or name an unknown type.
bool readSetting(Reader& reader, XSettingsTable& table) {
    const quint8 type = reader.byte();
    reader.skip(1);
    const QByteArray name = reader.padded(reader.card16());
    reader.card32(); // the serial of its last change
    switch (type) {
    case integerSetting:
        table.insert(name, qint32(reader.card32()));
        break;
    case stringSetting:
        table.insert(name, QString::fromUtf8(reader.padded(reader.card32())));
        break;
    case colourSetting:
        // A colour's value takes 8 bytes, which must be stepped over for the next setting to start
        // at the right place.
        reader.skip(8);
        break;
    default:
        // The size of an unknown type's value is not known, so neither is the start of the next
        // setting.
        return false;
    }
    // A value cut short has already been inserted as zero or empty text; returning false makes
    // parseXSettings discard the table.
    return reader.ok();
}

} // namespace

XSettingsTable parseXSettings(const QByteArray& bytes) {
    Reader reader(bytes);
    const quint8 order = reader.byte();
    if (order > 1) return {};
    reader.setBigEndian(order == 1);
    reader.skip(3);
    reader.card32(); // the table's serial
    const quint32 count = reader.card32();
    XSettingsTable table;
    // The count comes from the property and may be far too large, but the loop ends at the first
    // setting that runs out of bytes.
    for (quint32 i = 0; i < count; ++i)
        if (!readSetting(reader, table)) return {};
    // Empty input gets this far, as it reads as order 0 and count 0; only ok() tells it from a
    // valid table without settings.
    return reader.ok() ? table : XSettingsTable();
}

XSettings::XSettings(QObject* parent) : QObject(parent), m_connection(std::make_unique<XcbConnection>()) {
    xcb_connection_t* connection = m_connection->get();
    m_selection = m_connection->atom("_XSETTINGS_S" + QByteArray::number(m_connection->screenNumber()));
    m_property = m_connection->atom("_XSETTINGS_SETTINGS");
    m_manager = m_connection->atom("MANAGER");
    // A new manager announces itself to the root window's structure watchers.
    const quint32 rootEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // Selected before followOwner() asks for the owner, so a manager that starts in between is
    // still announced by an event.
    xcb_change_window_attributes(connection, m_connection->root(), XCB_CW_EVENT_MASK, &rootEvents);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XSettings::readEvents);
    followOwner();
    xcb_flush(connection);
    // Waiting for replies above may have pulled events into libxcb's queue, where the notifier
    // cannot see them.
    readEvents();
}

XSettings::~XSettings() = default;

void XSettings::readEvents() {
    // Replies read while handling one event may bring others into the
    // queue without the socket becoming readable again: take until none.
    while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection->get())})
        handle(*event);
}

void XSettings::handle(const xcb_generic_event_t& event) {
    const XSettingsTable before = m_values;
    // The top bit marks events sent by another client, as MANAGER messages are; unless it is
    // cleared they match no case.
    switch (event.response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (message.type == m_manager && message.data.data32[1] == m_selection) followOwner();
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto& notice = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        // Notices still queued from an earlier owner fail the window test and are ignored.
        if (notice.window == m_owner && notice.atom == m_property) readValues();
        break;
    }
    case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == m_owner) followOwner();
        break;
    default:
        return;
    }
    if (m_values != before) emit changed();
}

void XSettings::followOwner() {
    xcb_connection_t* connection = m_connection->get();
    // An owner that ends between the question and the watch leaves a new
    // owner or none: ask again, a few times at most.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const XcbReply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, m_selection), nullptr));
        m_owner = owner ? owner->owner : XCB_WINDOW_NONE;
        if (m_owner == XCB_WINDOW_NONE) break;
        const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // The checked request waits for the server's verdict, so an owner that has already gone
        // shows up here as an error.
        const XcbReply<xcb_generic_error_t> error(xcb_request_check(
            connection, xcb_change_window_attributes_checked(connection, m_owner, XCB_CW_EVENT_MASK, &events)));
        if (!error) break;
        // If the last attempt fails too, this leaves no owner and readValues() empties the table.
        m_owner = XCB_WINDOW_NONE;
    }
    // Read only once the watch is in place, so a later change brings a property event.
    readValues();
}

void XSettings::readValues() {
    m_values = m_owner == XCB_WINDOW_NONE
                   ? XSettingsTable()
                   : parseXSettings(m_connection->propertyBytes(m_owner, m_property, m_property));
}
