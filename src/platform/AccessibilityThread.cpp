#include "platform/AccessibilityThread.h"

#include <atspi/atspi.h>

// Not included by atspi.h; it needs the declarations above.
#include <atspi/atspi-gmain.h>

#include <atomic>
#include <optional>
#include <thread>

struct AccessibilityThread::Private {
    GMainContext* context = g_main_context_new();
    std::atomic<bool> stopping = false;
    std::thread thread;
    std::thread::id id;
    // Set on the thread by the first connected().
    std::optional<bool> connected;

    ~Private() { g_main_context_unref(context); }

    // libatspi opens a connection of its own to an application that offers
    // one and hands it to the default main context, which is the main
    // thread's: moved here, its messages are read on this thread only.
    void keepConnectionsHere() const {
        if (!connected.value_or(false)) return;
        AtspiAccessible* desktop = atspi_get_desktop(0);
        if (!desktop) return;
        for (guint i = 0; desktop->children && i < desktop->children->len; ++i) {
            const auto* application = static_cast<AtspiAccessible*>(g_ptr_array_index(desktop->children, i));
            if (application && application->parent.app && application->parent.app->bus)
                atspi_dbus_connection_setup_with_g_main(application->parent.app->bus, context);
        }
        g_object_unref(desktop);
    }

    void loop() {
        g_main_context_push_thread_default(context);
        while (!stopping) {
            g_main_context_iteration(context, TRUE);
            keepConnectionsHere();
        }
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_pop_thread_default(context);
    }
};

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
    d->thread.join();
}

bool AccessibilityThread::isCurrent() const { return std::this_thread::get_id() == d->id; }

bool AccessibilityThread::connected() {
    Q_ASSERT(isCurrent());
    if (!d->connected) {
        // atspi_init reaches the bus on the default main context; from here
        // on its messages are read on this thread.
        d->connected = atspi_init() == 0;
        if (*d->connected) atspi_set_main_context(d->context);
    }
    return *d->connected;
}

void AccessibilityThread::releaseObject(void* gobject) {
    if (isCurrent())
        g_object_unref(gobject);
    else
        post([gobject] { g_object_unref(gobject); });
}

void AccessibilityThread::post(std::function<void()> job) {
    auto* held = new std::function<void()>(std::move(job));
    g_main_context_invoke_full(
        d->context, G_PRIORITY_DEFAULT,
        [](gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}
