#include "platform/AtspiAccessibility.h"

#include "platform/AccessibilityThread.h"

#include <QList>

#include <atspi/atspi.h>

#include <memory>

namespace {

// Calls to another application give up after this; the first ones too, which
// libatspi would otherwise let run long while an application starts.
constexpr int messagingTimeoutMilliseconds = 250;
// Bounds the search for the focused element in a very large tree.
constexpr int maximumVisitedElements = 2000;
constexpr int maximumDepth = 64;

using Object = std::shared_ptr<AtspiAccessible>;

// Takes over a reference that libatspi handed out; null stays null. The
// reference goes back on the accessibility thread, whoever drops it last.
Object adopt(AtspiAccessible* accessible) {
    if (!accessible) return nullptr;
    return Object(accessible, [](AtspiAccessible* object) { AccessibilityThread::shared().releaseObject(object); });
}

struct Error {
    GError* error = nullptr;
    ~Error() { g_clear_error(&error); }
    GError** out() { return &error; }
    explicit operator bool() const { return error != nullptr; }
};

AccessibleElement elementOf(const Object& object) {
    const AtspiObject* base = ATSPI_OBJECT(object.get());
    return AccessibleElement{QString::fromUtf8(base->app ? base->app->bus_name : ""), QString::fromUtf8(base->path),
                             object};
}

Object objectOf(const AccessibleElement& element) { return std::static_pointer_cast<AtspiAccessible>(element.handle); }

std::optional<AtspiRole> roleOf(const Object& object) {
    Error error;
    const AtspiRole role = atspi_accessible_get_role(object.get(), error.out());
    if (error) return std::nullopt;
    return role;
}

// The element's states; nothing when the application did not answer.
std::unique_ptr<AtspiStateSet, decltype(&g_object_unref)> statesOf(const Object& object) {
    AtspiStateSet* states = atspi_accessible_get_state_set(object.get());
    if (states && atspi_state_set_contains(states, ATSPI_STATE_DEFUNCT)) {
        g_object_unref(states);
        states = nullptr;
    }
    return {states, g_object_unref};
}

bool hasState(const Object& object, AtspiStateType state) {
    const auto states = statesOf(object);
    return states && atspi_state_set_contains(states.get(), state);
}

QList<Object> childrenOf(const Object& object) {
    Error error;
    const int count = atspi_accessible_get_child_count(object.get(), error.out());
    QList<Object> children;
    for (int i = 0; !error && i < count; ++i)
        if (Object child = adopt(atspi_accessible_get_child_at_index(object.get(), i, nullptr))) children.append(child);
    return children;
}

// The registered application with this process id. Every read of it goes to
// the application, never to libatspi's cache, which only the accessibility
// events would keep fresh.
Object applicationOf(qint32 processID) {
    const Object desktop = adopt(atspi_get_desktop(0));
    if (!desktop) return nullptr;
    atspi_accessible_set_cache_mask(desktop.get(), ATSPI_CACHE_NONE);
    for (const Object& application : childrenOf(desktop)) {
        Error error;
        if (qint32(atspi_accessible_get_process_id(application.get(), error.out())) != processID || error) continue;
        atspi_accessible_set_cache_mask(application.get(), ATSPI_CACHE_NONE);
        return application;
    }
    return nullptr;
}

// The top-level windows of an application, the active ones first.
QList<Object> topLevelsOf(const Object& application) {
    QList<Object> active;
    QList<Object> others;
    for (const Object& window : childrenOf(application))
        (hasState(window, ATSPI_STATE_ACTIVE) ? active : others).append(window);
    return active + others;
}

// Depth first through the showing elements, at most `budget` of them.
Object findFocused(const Object& object, int depth, int& budget) {
    if (--budget < 0 || depth > maximumDepth) return nullptr;
    const auto states = statesOf(object);
    if (!states || !atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING)) return nullptr;
    if (atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED)) return object;
    for (const Object& child : childrenOf(object))
        if (Object found = findFocused(child, depth + 1, budget)) return found;
    return nullptr;
}

AccessibleRole roleFor(AtspiRole role) {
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

// Whether libatspi may be asked, with the time-out of paste-back's calls,
// which other users of the thread change for theirs.
bool ready() {
    if (!AccessibilityThread::shared().connected()) return false;
    atspi_set_timeout(messagingTimeoutMilliseconds, -1);
    return true;
}

} // namespace

bool AtspiAccessibility::isTrusted() {
    if (!ready()) return false;
    const Object desktop = adopt(atspi_get_desktop(0));
    if (!desktop) return false;
    atspi_accessible_set_cache_mask(desktop.get(), ATSPI_CACHE_NONE);
    Error error;
    atspi_accessible_get_child_count(desktop.get(), error.out());
    return !error;
}

std::optional<AccessibleElement> AtspiAccessibility::focusedElement(qint32 processID) {
    if (!ready()) return std::nullopt;
    const Object application = applicationOf(processID);
    if (!application) return std::nullopt;
    int budget = maximumVisitedElements;
    for (const Object& window : topLevelsOf(application))
        if (const Object found = findFocused(window, 0, budget)) return elementOf(found);
    return std::nullopt;
}

std::optional<AccessibleElement> AtspiAccessibility::focusedWindow(qint32 processID) {
    if (!ready()) return std::nullopt;
    const Object application = applicationOf(processID);
    if (!application) return std::nullopt;
    const QList<Object> windows = topLevelsOf(application);
    if (windows.isEmpty() || !hasState(windows.first(), ATSPI_STATE_ACTIVE)) return std::nullopt;
    return elementOf(windows.first());
}

std::optional<AccessibleElement> AtspiAccessibility::windowOf(const AccessibleElement& element) {
    Object object = objectOf(element);
    if (!object || !ready()) return std::nullopt;
    for (int depth = 0; depth < maximumDepth; ++depth) {
        object = adopt(atspi_accessible_get_parent(object.get(), nullptr));
        const std::optional<AtspiRole> role = object ? roleOf(object) : std::nullopt;
        if (!role || *role == ATSPI_ROLE_APPLICATION) return std::nullopt;
        if (*role == ATSPI_ROLE_FRAME || *role == ATSPI_ROLE_WINDOW || *role == ATSPI_ROLE_DIALOG)
            return elementOf(object);
    }
    return std::nullopt;
}

AccessibleDescription AtspiAccessibility::describe(const AccessibleElement& element) {
    const Object object = objectOf(element);
    if (!object || !ready()) return {};
    AccessibleDescription description;
    if (const std::optional<AtspiRole> role = roleOf(object)) description.role = roleFor(*role);
    if (const auto states = statesOf(object)) {
        const auto has = [&](AtspiStateType state) { return bool(atspi_state_set_contains(states.get(), state)); };
        description.states =
            AccessibleStates{has(ATSPI_STATE_EDITABLE),  has(ATSPI_STATE_READ_ONLY), has(ATSPI_STATE_ENABLED),
                             has(ATSPI_STATE_SENSITIVE), has(ATSPI_STATE_FOCUSED),   has(ATSPI_STATE_FOCUSABLE)};
    }
    return description;
}

bool AtspiAccessibility::grabFocus(const AccessibleElement& element) {
    const Object object = objectOf(element);
    if (!object || !ready()) return false;
    const std::unique_ptr<AtspiComponent, decltype(&g_object_unref)> component(
        atspi_accessible_get_component_iface(object.get()), g_object_unref);
    if (!component) return false;
    Error error;
    const bool granted = atspi_component_grab_focus(component.get(), error.out());
    return granted && !error;
}
