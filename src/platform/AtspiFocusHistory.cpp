#include "platform/AtspiFocusHistory.h"

#include <QHash>

#include <cstring>

namespace {

// The applications remembered at most: one of a closed application is
// never asked for again, so the oldest goes first.
constexpr int maximumApplications = 64;

struct Told {
    std::optional<QString> gained;
    std::optional<QString> lost;
    quint64 order = 0;
};

// Touched only on the accessibility thread, where the messages are dispatched.
QHash<QString, Told>& history() {
    static QHash<QString, Told> told;
    return told;
}

void forgetOldest() {
    QHash<QString, Told>& told = history();
    auto oldest = told.begin();
    for (auto it = told.begin(); it != told.end(); ++it)
        if (it->order < oldest->order) oldest = it;
    told.erase(oldest);
}

void remember(const QString& busName, const QString& path, bool gained) {
    static quint64 order = 0;
    QHash<QString, Told>& told = history();
    if (!told.contains(busName) && told.size() >= maximumApplications) forgetOldest();
    Told& application = told[busName];
    (gained ? application.gained : application.lost) = path;
    application.order = ++order;
}

// object:state-changed:focused, whose first two arguments are the state's
// name and 1 when it was set, 0 when it was cleared.
DBusHandlerResult recordFocus(DBusConnection*, DBusMessage* message, void*) {
    if (dbus_message_is_signal(message, "org.a11y.atspi.Event.Object", "StateChanged")) {
        const char* state = nullptr;
        dbus_int32_t set = 0;
        DBusMessageIter iter;
        if (dbus_message_iter_init(message, &iter) && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_STRING) {
            dbus_message_iter_get_basic(&iter, &state);
            if (!std::strcmp(state, "focused") && dbus_message_iter_next(&iter) &&
                dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_INT32) {
                dbus_message_iter_get_basic(&iter, &set);
                const char* sender = dbus_message_get_sender(message);
                const char* path = dbus_message_get_path(message);
                if (sender && path) remember(QString::fromUtf8(sender), QString::fromUtf8(path), set != 0);
            }
        }
    }
    // Nothing else handles messages on this connection; they are dropped.
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

} // namespace

void AtspiFocusHistory::follow(DBusConnection* bus) {
    dbus_connection_add_filter(bus, recordFocus, nullptr, nullptr);
    // Without an error to fill, the match is sent and not waited for.
    dbus_bus_add_match(
        bus, "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',arg0='focused'", nullptr);
    DBusMessage* message = dbus_message_new_method_call("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                                        "org.a11y.atspi.Registry", "RegisterEvent");
    if (!message) return;
    const char* event = "object:state-changed:focused";
    dbus_message_append_args(message, DBUS_TYPE_STRING, &event, DBUS_TYPE_INVALID);
    dbus_message_set_no_reply(message, true);
    dbus_connection_send(bus, message, nullptr);
    dbus_message_unref(message);
}

std::optional<AccessibleElement> AtspiFocusHistory::lastFocused(const QString& busName) {
    const auto found = history().constFind(busName);
    if (found == history().cend()) return std::nullopt;
    const std::optional<QString>& path = found->gained ? found->gained : found->lost;
    if (!path) return std::nullopt;
    return AccessibleElement{busName, *path};
}

std::optional<AccessibleElement> AtspiFocusHistory::lastTook(const QString& busName) {
    const auto found = history().constFind(busName);
    if (found == history().cend() || !found->gained) return std::nullopt;
    return AccessibleElement{busName, *found->gained};
}
