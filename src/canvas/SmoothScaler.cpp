/*
 * A waiting slot of one feeds a coroutine: request fills m_next, and run empties it until nothing
 * waits, with m_running marking the reduction under way.
 */
#include "canvas/SmoothScaler.h"

#include "base/OnWorker.h"

#include <algorithm>
#include <cmath>

void SmoothScaler::request(ImageReduction reduction) {
    const ImageReduction::Key key = reduction.key();
    if (m_running == key || (m_next && m_next->key() == key)) return;
    m_next = std::move(reduction);
    if (!m_running) run();
}

QImage SmoothScaler::reduce(const QImage& image, double scale) {
    // A side of 3 at scale 0.1 rounds to 0 and is raised to 1.
    const QSize size(std::max(1, int(std::lround(image.width() * scale))),
                     std::max(1, int(std::lround(image.height() * scale))));
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QCoro::Task<> SmoothScaler::run() {
    while (m_next) {
        // Emptied before the wait, so a request arriving meanwhile can fill it again.
        const ImageReduction reduction = *std::exchange(m_next, std::nullopt);
        m_running = reduction.key();
        const QImage reduced =
            co_await onWorker(this, &m_pool, [reduction] { return reduce(reduction.image, reduction.scale); });
        if (onReduced) onReduced(reduction.key(), reduced);
    }
    m_running.reset();
}
