#include "platform/SessionBus.h"

#include "platform/BusGreeting.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QPointer>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const char* const addressVariable = "DBUS_SESSION_BUS_ADDRESS";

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
    const std::optional<BusGreeting::Greeting> greeting = BusGreeting::within<BusGreeting::Greeting>(
        bound, [address, bound] { return BusGreeting::greet(address, bound); });
    if (greeting && *greeting != BusGreeting::Greeting::silent) return std::nullopt;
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
