#include "platform/WindowMapping.h"

#include "base/Sleep.h"
#include "platform/Clock.h"

namespace WindowMapping {

bool settled(const QWindow* window) { return !window || window->isVisible() == window->isExposed(); }

QCoro::Task<> settle(QPointer<QWindow> window, std::chrono::milliseconds limit) {
    // Qt tells exposure through events and has no signal for it.
    const double deadline = Clock::systemUptime() + double(limit.count()) / 1000.0;
    while (!settled(window) && Clock::systemUptime() < deadline)
        co_await sleepFor(nullptr, std::chrono::milliseconds(2));
}

} // namespace WindowMapping
