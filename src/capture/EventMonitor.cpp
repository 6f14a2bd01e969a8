/*
 * Passes the application's events through one handler for as long as the monitor lives.
 */
#include "capture/EventMonitor.h"

#include <QCoreApplication>

EventMonitor::EventMonitor(Handler handler) : m_handler(std::move(handler)) {
    QCoreApplication::instance()->installEventFilter(this);
}

EventMonitor::~EventMonitor() {
    // The application object may already be gone at exit.
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool EventMonitor::eventFilter(QObject* watched, QEvent* event) {
    const std::optional<MonitoredEvent> monitored = MonitoredEvent::fromQt(watched, event);
    if (!monitored) return false;
    // The handler may end the session that owns this monitor.
    const Handler handler = m_handler;
    // Returning true stops delivery in Qt, so an empty result consumes the event.
    return !handler(*monitored);
}
