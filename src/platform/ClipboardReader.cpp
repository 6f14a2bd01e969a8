#include "platform/ClipboardReader.h"

#include "platform/XcbConnection.h"

#include <functional>

#include <poll.h>

namespace ClipboardReader {

namespace {

using Clock = std::chrono::steady_clock;

// One paste: a window of our own to receive the answers in a property.
class Requestor {
public:
    explicit Requestor(std::chrono::milliseconds patience) : m_patience(patience) {
        xcb_connection_t* connection = m_x.get();
        m_clipboard = m_x.atom("CLIPBOARD");
        m_property = m_x.atom("_VANTREL_PASTE");
        m_incr = m_x.atom("INCR");
        // Asking enables BIG-REQUESTS, so large properties come in one reply.
        xcb_get_maximum_request_length(connection);
        m_window = xcb_generate_id(connection);
        // Property changes carry the chunks of an incremental transfer.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, m_x.root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    }

    xcb_atom_t atom(const QByteArray& name) const { return m_x.atom(name); }

    bool hasOwner() const {
        const XcbReply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(m_x.get(), xcb_get_selection_owner(m_x.get(), m_clipboard), nullptr));
        return reply && reply->owner != XCB_WINDOW_NONE;
    }

    // The owner's answer for target; nothing when refused or not in time.
    struct Property {
        xcb_atom_t type;
        QByteArray bytes;
    };
    std::optional<Property> convert(xcb_atom_t target, qint64 limit) {
        xcb_convert_selection(m_x.get(), m_window, m_clipboard, target, m_property, XCB_CURRENT_TIME);
        const XcbReply<xcb_generic_event_t> notify = await([&](const xcb_generic_event_t& event) {
            if ((event.response_type & ~0x80) != XCB_SELECTION_NOTIFY) return false;
            const auto& selection = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
            return selection.requestor == m_window && selection.selection == m_clipboard;
        });
        if (!notify) return std::nullopt;
        if (reinterpret_cast<const xcb_selection_notify_event_t&>(*notify).property == XCB_ATOM_NONE)
            return std::nullopt;
        Property answer = take(limit);
        if (answer.type != m_incr) return answer;
        std::optional<QByteArray> whole = receiveIncrementally(limit);
        if (!whole) return std::nullopt;
        return Property{target, std::move(*whole)};
    }

private:
    // The next event that matches, or nothing once the owner was silent too long.
    XcbReply<xcb_generic_event_t> await(const std::function<bool(const xcb_generic_event_t&)>& matches) {
        xcb_connection_t* connection = m_x.get();
        xcb_flush(connection);
        const Clock::time_point deadline = Clock::now() + m_patience;
        while (true) {
            while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection)})
                if (matches(*event)) return event;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (xcb_connection_has_error(connection) || left.count() <= 0) return nullptr;
            pollfd socket{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&socket, 1, int(left.count()));
        }
    }

    // Reads and deletes the property, at most limit + 1 bytes of it.
    Property take(qint64 limit) {
        xcb_connection_t* connection = m_x.get();
        Property property{XCB_ATOM_NONE, {}};
        uint32_t offset = 0;
        while (true) {
            // Lengths and offsets count 32-bit units.
            const uint32_t units = uint32_t((limit + 1 - property.bytes.size()) / 4 + 1);
            const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                connection,
                xcb_get_property(connection, false, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, offset, units),
                nullptr));
            if (!reply) break;
            property.type = reply->type;
            property.bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                  xcb_get_property_value_length(reply.get()));
            offset += uint32_t(xcb_get_property_value_length(reply.get()) / 4);
            if (reply->bytes_after == 0 || property.bytes.size() > limit) break;
        }
        // Deleting asks an incremental transfer for its next chunk.
        xcb_delete_property(connection, m_window, m_property);
        xcb_flush(connection);
        if (property.bytes.size() > limit) property.bytes.truncate(limit + 1);
        return property;
    }

    // The chunks of an INCR transfer until its empty one, or until more than
    // limit bytes came; nothing when the owner falls silent halfway.
    std::optional<QByteArray> receiveIncrementally(qint64 limit) {
        QByteArray data;
        while (data.size() <= limit) {
            const XcbReply<xcb_generic_event_t> chunk = await([&](const xcb_generic_event_t& event) {
                if ((event.response_type & ~0x80) != XCB_PROPERTY_NOTIFY) return false;
                const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
                return notify.window == m_window && notify.atom == m_property && notify.state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!chunk) return std::nullopt;
            const QByteArray bytes = take(limit - data.size()).bytes;
            if (bytes.isEmpty()) break;
            data += bytes;
        }
        if (data.size() > limit) data.truncate(limit + 1);
        return data;
    }

    XcbConnection m_x;
    std::chrono::milliseconds m_patience;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
};

} // namespace

std::optional<Item> readFirst(const QList<QByteArray>& targets, qint64 limit, std::chrono::milliseconds patience) {
    Requestor requestor(patience);
    if (!requestor.hasOwner()) return std::nullopt;
    const auto offered = requestor.convert(requestor.atom("TARGETS"), 1 << 16);
    if (!offered) return std::nullopt;
    const QList<xcb_atom_t> atoms = XcbConnection::values32(offered->bytes);
    for (const QByteArray& target : targets) {
        const xcb_atom_t atom = requestor.atom(target);
        if (!atoms.contains(atom)) continue;
        const auto answer = requestor.convert(atom, limit);
        if (!answer) return std::nullopt;
        return Item{target, answer->bytes};
    }
    return std::nullopt;
}

} // namespace ClipboardReader
