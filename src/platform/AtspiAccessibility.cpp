#include "platform/AtspiAccessibility.h"

#include "platform/AccessibilityThread.h"
#include "platform/AtspiFocusHistory.h"
#include "platform/AtspiMessages.h"
#include "platform/SessionBus.h"

#include <QElapsedTimer>

#include <atspi/atspi-constants.h>

#include <chrono>

namespace {

using namespace AtspiMessages;

// Bounds the search for the focused element in a very large tree: the
// elements visited, the depth and the time, which stops it asking well
// before its caller stops waiting (a question already asked may wait for
// its answer until then).
constexpr int maximumVisitedElements = 2000;
constexpr int maximumDepth = 64;
constexpr std::chrono::milliseconds searchTime = AccessibilityThread::answerTime * 3 / 4;

// Every question here runs on the accessibility thread itself, the process's
// one: handing that thread to each would only carry it here.
DBusConnection* bus() { return AccessibilityThread::shared().bus(); }

// A question to another application waits as long as its job may still
// take: a destination busy for a moment, on a loaded machine or with its
// own work, answers late, and that answer finds its field; only one that
// stays silent until the caller stops waiting is refused.
int answerWait() { return int(AccessibilityThread::shared().timeLeft().count()); }

// The reply of a question to an application; an application that does not
// answer in time is busy, which the caller tells apart from one that has
// no such element.
DBusMessage* answer(Question& question) {
    DBusMessage* reply = question.reply();
    if (question.unanswered()) throw AccessibilityTimeout();
    return reply;
}

std::optional<quint64> statesOf(const AccessibleElement& element) {
    Question question(bus(), call(element, accessibleInterface, "GetState"), answerWait());
    return states(answer(question));
}

bool has(quint64 states, AtspiStateType state) { return (states >> state & 1) != 0; }

std::optional<dbus_uint32_t> roleOf(const AccessibleElement& element) {
    Question question(bus(), call(element, accessibleInterface, "GetRole"), answerWait());
    return basicValue<dbus_uint32_t>(answer(question), DBUS_TYPE_UINT32);
}

QList<AccessibleElement> childrenOf(const AccessibleElement& element) {
    Question question(bus(), call(element, accessibleInterface, "GetChildren"), answerWait());
    return references(answer(question)).value_or(QList<AccessibleElement>());
}

std::optional<AccessibleElement> parentOf(const AccessibleElement& element) {
    Question question(bus(), property(element, accessibleInterface, "Parent"), answerWait());
    std::optional<DBusMessageIter> iter = firstValue(answer(question), DBUS_TYPE_STRUCT);
    return iter ? reference(&*iter) : std::nullopt;
}

std::optional<AccessibleElement> applicationOf(qint32 processID) {
    return applicationRoot(bus(), processID, answerWait());
}

// The top-level windows of an application, the active ones first.
QList<AccessibleElement> topLevelsOf(const AccessibleElement& application) {
    QList<AccessibleElement> active;
    QList<AccessibleElement> others;
    for (const AccessibleElement& window : childrenOf(application)) {
        const std::optional<quint64> set = statesOf(window);
        (set && has(*set, ATSPI_STATE_ACTIVE) ? active : others).append(window);
    }
    return active + others;
}

// Depth first through the shown elements, within the search's bounds, for
// the outermost focused one: Qt says the children a widget hands its focus
// to (a text view's viewport, a combo box's line edit) are focused too.
class FocusSearch {
public:
    FocusSearch() { m_clock.start(); }

