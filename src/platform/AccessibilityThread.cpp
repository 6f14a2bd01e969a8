#include "platform/AccessibilityThread.h"

#include <QCoreApplication>
#include <QTimer>

#include <atspi/atspi.h>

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
    // On the thread: the connection to the accessibility bus, once asked for.
    bool asked = false;
    DBusConnection* connection = nullptr;

    ~Private() { g_main_context_unref(context); }

    // Replies that came after their question gave up, and any other message,
    // would pile up on the connection: with no handler installed,
    // dispatching drops them. Never called from inside a dispatch.
    void dropUnread() const {
        while (connection && dbus_connection_dispatch(connection) == DBUS_DISPATCH_DATA_REMAINS) {
        }
    }

    // The jobs arrive on the thread's own main context, the thread's
    // default, so nothing of GLib's that the jobs start reaches the main
    // thread's.
    void loop() {
        g_main_context_push_thread_default(context);
        while (!stopping) {
            g_main_context_iteration(context, TRUE);
            dropUnread();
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
    // A connection the bus dropped is made again once.
    if (!d->asked || (d->connection && !dbus_connection_get_is_connected(d->connection))) {
        d->asked = true;
        d->connection = atspi_get_a11y_bus();
    }
    return d->connection;
}

void AccessibilityThread::post(std::function<void()> job, std::function<void()> late, std::chrono::milliseconds bound) {
    const auto phase = std::make_shared<std::atomic<Phase>>(waiting);
    auto* held = new std::function<void()>([phase, job = std::move(job)] {
        Phase expected = waiting;
        if (!phase->compare_exchange_strong(expected, running)) return;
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
