/*
 * Opens a private bus connection and sends Hello itself, so the caller's bound limits the wait for
 * the greeting. greet() opens one just to learn the outcome and closes it again.
 */
#include "platform/BusGreeting.h"

#include <dbus/dbus.h>

namespace BusGreeting {

DBusConnection* open(const QByteArray& address, std::chrono::milliseconds bound, Greeting& greeting) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* const connection = dbus_connection_open_private(address.constData(), &error);
    if (!connection) {
        dbus_error_free(&error);
        greeting = Greeting::refused;
        return nullptr;
    }
    // With this set, libdbus would end the process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(connection, false);
    DBusMessage* const hello =
        dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
    DBusMessage* const reply = dbus_connection_send_with_reply_and_block(connection, hello, int(bound.count()), &error);
    // Read before dbus_error_free, which clears the name isSilence compares.
    const bool silent = isSilence(error);
    dbus_message_unref(hello);
    dbus_error_free(&error);
    greeting = reply ? Greeting::answered : silent ? Greeting::silent : Greeting::refused;
    if (reply) {
        dbus_message_unref(reply);
        return connection;
    }
    close(connection);
    return nullptr;
}

// A private connection must be closed before its last reference is dropped.
void close(DBusConnection* connection) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

bool isSilence(const DBusError& error) {
    return dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) || dbus_error_has_name(&error, DBUS_ERROR_TIMEOUT);
}

Greeting greet(const QByteArray& address, std::chrono::milliseconds bound) {
    Greeting greeting = Greeting::refused;
    if (DBusConnection* const connection = open(address, bound, greeting)) close(connection);
    return greeting;
}

} // namespace BusGreeting
