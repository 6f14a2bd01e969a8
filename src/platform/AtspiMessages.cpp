/*
 * Builds D-Bus calls, sends them and turns the replies into elements, rectangles and state sets. A
 * message from call or property goes into a Question, which takes it over, and the reply it lends
 * goes to one of the readers. Failure travels as null or nothing: a malformed name makes a null
 * message, a Question given that has no reply, and the readers take a null reply for no value.
 */
#include "platform/AtspiMessages.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace AtspiMessages {

// Takes over the caller's reference to message, sent or not, so the caller must not release it.
// Nothing waits here, which lets several Questions be under way at once.
Question::Question(DBusConnection* bus, DBusMessage* message, int timeout) {
    if (bus && message && !dbus_connection_send_with_reply(bus, message, &m_call, timeout)) m_call = nullptr;
    if (message) dbus_message_unref(message);
}

Question::~Question() {
    // A question dropped before its reply was read is cancelled, so a late answer finds nobody
    // waiting.
    if (m_call) {
        dbus_pending_call_cancel(m_call);
        dbus_pending_call_unref(m_call);
    }
    if (m_reply) dbus_message_unref(m_reply);
}

// Blocks on the first call only; later ones return the stored reply. The pointer stays the
// Question's own and dies with it.
DBusMessage* Question::reply() {
    if (m_call) {
        dbus_pending_call_block(m_call);
        m_reply = dbus_pending_call_steal_reply(m_call);
        dbus_pending_call_unref(m_call);
        m_call = nullptr;
        // libdbus ends a call that timed out with this error of its own.
        m_unanswered = !m_reply || dbus_message_is_error(m_reply, DBUS_ERROR_NO_REPLY);
        // An error reply counts as no reply, but only after m_unanswered is set from it: a refusal
        // gives null and false, a timeout null and true.
        if (m_reply && dbus_message_get_type(m_reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN) {
            dbus_message_unref(m_reply);
            m_reply = nullptr;
        }
    }
    return m_reply;
}

bool Question::unanswered() {
    reply();
    return m_unanswered;
}

DBusMessage* call(const AccessibleElement& element, const char* interface, const char* method) {
    const QByteArray bus = element.busName.toUtf8();
    const QByteArray path = element.path.toUtf8();
    // libdbus requires well-formed names when it builds a message, so they are checked first.
    if (!dbus_validate_bus_name(bus.constData(), nullptr) || !dbus_validate_path(path.constData(), nullptr))
        return nullptr;
    return dbus_message_new_method_call(bus.constData(), path.constData(), interface, method);
}

// type must be a four-byte one, such as DBUS_TYPE_INT32 or DBUS_TYPE_UINT32, since libdbus reads
// that many bytes at value's address.
DBusMessage* withInt(DBusMessage* message, dbus_int32_t value, int type) {
    if (message) dbus_message_append_args(message, type, &value, DBUS_TYPE_INVALID);
    return message;
}

DBusMessage* property(const AccessibleElement& element, const char* interface, const char* name) {
    DBusMessage* message = call(element, "org.freedesktop.DBus.Properties", "Get");
    if (message)
        dbus_message_append_args(message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    return message;
}

// The iterator points into reply, which must stay alive while it is used. Properties.Get wraps its
// value in a variant and a plain method need not; one layer is opened so both read alike.
std::optional<DBusMessageIter> firstValue(DBusMessage* reply, int type) {
    DBusMessageIter iter;
    if (!reply || !dbus_message_iter_init(reply, &iter)) return std::nullopt;
    if (dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_VARIANT) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(&iter, &inner);
        iter = inner;
    }
    if (dbus_message_iter_get_arg_type(&iter) != type) return std::nullopt;
    return iter;
}

std::optional<AccessibleElement> reference(DBusMessageIter* iter) {
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_STRUCT) return std::nullopt;
    DBusMessageIter fields;
    dbus_message_iter_recurse(iter, &fields);
    const char* bus = nullptr;
    const char* path = nullptr;
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_STRING) return std::nullopt;
    dbus_message_iter_get_basic(&fields, &bus);
    dbus_message_iter_next(&fields);
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_OBJECT_PATH) return std::nullopt;
    dbus_message_iter_get_basic(&fields, &path);
    if (!std::strcmp(path, "/org/a11y/atspi/null")) return std::nullopt;
    return AccessibleElement{QString::fromUtf8(bus), QString::fromUtf8(path)};
}

