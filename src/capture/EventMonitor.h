#pragma once

#include "capture/MonitoredEvent.h"

#include <QObject>

#include <functional>
#include <optional>

// Watches every input event of the application while it exists. The handler
// returns the event to let it go on, or nothing to consume it.
class EventMonitor : public QObject {
public:
    using Handler = std::function<std::optional<MonitoredEvent>(const MonitoredEvent&)>;

    explicit EventMonitor(Handler handler);
    ~EventMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_handler;
};
