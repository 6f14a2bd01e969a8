#include "platform/AccessibilityThread.h"

#include "platform/AccessibilityBus.h"
#include "platform/AtspiFocusHistory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atspi/atspi.h>
#include <glib-unix.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

AccessibilityTimeout::AccessibilityTimeout()
    : LabError(QStringLiteral("The accessibility bus did not answer in time.")) {}

struct AccessibilityThread::Private {
    GMainContext* context = g_main_context_new();
    std::atomic<bool> stopping = false;
    std::promise<void> ended;
    std::thread thread;
    std::thread::id id;
    // On the thread: the connection to the accessibility bus, and when one
    // was last asked for.
    DBusConnection* connection = nullptr;
    QElapsedTimer lastAttempt;
    // Wakes the thread when the connection has something to read.
    GSource* incoming = nullptr;
    // On the thread: when the await of the running job gives up on it.
    std::chrono::steady_clock::time_point jobDeadline;

    ~Private() {
        stopWatching();
        g_main_context_unref(context);
    }

    void stopWatching() {
        if (!incoming) return;
        g_source_destroy(incoming);
        g_source_unref(incoming);
        incoming = nullptr;
    }

    // The events the applications send arrive while no job runs: they are
    // read when they come, and dispatched to the focus history below.
    void watchIncoming() {
        stopWatching();
        int descriptor = -1;
        if (!connection || !dbus_connection_get_unix_fd(connection, &descriptor)) return;
        incoming = g_unix_fd_source_new(descriptor, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR));
        g_source_set_callback(incoming, G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer data) -> gboolean {
                                  auto* bus = static_cast<DBusConnection*>(data);
                                  // A connection the bus dropped stays readable: stop watching it.
                                  return dbus_connection_read_write(bus, 0) && dbus_connection_get_is_connected(bus)
                                             ? G_SOURCE_CONTINUE
                                             : G_SOURCE_REMOVE;
                              }),
                              connection, nullptr);
        g_source_attach(incoming, context);
    }

    // Replies that came after their question gave up, and any other message,
    // would pile up on the connection: dispatching hands the focus events to
    // the focus history's filter and drops the rest. Never called from inside
    // a dispatch.
    void dispatchUnread() const {
        if (!connection) return;
        dbus_connection_read_write(connection, 0);
        while (dbus_connection_dispatch(connection) == DBUS_DISPATCH_DATA_REMAINS) {
        }
    }

    // The jobs arrive on the thread's own main context, the thread's
    // default, so nothing of GLib's that the jobs start reaches the main
    // thread's.
    void loop() {
        g_main_context_push_thread_default(context);
        while (!stopping) {
            g_main_context_iteration(context, TRUE);
            dispatchUnread();
        }
        g_main_context_pop_thread_default(context);
        ended.set_value();
    }
};

namespace {

// A job's way from given to done; the await gives up on it at most once.
enum Phase { waiting, running, done, abandoned };

} // namespace

AccessibilityThread& AccessibilityThread::shared() {
    static AccessibilityThread thread;
    return thread;
}

AccessibilityThread::AccessibilityThread() : d(std::make_unique<Private>()) {
    d->thread = std::thread([this] { d->loop(); });
    d->id = d->thread.get_id();
}

AccessibilityThread::~AccessibilityThread() {
    d->stopping = true;
    g_main_context_wakeup(d->context);
    if (d->ended.get_future().wait_for(exitWait) == std::future_status::ready) {
        d->thread.join();
        return;
    }
    // A question that does not come back must not keep the process from
    // ending: the thread is left to the process's end, with what it uses.
    d->thread.detach();
    static_cast<void>(d.release());
}

bool AccessibilityThread::isCurrent() const { return std::this_thread::get_id() == d->id; }

DBusConnection* AccessibilityThread::bus() {
    Q_ASSERT(isCurrent());
    // libatspi finds the bus as every client does and opens a private
    // connection; atspi_init, which would install its handlers on it and on
    // connections of its own to applications, is never called.
    // Without a connection, or with one the bus dropped, a later job asks
    // again, at most once in a while: the bus may start later.
    if (d->connection && dbus_connection_get_is_connected(d->connection)) return d->connection;
    // A bus the start found silent would hold the thread in libatspi.
    if (AccessibilityBus::isAbsent()) return nullptr;
    if (d->lastAttempt.isValid() && !d->lastAttempt.hasExpired(reconnectInterval.count())) return nullptr;
    d->lastAttempt.start();
    d->connection = atspi_get_a11y_bus();
    if (d->connection) AtspiFocusHistory::follow(d->connection);
    d->watchIncoming();
    return d->connection;
}

void AccessibilityThread::dispatchIncoming() {
    Q_ASSERT(isCurrent());
    d->dispatchUnread();
}

std::chrono::milliseconds AccessibilityThread::timeLeft() const {
    Q_ASSERT(isCurrent());
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(d->jobDeadline - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(1));
}

void AccessibilityThread::prepare() {
    post([this] { bus(); }, [] {}, answerTime);
}

void AccessibilityThread::post(std::function<void()> job, std::function<void()> late, std::chrono::milliseconds bound) {
    const auto phase = std::make_shared<std::atomic<Phase>>(waiting);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    auto* held = new std::function<void()>([state = d.get(), phase, deadline, job = std::move(job)] {
        Phase expected = waiting;
        if (!phase->compare_exchange_strong(expected, running)) return;
        state->jobDeadline = deadline;
        job();
        phase->store(done);
    });
    g_main_context_invoke_full(
        d->context, G_PRIORITY_DEFAULT,
        [](gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    QTimer::singleShot(bound, QCoreApplication::instance(), [phase, late = std::move(late)] {
        if (phase->exchange(abandoned) != done) late();
    });
}