    std::optional<AccessibleElement> find(const AccessibleElement& element, int depth) {
        if (--m_budget < 0 || depth > maximumDepth || m_clock.elapsed() > searchTime.count()) return std::nullopt;
        const std::optional<quint64> set = statesOf(element);
        // GTK 4 says only of its windows that they are showing.
        if (!set || !(has(*set, ATSPI_STATE_SHOWING) || has(*set, ATSPI_STATE_VISIBLE))) return std::nullopt;
        if (has(*set, ATSPI_STATE_FOCUSED)) return element;
        for (const AccessibleElement& child : childrenOf(element))
            if (std::optional<AccessibleElement> found = find(child, depth + 1)) return found;
        return std::nullopt;
    }

private:
    int m_budget = maximumVisitedElements;
    QElapsedTimer m_clock;
};

// Whether an element that does not say it is showing is on the screen all
// the same: no element between it and its window says it is showing.
bool showsInItsWindow(const AccessibleElement& element) {
    std::optional<AccessibleElement> ancestor = element;
    for (int depth = 0; depth < maximumDepth; ++depth) {
        ancestor = parentOf(*ancestor);
        const std::optional<dbus_uint32_t> role = ancestor ? roleOf(*ancestor) : std::nullopt;
        // An element out of every window is on no screen.
        if (!role) return false;
        if (*role == ATSPI_ROLE_FRAME || *role == ATSPI_ROLE_WINDOW || *role == ATSPI_ROLE_DIALOG ||
            *role == ATSPI_ROLE_APPLICATION)
            return true;
        const std::optional<quint64> set = statesOf(*ancestor);
        if (set && has(*set, ATSPI_STATE_SHOWING)) return false;
    }
    return false;
}

// The session's accessibility switch; on when it cannot be read, since the
// accessibility bus itself answered.
bool accessibilityEnabled() {
    if (SessionBus::isAbsent()) return true;
    DBusConnection* session = dbus_bus_get_private(DBUS_BUS_SESSION, nullptr);
    if (!session) return true;
    dbus_connection_set_exit_on_disconnect(session, false);
    DBusMessage* message =
        property({QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus")}, "org.a11y.Status", "IsEnabled");
    std::optional<dbus_bool_t> enabled;
    {
        Question question(session, message, 1000);
        enabled = basicValue<dbus_bool_t>(question.reply(), DBUS_TYPE_BOOLEAN);
    }
    dbus_connection_close(session);
    dbus_connection_unref(session);
    return enabled.value_or(true);
}

AccessibleRole roleFor(dbus_uint32_t role) {
    switch (role) {
    case ATSPI_ROLE_TEXT:
        return AccessibleRole::text;
    case ATSPI_ROLE_ENTRY:
        return AccessibleRole::entry;
    case ATSPI_ROLE_COMBO_BOX:
        return AccessibleRole::comboBox;
    case ATSPI_ROLE_PASSWORD_TEXT:
        return AccessibleRole::passwordText;
    default:
        return AccessibleRole::other;
    }
}

} // namespace

bool AtspiAccessibility::isTrusted() {
    if (!bus()) return false;
    const AccessibleElement registry{QStringLiteral("org.a11y.atspi.Registry"), QString::fromLatin1(rootPath)};
    Question question(bus(), call(registry, accessibleInterface, "GetChildren"), registryTimeout);
    // A bus that takes the question and never answers is stuck, not off.
    if (!references(answer(question))) return false;
    // With the switch off the bus runs, but the toolkits offer no elements.
    return accessibilityEnabled();
}

std::optional<AccessibleElement> AtspiAccessibility::focusedElement(qint32 processID) {
    if (!bus()) return std::nullopt;
    const std::optional<AccessibleElement> application = applicationOf(processID);
    if (!application) return std::nullopt;
    FocusSearch search;
    for (const AccessibleElement& window : topLevelsOf(*application))
        if (std::optional<AccessibleElement> found = search.find(window, 0)) return found;
    return std::nullopt;
}

std::optional<AccessibleElement> AtspiAccessibility::lastFocused(qint32 processID) {
    if (!bus()) return std::nullopt;
    // On the thread, as bus() is.
    AccessibilityThread::shared().dispatchIncoming();
    const std::optional<AccessibleElement> application = applicationOf(processID);
    if (!application) return std::nullopt;
    return AtspiFocusHistory::lastFocused(application->busName);
}

std::optional<AccessibleElement> AtspiAccessibility::focusedWindow(qint32 processID) {
    if (!bus()) return std::nullopt;
    const std::optional<AccessibleElement> application = applicationOf(processID);
    if (!application) return std::nullopt;
    const QList<AccessibleElement> windows = topLevelsOf(*application);
    if (windows.isEmpty()) return std::nullopt;
    const std::optional<quint64> set = statesOf(windows.first());
    if (!set || !has(*set, ATSPI_STATE_ACTIVE)) return std::nullopt;
    return windows.first();
}

std::optional<AccessibleElement> AtspiAccessibility::windowOf(const AccessibleElement& element) {
    if (!bus()) return std::nullopt;
    // The outermost: Qt gives some panels inside a window the frame's role.
    std::optional<AccessibleElement> window;
    std::optional<AccessibleElement> ancestor = element;
    for (int depth = 0; depth < maximumDepth; ++depth) {
        ancestor = parentOf(*ancestor);
        const std::optional<dbus_uint32_t> role = ancestor ? roleOf(*ancestor) : std::nullopt;
        if (!role) return std::nullopt;
        if (*role == ATSPI_ROLE_APPLICATION) return window;
        if (*role == ATSPI_ROLE_FRAME || *role == ATSPI_ROLE_WINDOW || *role == ATSPI_ROLE_DIALOG) window = ancestor;
    }
    return std::nullopt;
}

QList<AccessibleElement> AtspiAccessibility::children(const AccessibleElement& element) {
    if (!bus()) return {};
    return childrenOf(element);
}

AccessibleDescription AtspiAccessibility::describe(const AccessibleElement& element) {
    if (!bus()) return {};
    // Both questions go out before either answer is awaited.
    Question role(bus(), call(element, accessibleInterface, "GetRole"), answerWait());
    Question stateSet(bus(), call(element, accessibleInterface, "GetState"), answerWait());
    AccessibleDescription description;
    if (const std::optional<dbus_uint32_t> value = basicValue<dbus_uint32_t>(answer(role), DBUS_TYPE_UINT32))
        description.role = roleFor(*value);
    if (const std::optional<quint64> set = states(answer(stateSet))) {
        const auto is = [&](AtspiStateType state) { return has(*set, state); };
        description.states =
            AccessibleStates{is(ATSPI_STATE_EDITABLE),  is(ATSPI_STATE_READ_ONLY), is(ATSPI_STATE_ENABLED),
                             is(ATSPI_STATE_SENSITIVE), is(ATSPI_STATE_FOCUSED),   is(ATSPI_STATE_FOCUSABLE)};
    }
    return description;
}

void AtspiAccessibility::refocus(const AccessibleElement& element) {
    if (!bus()) return;
    const std::optional<quint64> set = statesOf(element);
    if (!set || has(*set, ATSPI_STATE_FOCUSED) || !has(*set, ATSPI_STATE_FOCUSABLE)) return;
    // The field of a bar that has closed would take the keys the user types
    // next, out of sight.
    if (!has(*set, ATSPI_STATE_SHOWING) && !showsInItsWindow(element)) return;
    // Refused or not, the passes that follow tell whether the focus came.
    Question question(bus(), call(element, componentInterface, "GrabFocus"), answerWait());
    question.reply();
}

bool AtspiAccessibility::hasFocusAgain(const AccessibleElement& element, const AccessibleElement& holder,
                                       const AccessibleElement& window) {
    if (!bus()) return false;
    // What the application told since the last job: the focus it gave to
    // another element is not back, whatever our element still says.
    AccessibilityThread::shared().dispatchIncoming();
    const std::optional<AccessibleElement> took = AtspiFocusHistory::lastTook(element.busName);
    if (took && *took != element && *took != holder) return false;
    // Both questions go out before either answer is awaited.
    Question ownQuestion(bus(), call(element, accessibleInterface, "GetState"), answerWait());
    Question windowQuestion(bus(), call(window, accessibleInterface, "GetState"), answerWait());
    const std::optional<quint64> own = states(answer(ownQuestion));
    const std::optional<quint64> frame = states(answer(windowQuestion));
    if (!own || !frame || !has(*own, ATSPI_STATE_FOCUSED) || !has(*frame, ATSPI_STATE_ACTIVE)) return false;
    return has(*own, ATSPI_STATE_SHOWING) || showsInItsWindow(element);
}
