#include "platform/Announcer.h"

#include "platform/AccessibleAlert.h"
#include "platform/AtspiAnnouncement.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <utility>
#include <vector>

namespace {

// Screen readers that know the announcement event speak its text; the alert
// puts the text in the application's tree, where others find it, and is the
// event's source.
void post(const QString& text, int priority) {
    const std::optional<QAccessible::Id> alert = AccessibleAlert::post(text);
    if (!alert) return;
    AtspiAnnouncement::send(*alert, text,
                            priority >= Announcer::highPriority ? AtspiAnnouncement::Politeness::assertive
                                                                : AtspiAnnouncement::Politeness::polite);
}

// Qt's bridge comes up only once the event loop has had the accessibility
// bus's answers, after the start has shown what it found: what is said
// before then is kept, and said once the bridge is up, if that is within an
// alert's lifetime (as long as the heads-up panel shows the same words).
class AtspiAnnouncer final : public Announcer, public QAccessible::ActivationObserver {
public:
    AtspiAnnouncer() { QAccessible::installActivationObserver(this); }

    void announce(const QString& text, int priority) override {
        if (QAccessible::isActive()) {
            post(text, priority);
            return;
        }
        dropExpired();
        m_held.push_back({text, priority, QDeadlineTimer(AccessibleAlert::lifetime)});
    }

    void accessibilityActiveChanged(bool active) override {
        if (!active || m_held.empty()) return;
        // The bridge tells its observers before it makes the adaptor that
        // serves the bus: the held words go out after this event.
        QMetaObject::invokeMethod(
            qApp, [this] { postHeld(); }, Qt::QueuedConnection);
    }

private:
    struct Held {
        QString text;
        int priority;
        QDeadlineTimer expiry;
    };

    void dropExpired() {
        std::erase_if(m_held, [](const Held& held) { return held.expiry.hasExpired(); });
    }

    void postHeld() {
        dropExpired();
        if (!QAccessible::isActive()) return;
        const std::vector<Held> held = std::exchange(m_held, {});
        for (const Held& one : held)
            post(one.text, one.priority);
    }

    std::vector<Held> m_held;
};

} // namespace

Announcer& Announcer::system() {
    // Never destroyed: Qt's list of observers may go before a static would.
    static AtspiAnnouncer* const announcer = new AtspiAnnouncer;
    return *announcer;
}
