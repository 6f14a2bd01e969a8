#pragma once

#include "platform/FocusService.h"

#include <QList>
#include <QRect>
#include <QtGlobal>

#include <dbus/dbus.h>

#include <optional>

// Questions to applications on the accessibility bus, in the AT-SPI
// protocol, and the reading of their replies. A question is sent when it is
// made and its reply waited for when it is taken, so questions made
// together are answered together. Waiting dispatches nothing: no message is
// handled while a reply is awaited. On the accessibility thread only.
namespace AtspiMessages {

inline constexpr auto accessibleInterface = "org.a11y.atspi.Accessible";
inline constexpr auto componentInterface = "org.a11y.atspi.Component";
inline constexpr auto tableInterface = "org.a11y.atspi.Table";
inline constexpr auto rootPath = "/org/a11y/atspi/accessible/root";
// The registry is started by the first question to it: its questions wait
// at least this long, in milliseconds.
inline constexpr int registryTimeout = 1000;

// One question on the bus, answered when its reply is taken.
class Question {
public:
    // Takes over message; a null bus or message asks nothing.
    Question(DBusConnection* bus, DBusMessage* message, int timeout);
    ~Question();
    Question(const Question&) = delete;
    Question& operator=(const Question&) = delete;

    // The reply; null for an error, no answer in time or no question.
    DBusMessage* reply();
    // Whether the question went out and no answer came in time: the one
    // asked is busy or gone, unlike one that answers with an error.
    bool unanswered();

private:
    DBusPendingCall* m_call = nullptr;
    DBusMessage* m_reply = nullptr;
    bool m_unanswered = false;
};

// A method call to the element; null when its name or path is not valid.
DBusMessage* call(const AccessibleElement& element, const char* interface, const char* method);
// message with an integer argument appended.
DBusMessage* withInt(DBusMessage* message, dbus_int32_t value, int type = DBUS_TYPE_INT32);
// A read of the element's property.
DBusMessage* property(const AccessibleElement& element, const char* interface, const char* name);

// The reply's first value, entering a variant, when it has that type.
std::optional<DBusMessageIter> firstValue(DBusMessage* reply, int type);

template <typename T>
std::optional<T> basicValue(DBusMessage* reply, int type) {
    std::optional<DBusMessageIter> iter = firstValue(reply, type);
    if (!iter) return std::nullopt;
    T value{};
    dbus_message_iter_get_basic(&*iter, &value);
    return value;
}

// An object reference (so) at iter; nothing for the null object.
std::optional<AccessibleElement> reference(DBusMessageIter* iter);
// The reply's list of object references.
std::optional<QList<AccessibleElement>> references(DBusMessage* reply);
// The reply's rectangle (iiii); nothing for a negative size.
std::optional<QRect> rectangle(DBusMessage* reply);
// The reply's state set as one bit per AtspiStateType.
std::optional<quint64> states(DBusMessage* reply);

// The root element of the application that the process with this id has
// registered; nothing when it has none or the registry does not answer.
// timeout bounds the questions to the bus and to the registry, which waits
// at least registryTimeout.
std::optional<AccessibleElement> applicationRoot(DBusConnection* bus, qint32 processID, int timeout);

} // namespace AtspiMessages
