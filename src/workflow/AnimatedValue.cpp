/*
 * Eases a number from one value to another over times the caller supplies; the model takes the
 * target at once and only the presented value lags behind.
 */
#include "workflow/AnimatedValue.h"

#include <algorithm>

double AnimatedValue::presented(double now) const {
    if (!isAnimating(now)) return m_model;
    const Animation& a = *m_animation;
    // During a delay now - begin is negative and clamps to 0, which gives the start value.
    const double t = a.duration > 0 ? std::clamp((now - a.begin) / a.duration, 0.0, 1.0) : 1.0;
    return a.from + (a.to - a.from) * a.curve.valueForProgress(t);
}

bool AnimatedValue::isAnimating(double now) const {
    return m_animation && now < m_animation->begin + m_animation->duration;
}

void AnimatedValue::set(double value) {
    m_model = value;
    m_animation.reset();
}

void AnimatedValue::animate(double target, double now, double duration, const QEasingCurve& curve, double delay) {
    // Must be read before the two assignments below change what presented returns.
    const double from = presented(now);
    m_model = target;
    m_animation = Animation{from, target, now + delay, duration, curve};
}
