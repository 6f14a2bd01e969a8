/*
 * Keeps a short-lived alert in the application's accessibility tree and reports each step of its
 * life to Qt. post creates the window, whose constructor registers an Interface, announces it and
 * starts a timer; when that fires, remove withdraws the alert and schedules its deletion. The
 * window and its Interface share the showing flag, which is changed before the matching event so
 * that a listener asking for the state gets the new one.
 */
#include "platform/AccessibleAlert.h"

#include <QAccessibleObject>
#include <QGuiApplication>
#include <QTimer>

class AccessibleAlert::Interface final : public QAccessibleObject {
public:
    Interface(AccessibleAlert* alert, const QString& text) : QAccessibleObject(alert), m_text(text) {}

    QWindow* window() const override { return qobject_cast<QWindow*>(object()); }
    // A top-level window, so a child of the application, as Qt lists them.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override { return kind == QAccessible::Name ? m_text : QString(); }
    QAccessible::Role role() const override { return QAccessible::AlertMessage; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = !showing;
        return state;
    }

    // Starts false, so the object is announced as created while still invisible and ObjectShow
    // then marks a real change.
    bool showing = false;

private:
    const QString m_text;
};

namespace {

void notify(QAccessibleInterface* interface, QAccessible::Event type) {
    QAccessibleEvent event(interface, type);
    QAccessible::updateAccessibility(&event);
}

} // namespace

std::optional<QAccessible::Id> AccessibleAlert::post(const QString& text) {
    if (!QAccessible::isActive()) return std::nullopt;
    const auto* alert = new AccessibleAlert(text);
    // The pointer can be dropped here because the constructor has already given the window to the
    // application.
    return QAccessible::uniqueId(alert->m_interface);
}

AccessibleAlert::AccessibleAlert(const QString& text) : m_interface(new Interface(this, text)) {
    // The application owns it, so one still shown when the run ends goes
    // with it. A parent object, not a parent window: it stays top-level.
    QObject::setParent(qApp);
    // Registered before the first event, so the events and post's uniqueId refer to an interface
    // Qt already knows.
    QAccessible::registerAccessibleInterface(m_interface);
    notify(m_interface, QAccessible::ObjectCreated);
    m_interface->showing = true;
    notify(m_interface, QAccessible::ObjectShow);
    QTimer::singleShot(lifetime, this, [this] { remove(); });
}

QAccessibleInterface* AccessibleAlert::accessibleRoot() const { return m_interface; }

void AccessibleAlert::remove() {
    m_interface->showing = false;
    notify(m_interface, QAccessible::ObjectHide);
    notify(m_interface, QAccessible::ObjectDestroyed);
    // Deferred, so the window outlives the timer callback that called this.
    deleteLater();
}
