#pragma once

#include <QObject>

// Whether the user asked for reduced motion. The desktop offers no such
// setting to Qt 6.4, so it comes from VANTREL_REDUCE_MOTION ("1" reduces)
// or is set by the application; every change of the accessibility display
// options is announced, whether or not this value changed.
class MotionPreference : public QObject {
    Q_OBJECT
public:
    explicit MotionPreference(bool reduceMotion = false) : m_reduceMotion(reduceMotion) {}

    // The process's preference, read from the environment on first use.
    static MotionPreference& shared();

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduceMotion);

signals:
    void changed();

private:
    bool m_reduceMotion;
};
