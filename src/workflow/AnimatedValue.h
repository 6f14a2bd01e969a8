#pragma once

#include <QEasingCurve>

#include <optional>

// One animatable number with a model value and at most one running
// animation: what is on screen is the animation's value while it runs, and
// the model value otherwise. Times are Scheduler::now() readings.
class AnimatedValue {
public:
    explicit AnimatedValue(double value = 0) : m_model(value) {}

    double model() const { return m_model; }
    // On screen at now: a delayed animation shows its start value while it
    // waits; a finished one is gone.
    double presented(double now) const;
    // An animation is running or waiting at now.
    bool isAnimating(double now) const;

    // Sets the value at once, removing any animation.
    void set(double value);
    // Moves to target from what is on screen now (so an interrupted motion
    // continues without a jump), replacing any running animation.
    void animate(double target, double now, double duration, const QEasingCurve& curve, double delay = 0);

private:
    struct Animation {
        double from;
        double to;
        double begin;
        double duration;
        QEasingCurve curve;
    };

    double m_model;
    std::optional<Animation> m_animation;
};
