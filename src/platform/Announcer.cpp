#include "platform/Announcer.h"

#include <QAccessible>

namespace {

class AccessibilityAlert final : public Announcer {
public:
    void announce(QObject* source, const QString&, int) override {
        if (!source || !QAccessible::isActive()) return;
        QAccessibleEvent event(source, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
};

} // namespace

Announcer& Announcer::system() {
    static AccessibilityAlert announcer;
    return announcer;
}
