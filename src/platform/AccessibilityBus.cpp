#include "platform/AccessibilityBus.h"

#include "platform/BusGreeting.h"

#include <QByteArray>

#include <dbus/dbus.h>

namespace {

// Qt's bridge and libatspi both take the bus from here before asking the
// session's launcher.
const char* const addressVariable = "AT_SPI_BUS_ADDRESS";

using BusGreeting::Greeting;

struct Found {
    Greeting greeting;
    // Empty unless the launcher told it.
    QByteArray address;
};

// Asks the launcher on the session bus at sessionAddress for the
// accessibility bus's address, each answer within bound.
Found lookUp(const QByteArray& sessionAddress, std::chrono::milliseconds bound) {
    Greeting greeting = Greeting::refused;
    DBusConnection* const session = BusGreeting::open(sessionAddress, bound, greeting);
    if (!session) return {greeting, {}};
    DBusMessage* const question =
        dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    // A launcher that is not running is not started for this: Qt's bridge
    // waits for one to appear instead.
    dbus_message_set_auto_start(question, false);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* const reply = dbus_connection_send_with_reply_and_block(session, question, int(bound.count()), &error);
    Found found{BusGreeting::isSilence(error) ? Greeting::silent : Greeting::refused, {}};
    const char* address = nullptr;
    if (reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID))
        found = {Greeting::answered, QByteArray(address)};
    if (reply) dbus_message_unref(reply);
    dbus_message_unref(question);
    dbus_error_free(&error);
    BusGreeting::close(session);
    return found;
}

// The accessibility bus's address: empty when the session has none to
// tell, nothing when its launcher did not answer within bound.
std::optional<QByteArray> busAddress(std::chrono::milliseconds bound) {
    const QByteArray given = qgetenv(addressVariable);
    if (!given.isEmpty()) return given;
    if (SessionBus::isAbsent()) return QByteArray();
    const QByteArray session = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<Found> found =
        BusGreeting::within<Found>(bound, [session, bound] { return lookUp(session, bound); });
    if (!found || found->greeting == Greeting::silent) return std::nullopt;
    return found->address;
}

bool greetsWithin(const QByteArray& address, std::chrono::milliseconds bound) {
    const std::optional<Greeting> greeting =
        BusGreeting::within<Greeting>(bound, [address, bound] { return BusGreeting::greet(address, bound); });
    return greeting && *greeting != Greeting::silent;
}

} // namespace

namespace AccessibilityBus {

std::optional<QString> settle(std::chrono::milliseconds bound) {
    const std::optional<QByteArray> address = busAddress(bound);
    if (address && (address->isEmpty() || greetsWithin(*address, bound))) return std::nullopt;
    qputenv(addressVariable, SessionBus::noBusAddress);
    return unansweredMessage;
}

bool isAbsent() { return qgetenv(addressVariable) == SessionBus::noBusAddress; }

} // namespace AccessibilityBus
