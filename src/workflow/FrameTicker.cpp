/*
 * Redraws on a 16 ms timer, about 62 frames a second, which stops itself once the picture settles.
 */
#include "workflow/FrameTicker.h"

namespace {

constexpr int frameMilliseconds = 16;

} // namespace

FrameTicker::FrameTicker(std::function<bool()> isAnimating, std::function<void()> drawFrame, QObject* parent)
    : QObject(parent), m_isAnimating(std::move(isAnimating)), m_drawFrame(std::move(drawFrame)) {
    m_timer.setInterval(frameMilliseconds);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FrameTicker::tick);
}

void FrameTicker::kick() {
    m_drawFrame();
    // A running timer is left alone, since starting it again would postpone the next frame by a
    // full interval.
    if (m_isAnimating() && !m_timer.isActive()) m_timer.start();
}

void FrameTicker::tick() {
    m_drawFrame();
    // The last frame drawn is the settled one.
    if (!m_isAnimating()) m_timer.stop();
}
