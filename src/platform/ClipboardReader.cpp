#include "platform/ClipboardReader.h"

#include "document/LabError.h"
#include "platform/XcbConnection.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ClipboardReader {

namespace {

using Clock = std::chrono::steady_clock;

// The owner was still sending when the read's time was up.
struct TooSlow {};

// One paste: a window of our own to receive the answers in a property.
class Requestor {
public:
    Requestor(std::chrono::milliseconds patience, Clock::time_point deadline, const Cancellation* cancellation)
        : m_patience(patience), m_deadline(deadline), m_cancellation(cancellation) {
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
        if (cancelled()) return std::nullopt;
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
    // The next event that matches; nothing once the owner was silent too
    // long or the read was cancelled. Throws TooSlow at the read's deadline.
    XcbReply<xcb_generic_event_t> await(const std::function<bool(const xcb_generic_event_t&)>& matches) {
        xcb_connection_t* connection = m_x.get();
        xcb_flush(connection);
        const Clock::time_point silence = Clock::now() + m_patience;
        while (true) {
            while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection)})
                if (matches(*event)) return event;
            if (xcb_connection_has_error(connection) || cancelled()) return nullptr;
            const Clock::time_point now = Clock::now();
            if (now >= silence) return nullptr;
            if (now >= m_deadline) throw TooSlow{};
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(std::min(silence, m_deadline) - now);
            pollfd ready[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0},
                               {m_cancellation ? m_cancellation->descriptor() : -1, POLLIN, 0}};
            ::poll(ready, 2, int(left.count()));
        }
    }

    bool cancelled() const { return m_cancellation && m_cancellation->isCancelled(); }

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
    Clock::time_point m_deadline;
    const Cancellation* m_cancellation;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
};

} // namespace

// Without a descriptor (the process has run out) a cancellation is noticed
// at the owner's next answer or the end of the patience.
Cancellation::Cancellation() : m_descriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Cancellation::~Cancellation() {
    if (m_descriptor >= 0) ::close(m_descriptor);
}

void Cancellation::cancel() {
    m_cancelled = true;
    if (m_descriptor < 0) return;
    const uint64_t one = 1;
    // Fails only when the counter is full, which leaves it readable anyway.
    [[maybe_unused]] const ssize_t written = ::write(m_descriptor, &one, sizeof one);
}

std::optional<Item> readFirst(const QList<QByteArray>& targets, const Limits& limits,
                              const Cancellation* cancellation) {
    try {
        Requestor requestor(limits.patience, Clock::now() + limits.deadline, cancellation);
        if (!requestor.hasOwner()) return std::nullopt;
        const auto offered = requestor.convert(requestor.atom("TARGETS"), 1 << 16);
        if (!offered) return std::nullopt;
        const QList<xcb_atom_t> atoms = XcbConnection::values32(offered->bytes);
        for (const QByteArray& target : targets) {
            const xcb_atom_t atom = requestor.atom(target);
            if (!atoms.contains(atom)) continue;
            const auto answer = requestor.convert(atom, limits.bytes);
            if (cancellation && cancellation->isCancelled()) return std::nullopt;
            if (!answer) return Item{target, {}, false};
            return Item{target, answer->bytes};
        }
        return std::nullopt;
    } catch (const TooSlow&) {
        throw LabError(QStringLiteral(
            "The program that owns the clipboard is sending its contents too slowly, so Vantrel stopped waiting."));
    }
}

} // namespace ClipboardReader
