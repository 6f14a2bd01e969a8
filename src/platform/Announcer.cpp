#include "platform/Announcer.h"

#include "platform/AccessibleAlert.h"
#include "platform/AtspiAnnouncement.h"

namespace {

// Screen readers that know the announcement event speak its text; the alert
// puts the text in the application's tree, where others find it, and is the
// event's source.
class AtspiAnnouncer final : public Announcer {
public:
    void announce(const QString& text, int priority) override {
        const std::optional<QAccessible::Id> alert = AccessibleAlert::post(text);
        if (!alert) return;
        AtspiAnnouncement::send(*alert, text,
                                priority >= highPriority ? AtspiAnnouncement::Politeness::assertive
                                                         : AtspiAnnouncement::Politeness::polite);
    }
};

} // namespace

Announcer& Announcer::system() {
    static AtspiAnnouncer announcer;
    return announcer;
}