std::optional<QList<AccessibleElement>> references(DBusMessage* reply) {
    std::optional<DBusMessageIter> iter = firstValue(reply, DBUS_TYPE_ARRAY);
    if (!iter) return std::nullopt;
    DBusMessageIter items;
    dbus_message_iter_recurse(&*iter, &items);
    QList<AccessibleElement> elements;
    for (; dbus_message_iter_get_arg_type(&items) != DBUS_TYPE_INVALID; dbus_message_iter_next(&items)) {
        const std::optional<AccessibleElement> element = reference(&items);
        // One entry that cannot be read, a null element included, refuses the whole list; an empty
        // array is still an answer and gives an empty list.
        if (!element) return std::nullopt;
        elements.append(*element);
    }
    return elements;
}

std::optional<QRect> rectangle(DBusMessage* reply) {
    std::optional<DBusMessageIter> iter = firstValue(reply, DBUS_TYPE_STRUCT);
    if (!iter) return std::nullopt;
    DBusMessageIter fields;
    dbus_message_iter_recurse(&*iter, &fields);
    dbus_int32_t values[4];
    for (dbus_int32_t& value : values) {
        if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_INT32) return std::nullopt;
        dbus_message_iter_get_basic(&fields, &value);
        dbus_message_iter_next(&fields);
    }
    // Toolkits give a negative size to an element that has no place.
    if (values[2] < 0 || values[3] < 0) return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

std::optional<quint64> states(DBusMessage* reply) {
    std::optional<DBusMessageIter> iter = firstValue(reply, DBUS_TYPE_ARRAY);
    if (!iter || dbus_message_iter_get_element_type(&*iter) != DBUS_TYPE_UINT32) return std::nullopt;
    DBusMessageIter items;
    dbus_message_iter_recurse(&*iter, &items);
    const dbus_uint32_t* words = nullptr;
    int count = 0;
    dbus_message_iter_get_fixed_array(&items, &words, &count);
    if (count != 2) return std::nullopt;
    // The first word holds states 0 to 31, the second 32 to 63: {0, 256} sets bit 8 of the second,
    // so state 40. The cast comes first because a 32-bit value cannot be shifted by 32.
    return quint64(words[1]) << 32 | words[0];
}

std::optional<AccessibleElement> applicationRoot(DBusConnection* bus, qint32 processID, int timeout) {
    const AccessibleElement registry{QStringLiteral("org.a11y.atspi.Registry"), QString::fromLatin1(rootPath)};
    Question listing(bus, call(registry, accessibleInterface, "GetChildren"), std::max(timeout, registryTimeout));
    const std::optional<QList<AccessibleElement>> applications = references(listing.reply());
    if (!applications) return std::nullopt;
    // Which connection belongs to the process: the bus knows, all asked at once.
    std::vector<std::unique_ptr<Question>> owners;
    for (const AccessibleElement& application : *applications) {
        DBusMessage* message = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                            "org.freedesktop.DBus", "GetConnectionUnixProcessID");
        const QByteArray name = application.busName.toUtf8();
        const char* text = name.constData();
        dbus_message_append_args(message, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        owners.push_back(std::make_unique<Question>(bus, message, timeout));
    }
    // owners runs parallel to applications. A reply without a number equals no process and is
    // passed over; the first match returns, and the questions still open are cancelled with
    // owners.
    for (qsizetype i = 0; i < applications->size(); ++i)
        if (basicValue<dbus_uint32_t>(owners[size_t(i)]->reply(), DBUS_TYPE_UINT32) == dbus_uint32_t(processID))
            return AccessibleElement{applications->at(i).busName, QString::fromLatin1(rootPath)};
    return std::nullopt;
}

} // namespace AtspiMessages
