#include "platform/SessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QPointer>

#include <dbus/dbus.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

const char* const addressVariable = "DBUS_SESSION_BUS_ADDRESS";

enum class Greeting { answered, refused, silent };

// Connects to the bus at address and asks for its greeting (Hello), which
// libdbus waits for at most bound, the connection's own handshake included.
Greeting greet(const QByteArray& address, std::chrono::milliseconds bound) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* const connection = dbus_connection_open_private(address.constData(), &error);
    if (!connection) {
        dbus_error_free(&error);
        return Greeting::refused;
    }
    dbus_connection_set_exit_on_disconnect(connection, false);
    DBusMessage* const hello =
        dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
    DBusMessage* const reply = dbus_connection_send_with_reply_and_block(connection, hello, int(bound.count()), &error);
    const bool silent =
        dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) || dbus_error_has_name(&error, DBUS_ERROR_TIMEOUT);
    dbus_message_unref(hello);
    if (reply) dbus_message_unref(reply);
    dbus_error_free(&error);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return reply ? Greeting::answered : silent ? Greeting::silent : Greeting::refused;
}

// Hands connected to then on the main thread, unless the context watched
// is gone by then.
void answer(const QPointer<const QObject>& guard, bool watched, std::function<void(bool)> then, bool connected) {
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application) return;
    QMetaObject::invokeMethod(
        application,
        [guard, watched, then = std::move(then), connected] {
            if (watched && !guard) return;
            then(connected);
        },
        Qt::QueuedConnection);
}

// The threads opening the bus that have not ended. The application's end
// waits a little for them: one still inside Qt as its statics go down would
// crash the process on its way out.
struct Openers {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

Openers& openers() {
    // Never destroyed: a thread given up on at the end may still report.
    static Openers* const shared = new Openers;
    return *shared;
}

// As the application object goes: a bus that greeted the start answers
// within milliseconds, so this waits only for a question just asked.
void waitForOpeners() {
    constexpr std::chrono::milliseconds bound{300};
    Openers& all = openers();
    std::unique_lock lock(all.mutex);
    all.ended.wait_for(lock, bound, [&] { return all.running == 0; });
}

} // namespace

namespace SessionBus {

std::optional<QString> settle(std::chrono::milliseconds bound) {
    const QByteArray address = qgetenv(addressVariable);
    if (address.isEmpty()) qputenv(addressVariable, noBusAddress);
    if (isAbsent()) return std::nullopt;
    // Libdbus gives up at bound; a connection that blocks before that (a
    // daemon whose backlog is full) is left to its thread.
    auto greeting = std::make_shared<std::promise<Greeting>>();
    std::future<Greeting> greeted = greeting->get_future();
    std::thread asking([greeting, address, bound] { greeting->set_value(greet(address, bound)); });
    constexpr std::chrono::milliseconds slack{500};
    if (greeted.wait_for(bound + slack) != std::future_status::ready) {
        asking.detach();
    } else {
        asking.join();
        if (greeted.get() != Greeting::silent) return std::nullopt;
    }
    qputenv(addressVariable, noBusAddress);
    return unansweredMessage;
}

bool isAbsent() {
    const QByteArray address = qgetenv(addressVariable);
    return address.isEmpty() || address == noBusAddress;
}

void whenOpen(const QObject* context, std::function<void(bool connected)> then) {
    QPointer<const QObject> guard(context);
    const bool watched = context != nullptr;
    if (isAbsent()) {
        answer(guard, watched, std::move(then), false);
        return;
    }
    // A thread of its own, not the pool's: the application's end waits for
    // the pool without a bound, and must not wait for a daemon that does not
    // answer.
    {
        static const bool waitsAtTheEnd = (qAddPostRoutine(waitForOpeners), true);
        Q_UNUSED(waitsAtTheEnd);
        const std::lock_guard lock(openers().mutex);
        ++openers().running;
    }
    std::thread([guard, watched, then = std::move(then)]() mutable {
        answer(guard, watched, std::move(then), QDBusConnection::sessionBus().isConnected());
        Openers& all = openers();
        const std::lock_guard lock(all.mutex);
        --all.running;
        all.ended.notify_all();
    }).detach();
}

} // namespace SessionBus
